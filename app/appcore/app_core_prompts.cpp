/*
 * Keeps a queue of voice prompts that callers fill and one voice thread works through, lowering
 * the music around speech. The queueing and cancelling methods touch m_arrPrompts only under
 * m_queueLock. VoiceThreadProc loops over VoicePass, which picks at most one item per pass and
 * gives it to SpeakItem after the lock is released. The queue owns its items by raw pointer, and
 * VoicePass deletes them.
 */
#include "app/appcore/app_core.h"

#include <algorithm>

#include "core/relaxed.h"
#include "platform/base/library.h"
#include "voice/voice_prompt.h"

namespace {

VOICE_ITEM* NewItem(uint16_t code, uint32_t holdBack, uint32_t state, uint32_t interval, uint32_t tick) {
    VOICE_ITEM* item = new VOICE_ITEM{};
    item->wCode = code;
    item->dwHoldBack = holdBack;
    item->dwState = state;
    item->dwInterval = interval;
    item->dwTick = tick;
    return item;
}

}  // namespace

// The tick stored here dates the prompt: VoicePass drops a once item that has waited 10000 ticks
// or more.
void CAppCore::QueuePrompt(uint16_t code, uint32_t holdBack) {
    platform::RecursiveLock lock(m_queueLock);
    m_arrPrompts.push_back(NewItem(code, holdBack, VOICE_ONCE, 0, m_clock.Tick()));
    m_promptQueued.Set();
}

// Code 0 marks the item as free text, which SpeakItem takes from szText. Longer text is cut to 127
// units, leaving the 128th for the terminator.
void CAppCore::QueueText(platform::StringView text, uint32_t holdBack) {
    platform::RecursiveLock lock(m_queueLock);
    VOICE_ITEM* item = NewItem(0, holdBack, VOICE_ONCE, 0, m_clock.Tick());
    size_t n = std::min<size_t>(text.size(), 127);
    std::copy_n(text.data(), n, item->szText);
    item->szText[n] = 0;
    m_arrPrompts.push_back(item);
    m_promptQueued.Set();
}

void CAppCore::QueueRepeatingPrompt(uint16_t code, uint32_t interval, uint32_t holdBack) {
    platform::RecursiveLock lock(m_queueLock);
    // A code already repeating only gets the new interval; its tick and hold-back stay as they
    // were. A cancelled item does not match, so a fresh one is appended.
    for (VOICE_ITEM* item : m_arrPrompts) {
        if (item->dwState == VOICE_REPEATING && item->wCode == code) {
            item->dwInterval = interval;
            return;
        }
    }
    // Tick 0 makes the item due without first waiting out an interval, provided the clock itself
    // already reads more than the interval.
    m_arrPrompts.push_back(NewItem(code, holdBack, VOICE_REPEATING, interval, 0));
    m_promptQueued.Set();
}

// Only marks the item; VoicePass later takes it out like a once item, without speaking it. Once
// items with this code stay queued.
void CAppCore::CancelPrompt(uint16_t code) {
    platform::RecursiveLock lock(m_queueLock);
    for (VOICE_ITEM* item : m_arrPrompts)
        if (item->wCode == code && item->dwState != VOICE_ONCE) item->dwState = VOICE_CANCELLED;
}

void CAppCore::RequestClearPrompts() { m_bClearPrompts = 1; }

// With a quiet speed of 60, a speed of 45 is quiet and 60 is not. A setting of 20 or less never
// silences anything.
int CAppCore::IsQuietBySpeed() {
    const uint16_t quiet = LoadRelaxed(m_gpsInfo.settings.wQuietSpeed);
    return LoadRelaxed(m_gpsInfo.wFixStatus) >= 3 && LoadRelaxed(m_gpsInfo.wSpeed) < quiet && quiet > 20;
}

// ---- The voice thread -------------------------------------------------------------------

void CAppCore::LoadSoundPathSwitch(SOUND_PATH_SWITCH& path) {
    path = SOUND_PATH_SWITCH{};
    path.hLibrary = platform::library::Load(u"rtsound.dll");
    if (!path.hLibrary) path.hLibrary = platform::library::Load(u"switchsound.dll");
    if (!path.hLibrary) return;
    // A function that is not found leaves its pointer null, so VoicePass checks each one before
    // calling it.
    path.pfnStartPlaySound =
        reinterpret_cast<int (*)(uint32_t, uint32_t)>(platform::library::Find(path.hLibrary, "StartPlaySound"));
    path.pfnStopPlaySound =
        reinterpret_cast<int (*)(uint32_t)>(platform::library::Find(path.hLibrary, "StopPlaySound"));
}

void CAppCore::FreeSoundPathSwitch(SOUND_PATH_SWITCH& path) {
    if (path.hLibrary) platform::library::Release(path.hLibrary);
    path = SOUND_PATH_SWITCH{};
}

int CAppCore::VoiceThreadProc(CAppCore* core) {
    SOUND_PATH_SWITCH path;
    LoadSoundPathSwitch(path);
    core->m_shuffleRandom.seed(core->m_clock.Tick());
    while (!core->m_bStopVoiceThread) {
        // The pass's 40 ms, cut short by a prompt queued meanwhile.
        if (core->VoicePass(path)) core->m_clock.SleepUnless(40, core->m_promptQueued);
    }
    core->StopMusicOnExit();
    FreeSoundPathSwitch(path);
    return 1;
}

bool CAppCore::VoicePass(SOUND_PATH_SWITCH& path) {
    // 1. A clear request. Taking the flag first keeps a request made during the clear.
    if (m_bClearPrompts.exchange(0)) {
        platform::RecursiveLock lock(m_queueLock);
        for (VOICE_ITEM* item : m_arrPrompts) delete item;
        m_arrPrompts.clear();
        return false;
    }

    // 2. Music housekeeping.
    MusicStep();

    // 3. The sound-path switch follows the queue; the music comes back up while it is empty.
    bool waiting;
    {
        platform::RecursiveLock lock(m_queueLock);
        // A repeating item stays queued between its turns, so the music does not ramp up until
        // that item is gone.
        waiting = !m_arrPrompts.empty();
    }
    if (waiting) {
        m_nRampCount = 0;
        if (!path.bStarted) {
            path.bStarted = 1;
            if (path.pfnStartPlaySound) {
                path.pfnStartPlaySound(0, 9999);
                m_clock.Sleep(100);
            }
        }
    } else {
        // Counted up to 8 only: from there the ramp stands at full volume.
        if (m_nRampCount < 8) ++m_nRampCount;
        uint32_t volume = 0;
        if (LoadRelaxed(m_gpsInfo.settings.wMute) == 0) {
            // The steps run 45, 75 and so on, reaching 255 at count 8. With a music volume of 0.5
            // the first step gives 22.
            const uint64_t step = std::min<uint64_t>(30ull * m_nRampCount + 15, 255);
            volume = static_cast<uint32_t>(static_cast<double>(step) * m_dMusicVolume) & 0xFF;
        }
        m_musicPlayer.SetVolume(static_cast<uint8_t>(volume));
        if (path.bStarted) {
            path.bStarted = 0;
            if (path.pfnStopPlaySound) path.pfnStopPlaySound(0);
        }
    }

    // 4. At most one item: the first once item (dropped when cancelled or too old), else the
    //    first repeating item that is due. The choice and its new tick are made under the lock;
    //    nothing is spoken while it is held.
    VOICE_ITEM* once = nullptr;
    VOICE_ITEM repeat{};
    bool repeatDue = false;
    {
        platform::RecursiveLock lock(m_queueLock);
        auto head = std::find_if(m_arrPrompts.begin(), m_arrPrompts.end(),
                                 [](const VOICE_ITEM* item) { return item->dwState != VOICE_REPEATING; });
        if (head != m_arrPrompts.end()) {
            once = *head;
            m_arrPrompts.erase(head);
        } else {
            const uint32_t now = m_clock.Tick();
            for (VOICE_ITEM* item : m_arrPrompts) {
                if (platform::TickElapsed(now, item->dwTick) > item->dwInterval) {
                    // Stamped before speaking: the interval runs from the start of the speech, and
                    // a turn that SpeakItem suppresses still uses it up.
                    item->dwTick = now;
                    // Copied because QueueRepeatingPrompt and CancelPrompt may write to the queued
                    // item once the lock is released.
                    repeat = *item;
                    repeatDue = true;
                    break;
                }
            }
        }
    }
    if (once) {
        if (once->dwState == VOICE_ONCE && platform::TickElapsed(m_clock.Tick(), once->dwTick) < 10000) SpeakItem(*once);
        delete once;
    } else if (repeatDue) {
        SpeakItem(repeat);
    }
    return true;
}

void CAppCore::SpeakItem(const VOICE_ITEM& item) {
    if (LoadRelaxed(m_gpsInfo.settings.wMute) != 0) {
        m_musicPlayer.SetVolume(0);
        return;
    }
    if (item.dwHoldBack && IsQuietBySpeed()) return;

    platform::String text;
    if (item.wCode != 0) {
        if (const VOICE_PROMPT* row = FindVoicePrompt(item.wCode))
            text = platform::Format(u"%s%s", row->szPrefix, row->szText);
    } else {
        text.assign(item.szText, platform::BoundedLength(item.szText, 128));
    }
    // A code without a table row also ends here, before the music is lowered for nothing.
    if (text.empty()) return;

    if (m_musicPlayer.IsPlaying() && m_musicPlayer.GetVolume() > 35) {
        m_musicPlayer.SetVolume(35);
        m_clock.Sleep(200);
    }
    m_voicePack.Speak(text);
}

/*
 * Prompts wait in m_arrPrompts as heap-allocated items that the list owns through raw pointers.
 * Adding, cancelling and clearing hold m_queueLock while they touch the list. A clear is only
 * requested by a flag, and the voice thread carries it out on its next pass.
 */
#include "core/appcore/app_core.h"

#include <algorithm>

#include "core/relaxed.h"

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

void CAppCore::QueuePrompt(uint16_t code, uint32_t holdBack) {
    platform::RecursiveLock lock(m_queueLock);
    m_arrPrompts.push_back(NewItem(code, holdBack, VOICE_ONCE, 0, m_clock.Tick()));
}

// Text items carry code 0. The text is cut to 127 characters, which leaves room for the closing
// zero.
void CAppCore::QueueText(platform::StringView text, uint32_t holdBack) {
    platform::RecursiveLock lock(m_queueLock);
    VOICE_ITEM* item = NewItem(0, holdBack, VOICE_ONCE, 0, m_clock.Tick());
    size_t n = std::min<size_t>(text.size(), 127);
    std::copy_n(text.data(), n, item->szText);
    item->szText[n] = 0;
    m_arrPrompts.push_back(item);
}

// One live repeating item per code: a second call changes only the interval and keeps the first
// hold-back and tick. A cancelled item does not match, so queueing after a cancel adds a new one.
void CAppCore::QueueRepeatingPrompt(uint16_t code, uint32_t interval, uint32_t holdBack) {
    platform::RecursiveLock lock(m_queueLock);
    for (VOICE_ITEM* item : m_arrPrompts) {
        if (item->dwState == VOICE_REPEATING && item->wCode == code) {
            item->dwInterval = interval;
            return;
        }
    }
    m_arrPrompts.push_back(NewItem(code, holdBack, VOICE_REPEATING, interval, 0));
}

// Items are marked and stay in the list; one-time prompts with the same code are left alone.
void CAppCore::CancelPrompt(uint16_t code) {
    platform::RecursiveLock lock(m_queueLock);
    for (VOICE_ITEM* item : m_arrPrompts)
        if (item->wCode == code && item->dwState != VOICE_ONCE) item->dwState = VOICE_CANCELLED;
}

void CAppCore::RequestClearPrompts() { m_bClearPrompts = 1; }

// A quiet speed of 20 or less turns this off. With 30 set and a fix status of 3, a speed of 25 is
// quiet and 30 is not.
int CAppCore::IsQuietBySpeed() {
    const uint16_t quiet = LoadRelaxed(m_gpsInfo.settings.wQuietSpeed);
    return LoadRelaxed(m_gpsInfo.wFixStatus) >= 3 && LoadRelaxed(m_gpsInfo.wSpeed) < quiet && quiet > 20;
}

int CAppCore::VoiceThreadProc(CAppCore* core) {
    while (!core->m_bStopVoiceThread) {
        if (core->m_bClearPrompts) {
            platform::RecursiveLock lock(core->m_queueLock);
            for (VOICE_ITEM* item : core->m_arrPrompts) delete item;
            core->m_arrPrompts.clear();
            core->m_bClearPrompts = 0;
            continue;
        }
        core->m_clock.Sleep(40);
    }
    return 1;
}

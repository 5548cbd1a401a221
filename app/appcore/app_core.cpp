#include "app/appcore/app_core.h"

#include <cstdlib>
#include <new>

#include "core/files.h"
#include "core/stored_names.h"
#include "gps/gps_port_probe.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_wave.h"
#include "platform/gfx/fonts.h"
#include "platform/base/fs.h"
#include "platform/window/window.h"
#include "skin/skin_folder.h"
#include "skin/skin_items.h"
#include "voice/voice_prompt.h"

// ---- Links: the central object as its engines see it -----------------------------------

void CAppCoreLinks::QueuePrompt(uint16_t code, uint32_t holdBack) { m_core.QueuePrompt(code, holdBack); }
void CAppCoreLinks::QueueText(platform::StringView text, uint32_t holdBack) { m_core.QueueText(text, holdBack); }
void CAppCoreLinks::QueueRepeatingPrompt(uint16_t code, uint32_t interval, uint32_t holdBack) {
    m_core.QueueRepeatingPrompt(code, interval, holdBack);
}
void CAppCoreLinks::CancelPrompt(uint16_t code) { m_core.CancelPrompt(code); }
void CAppCoreLinks::RequestClearPrompts() { m_core.RequestClearPrompts(); }
void CAppCoreLinks::OnGpsFix(const GPS_STATUS& status, const GPS_FIX& fix, int live) {
    m_core.OnGpsFix(status, fix, live);
}
void CAppCoreLinks::OnReceiverSilent() { m_core.OnReceiverSilent(); }
void CAppCoreLinks::UpdateDriveStats(const GPS_STATUS& status, const GPS_FIX& fix, int live) {
    m_core.UpdateDriveStats(status, fix, live);
}
void CAppCoreLinks::MatchWarningPoints(int32_t latitude, int32_t longitude, int16_t course, uint16_t speed) {
    m_core.m_pointDb.OnGpsFix(latitude, longitude, course, speed);
}
void CAppCoreLinks::ClearLastShownLimit() { m_core.m_nLastShownLimit = 0; }
void CAppCoreLinks::RemoveVirtualPorts() { m_core.m_gpsManager.RemoveVirtualPorts(); }
int CAppCoreLinks::ReadGpsHour(int& hour) {
    // Once the GPS input has the receiver's line open, no probe can open the port: the hour
    // is read from what the line brings.
    CGpsManager& gps = m_core.m_gpsManager;
    if (gps.IsLineOpen()) return gps.ReadGpsHour(hour);
    CGpsPortProbe probe(m_core.Clock());
    int port = 0;
    uint32_t baudRate = 0;
    return probe.FindGpsPort(port, baudRate) && probe.ReadGpsHour(port, baudRate, hour) ? 1 : 0;
}

CSkinLinks::CSkinLinks(CAppCoreLinks& links) : m_links(links) {
    GetSkinStore().SetHost(&links);
    GetSkinFolder().SetHourSource(&links);
}

CSkinLinks::~CSkinLinks() {
    if (GetSkinStore().GetHost() == &m_links) GetSkinStore().SetHost(nullptr);
    if (GetSkinFolder().GetHourSource() == &m_links) GetSkinFolder().SetHourSource(nullptr);
}

// ---- Construction and destruction -----------------------------------------------------

namespace {

// Joins the voice thread if a later construction step throws, so that unwinding never
// meets a running thread.
struct VoiceThreadGuard {
    CAppCore* core;
    ~VoiceThreadGuard() {
        if (core) {
            core->m_bStopVoiceThread = 1;
            core->m_hVoiceThread.Join();
        }
    }
};

// The voice clip pack in the program folder.
platform::String VoicePackPath() { return GetAppPath() + DecodeHiddenString(kNameVoicePack); }

}  // namespace

const char16_t* GetPromptRowText(uint16_t code) {
    const VOICE_PROMPT* row = FindVoicePrompt(code);
    return row ? row->szText : nullptr;
}

CAppCore::CAppCore(platform::IClock& clock)
    : m_clock(clock),
      m_links(*this),
      m_gpsManager(m_links, m_gpsInfo, clock),
      m_pointDb(m_gpsInfo, m_links, clock, m_strVersion, GetPromptRowText),
      m_radar(m_gpsInfo, m_links, clock),
      m_musicPlayer(PlatformMusicLib(), clock),
      m_oilLog(m_gpsInfo, GetAppPath() + u"oilinfo.bin"),
      m_driveLog(m_gpsInfo, m_pDriveDays, m_nDriveDays, m_driveLock, clock, m_oilLog, GetAppPath() + u"driveinfo.bin"),
      m_fixUpdate(m_gpsInfo, m_links, m_links, clock),
      m_skinLinks(m_links) {
    // Steps 2 and 3: strings, arrays and the playlist state.
    m_strMusicFolder = u"\\";
    m_bMusicStopped = 1;
    m_nNextTrack = 1;
    m_nCurTrack = 0;
    m_pDriveDays = nullptr;
    m_nDriveDays = 0;
    m_nPlayMode = 1;

    // Step 4: the music-library screen.
    m_pMusicLibDlg = new (std::nothrow) CMusicLibDlg(m_links);

    // Step 5: the live record and its settings defaults.
    m_gpsInfo = GPS_INFO{};
    m_gpsInfo.settings = kDefaultGpsSettings;

    // Step 6.
    m_bWarningsOn = 1;

    // Step 7: default window positions from the skin.
    GetSkinPoint(m_ptWarnOverlay, u"叠加_固定_默认悬浮位置");
    GetSkinPoint(m_ptRadarOverlay, u"叠加_雷达_默认悬浮位置");
    GetSkinPoint(m_ptSpeedFloat, u"主_速度悬浮_位置");
    ScalePoint(m_ptWarnOverlay);
    ScalePoint(m_ptRadarOverlay);
    ScalePoint(m_ptSpeedFloat);

    // Step 8.
    m_nVolume = 0xFFFF;
    m_dwSettingsWord = 1;
    m_rcLyrics = {0, 0, 0, 0};
    m_dMusicVolume = 1.0;
    m_bLyricsOn = 0;

    // Step 9: the voice clip pack.
    m_voicePack.Load(VoicePackPath());

    // Step 10: prevset.dat.
    LoadSettings();

    // Step 11.
    m_gpsInfo.settings.wMute = 0;
    m_bStopVoiceThread = 0;
    m_bClearPrompts = 0;
    {
        platform::RecursiveLock lock(m_queueLock);
        for (VOICE_ITEM* item : m_arrPrompts) delete item;
        m_arrPrompts.clear();
    }

    // Step 12: the voice thread.
    m_hVoiceThread.Start([this] { return VoiceThreadProc(this); });
    VoiceThreadGuard guard{this};

    // Steps 13 and 14.
    m_strVersion = kProgramVersion;
    m_nMaxSpeedAlarm = 150;
    m_nTransitionSteps = 20;
    m_nSpeedCompensation = 0;
    m_nLastShownLimit = 0;
    m_nResumePos = 0;

    // Step 15.
    RegisterFonts();

    // Step 16.
    LoadRegistrySettings();

    guard.core = nullptr;
}

CAppCore::~CAppCore() {
    // Before anything is freed, stop all GPS input, so that no fix reaches the engines,
    // the trip table or the prompt queue while they go away.
    m_gpsManager.Close();

    delete m_pMusicLibDlg;
    m_pMusicLibDlg = nullptr;

    SaveSettings();

    m_radar.Stop();

    m_bClearPrompts = 1;
    m_bStopVoiceThread = 1;
    m_hVoiceThread.Join();

    m_bMusicStopped = 1;

    {
        platform::RecursiveLock lock(m_queueLock);
        for (VOICE_ITEM* item : m_arrPrompts) delete item;
        m_arrPrompts.clear();
    }

    // GPS input has stopped: the distance not yet handed on and the current trip are kept
    // before the table goes.
    m_driveLog.SaveOnExit();
    m_driveLog.FreeTable();

    FreeSkinReaderBuffers();

    for (NAVI_ENTRY* entry : m_arrNaviEntries) delete entry;
    m_arrNaviEntries.clear();

    UnregisterFonts();
}

// ---- The accessor -----------------------------------------------------------------------

namespace {

// Explicit static storage: the guard is set before the constructor runs, so that a call
// made while the object is being built returns the object under construction instead of
// building a second one; the destructor is registered with the exit list afterwards.
alignas(CAppCore) unsigned char g_coreStorage[sizeof(CAppCore)];
bool g_coreBuilt = false;
bool g_coreEnded = false;

void DestroyAppCore() {
    if (g_coreEnded) return;
    g_coreEnded = true;
    reinterpret_cast<CAppCore*>(g_coreStorage)->~CAppCore();
}

}  // namespace

void EndAppCore() {
    if (g_coreBuilt) DestroyAppCore();
}

CAppCore& GetAppCore() {
    CAppCore* core = reinterpret_cast<CAppCore*>(g_coreStorage);
    if (!g_coreBuilt) {
        g_coreBuilt = true;
        new (g_coreStorage) CAppCore();
        std::atexit(DestroyAppCore);
    }
    return *core;
}

// ---- Volume -------------------------------------------------------------------------------

void CAppCore::SetVolume(uint32_t volume) {
    if (LoadRelaxed(m_gpsInfo.settings.wMute) == 0)
        m_musicPlayer.SetVolume(static_cast<uint8_t>(static_cast<uint32_t>(m_dMusicVolume * 255.0) & 0xFF));
    m_voicePack.SetVolume(volume);
}

uint32_t CAppCore::GetVolume() { return m_voicePack.GetVolume(); }

void CAppCore::SetChannelVolume(int channel, uint32_t volume) {
    if (LoadRelaxed(m_gpsInfo.settings.wMute) == 0) m_musicPlayer.SetVolume(static_cast<uint8_t>(volume & 0xFF));
    m_voicePack.SetChannelVolume(channel, volume);
}

uint16_t CAppCore::GetChannelVolume(int channel) {
    return static_cast<uint16_t>(m_voicePack.GetChannelVolume(channel));
}

// ---- Fonts ------------------------------------------------------------------------------

void CAppCore::RegisterFonts() {
    static const char16_t* const kItems[4] = {u"注册字体1", u"注册字体2", u"注册字体3", u"注册字体4"};
    int added = 0;
    for (int i = 0; i < 4; ++i) {
        platform::String value = GetSkinItem(kItems[i]);
        if (value.empty()) {
            m_strFontPaths[i].clear();
            continue;
        }
        m_strFontPaths[i] = (i == 0 ? platform::fs::ProgramFolder() : GetSkinPath()) + value;
        if (platform::AddFontResource(platform::fs::ToHost(m_strFontPaths[i]))) ++added;
    }
    if (added > 0) platform::BroadcastFontChange();
}

void CAppCore::UnregisterFonts() {
    int removed = 0;
    for (platform::String& path : m_strFontPaths) {
        if (path.empty()) continue;
        if (platform::RemoveFontResource(platform::fs::ToHost(path))) ++removed;
        path.clear();
    }
    if (removed > 0) platform::BroadcastFontChange();
}

// ---- Media players ------------------------------------------------------------------------

int CAppCore::IsMediaPlayerShown() {
    struct Player {
        const char16_t* cls;
        const char16_t* title;
    };
    static const Player kPlayers[] = {
        {u"CMMBPlayer", nullptr},        {u"RmvbPlayer", nullptr}, {u"Mp4PlayerView", nullptr},
        {u"KTVMainView", u"KTVMainView"}, {u"HWPlayer", nullptr},
    };
    for (const Player& p : kPlayers) {
        platform::WindowId w = platform::FindWindow(p.cls, p.title);
        if (w != 0 && platform::IsWindowVisible(w)) return 1;
    }
    return 0;
}

int CAppCore::PlayWaveFile(platform::StringView fileName) {
    // A bare file name in the program's "sound\" folder; anything that could name
    // another folder is refused.
    if (fileName.empty() || fileName.find_first_of(u"\\/:") != platform::StringView::npos ||
        fileName.find(u"..") != platform::StringView::npos)
        return 0;
    // A sound still playing is not interrupted: the new one is not played.
    if (m_waveFileThread.IsRunning()) return 0;
    m_waveFileThread.Join();
    platform::String path = platform::fs::ProgramFolder() + u"sound\\" + platform::String(fileName);
    std::optional<std::vector<uint8_t>> image = platform::fs::ReadFile(path, 64u << 20);
    if (!image) return 0;
    platform::WaveImageInfo info;
    if (!platform::ParseWaveImage(image->data(), image->size(), info)) return 0;
    return m_waveFileThread.Start([data = std::move(*image)] {
        return platform::PlaySoundMemory(data.data(), data.size()) ? 1 : 0;
    }) ? 1 : 0;
}

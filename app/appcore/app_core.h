// The central object: owns the long-lived engines, the live GPS record, the persisted
// settings, the prompt queue with its voice thread, the playlist state, the trip table
// and the navigation-program list.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

#include "core/drive_log.h"
#include "core/gps_fix_update.h"
#include "core/relaxed.h"
#include "core/gps_info.h"
#include "core/gps_types.h"
#include "core/navi_entry.h"
#include "core/oil_log.h"
#include "core/prompt_sink.h"
#include "core/win_types.h"
#include "gps/gps_manager.h"
#include "media/music_lib_dlg.h"
#include "media/music_player.h"
#include "platform/base/clock.h"
#include "platform/base/library.h"
#include "platform/base/sync.h"
#include "platform/base/text.h"
#include "skin/skin_folder.h"
#include "skin/skin_store.h"
#include "voice/voice_item.h"
#include "voice/voice_pack.h"
#include "warning/point_database.h"
#include "warning/radar_module.h"

class CAppCore;

// The program's version text, shown on the main screen.
inline constexpr const char16_t* kProgramVersion = u"P59.";

// The outside sound-path switch library, loaded by the voice thread; either entry may be
// missing, and a missing one is skipped.
struct SOUND_PATH_SWITCH {
    platform::library::Handle hLibrary = nullptr;
    int (*pfnStartPlaySound)(uint32_t, uint32_t) = nullptr;
    int (*pfnStopPlaySound)(uint32_t) = nullptr;
    uint32_t bStarted = 0;  // StartPlaySound was called for the queue's current run
};

// The central object seen through the interfaces the engines are given. It holds nothing
// but the owner's address, so it is valid before the owner's other members are built and
// until after they are gone.
class CAppCoreLinks final : public IPromptSink,
                            public IGpsFixSink,
                            public IGpsFixHost,
                            public ISkinPackageHost,
                            public IGpsHourSource,
                            public IMusicLibHost {
public:
    explicit CAppCoreLinks(CAppCore& core) : m_core(core) {}

    void QueuePrompt(uint16_t code, uint32_t holdBack) override;
    void QueueText(platform::StringView text, uint32_t holdBack) override;
    void QueueRepeatingPrompt(uint16_t code, uint32_t interval, uint32_t holdBack) override;
    void CancelPrompt(uint16_t code) override;
    void RequestClearPrompts() override;

    void OnGpsFix(const GPS_STATUS& status, const GPS_FIX& fix, int live) override;
    void OnReceiverSilent() override;

    void UpdateDriveStats(const GPS_STATUS& status, const GPS_FIX& fix, int live) override;
    void MatchWarningPoints(int32_t latitude, int32_t longitude, int16_t course,
                            uint16_t speed) override;
    void ClearLastShownLimit() override;

    void RemoveVirtualPorts() override;
    int ReadGpsHour(int& hour) override;

    platform::String GetCurrentTrack() override;
    void SetPlaylist(platform::StringView folder, const std::vector<platform::String>& names, int32_t start) override;
    int32_t GetPlayMode() override;
    void SetPlayMode(int32_t mode) override;

private:
    CAppCore& m_core;
};

// Gives the skin package reader and the skin folder their links to the central object while
// it lives (from before its constructor's first skin lookup).
class CSkinLinks {
public:
    explicit CSkinLinks(CAppCoreLinks& links);
    ~CSkinLinks();
    CSkinLinks(const CSkinLinks&) = delete;
    CSkinLinks& operator=(const CSkinLinks&) = delete;

private:
    CAppCoreLinks& m_links;
};

class CAppCore {
public:
    // Builds the object with a clock (tests); the program uses GetAppCore.
    explicit CAppCore(platform::IClock& clock = platform::ProcessClock());
    virtual ~CAppCore();
    CAppCore(const CAppCore&) = delete;
    CAppCore& operator=(const CAppCore&) = delete;

    GPS_INFO* GetGpsInfo() { return &m_gpsInfo; }

    // Per-fix update, called by the GPS manager for each completed RMC sentence.
    void OnGpsFix(const GPS_STATUS& status, const GPS_FIX& fix, int live);
    // The receiver fell silent: the warning in force and the section zone are withdrawn
    // (their queued prompts with them), as nothing computes them any more.
    void OnReceiverSilent();

    // Settings persistence (prevset.dat and the registry values). False when either could
    // not be written (reported on stderr and in the exit log, once per file).
    bool SaveSettings();
    void LoadSettings();
    void LoadRegistrySettings();

    // Prompt queue; each producer holds m_queueLock for the whole operation.
    void QueuePrompt(uint16_t code, uint32_t holdBack);
    void QueueText(platform::StringView text, uint32_t holdBack);
    void QueueRepeatingPrompt(uint16_t code, uint32_t interval, uint32_t holdBack);
    void CancelPrompt(uint16_t code);
    void RequestClearPrompts();
    int IsQuietBySpeed();
    static int VoiceThreadProc(CAppCore* core);
    // One pass of the voice thread; false when it ended early after a clear (no wait).
    bool VoicePass(SOUND_PATH_SWITCH& path);
    // Speaks one item (voice thread only).
    void SpeakItem(const VOICE_ITEM& item);
    static void LoadSoundPathSwitch(SOUND_PATH_SWITCH& path);
    static void FreeSoundPathSwitch(SOUND_PATH_SWITCH& path);

    // Music steps of the voice thread: open the next track, notice its end or a stall; and,
    // when the thread ends, keep the play state and stop the music.
    void MusicStep();
    void StopMusicOnExit();
    // The track after the one just started: the next in order, or a random one not yet
    // chosen since the shuffle history was last emptied.
    void ChooseNextTrack();

    // Playlist and playback control (user-interface thread unless noted).
    void StopMusic();
    void ResumeMusic();
    void NextTrack();
    void PrevTrack();
    int IsMusicActive();
    platform::String GetCurrentTrack();
    void SetPlaylist(platform::StringView folder, const std::vector<platform::String>& names, int32_t start);
    void SetPlaylistInFolder(const std::vector<platform::String>& names);
    void PruneMissingTracks();
    void SavePlaylist();
    void SavePlayState();  // voice thread
    void LoadPlaylist();
    void RestorePlaylist();
    void ShowMusicLibrary();

    // Trip statistics (driveinfo.bin), under m_driveLock.
    void LoadDriveInfo(bool startTrip);
    void SaveDriveInfo();
    void UpdateDriveStats(const GPS_STATUS& status, const GPS_FIX& fix, int live);

    // Volume.
    void SetVolume(uint32_t volume);
    uint32_t GetVolume();
    void SetChannelVolume(int channel, uint32_t volume);
    uint16_t GetChannelVolume(int channel);

    // Skin fonts.
    void RegisterFonts();
    void UnregisterFonts();

    static int IsMediaPlayerShown();
    int PlayWaveFile(platform::StringView fileName);

    platform::IClock& Clock() { return m_clock; }
    IPromptSink& PromptSink() { return m_links; }

private:
    platform::IClock& m_clock;
    CAppCoreLinks m_links;

public:
    CGpsManager m_gpsManager;
    CPointDatabase m_pointDb;
    CRadarModule m_radar;
    CMusicPlayer m_musicPlayer;
    CVoicePack m_voicePack;
    uint32_t m_nLastShownLimit = 0;
    uint32_t m_nMaxSpeedAlarm = 0;
    platform::String m_strVersion;
    uint32_t m_bWarningsOn = 0;
    POINT m_ptWarnOverlay = {};
    POINT m_ptRadarOverlay = {};
    POINT m_ptSpeedFloat = {};
    uint32_t m_dwSettingsWord = 0;
    uint32_t m_nVolume = 0;
    DRIVE_DAY* m_pDriveDays = nullptr;
    uint16_t m_nDriveDays = 0;
    platform::String m_strMusicFolder;
    int32_t m_nPlayMode = 0;
    RECT m_rcLyrics = {};
    int32_t m_bLyricsOn = 0;
    std::atomic<int32_t> m_nCurTrack{0};
    std::atomic<int32_t> m_nResumePos{0};
    int32_t m_nSpeedCompensation = 0;
    std::vector<NAVI_ENTRY*> m_arrNaviEntries;
    int32_t m_nTransitionSteps = 0;
    double m_dMusicVolume = 0;
    std::atomic<int32_t> m_nNextTrack{0};
    std::vector<platform::String> m_arrPlaylist;
    std::vector<int32_t> m_arrShuffleHistory;
    std::atomic<int32_t> m_bMusicStopped{0};
    GPS_INFO m_gpsInfo = {};
    uint32_t m_nRampCount = 0;  // voice passes since the queue was last seen non-empty
    // The music step's watch of the play time: the time seen last and the passes it stood.
    uint32_t m_nLastMusicTime = 0;
    uint32_t m_nStallCount = 0;
    std::atomic<int32_t> m_nResumeTrack{-1};  // the track m_nResumePos belongs to
    std::mt19937 m_shuffleRandom;  // seeded by the voice thread; used under m_queueLock
    platform::Thread m_hVoiceThread;
    std::atomic<int32_t> m_bStopVoiceThread{0};
    std::atomic<int32_t> m_bClearPrompts{0};
    platform::RecursiveMutex m_queueLock;
    platform::Event m_promptQueued;  // set when a prompt is queued: wakes the voice thread
    std::vector<VOICE_ITEM*> m_arrPrompts;
    platform::String m_strFontPaths[4];
    CMusicLibDlg* m_pMusicLibDlg = nullptr;
    // Plays the file of PlayWaveFile while the caller goes on; joined before a new one
    // starts and when the object goes away.
    platform::Thread m_waveFileThread;
    // The one lock of the trip table (m_pDriveDays, m_nDriveDays) and the current trip
    // (m_gpsInfo.trip); the trip-record screens take it too. The fuel log has its own.
    platform::RecursiveMutex m_driveLock;
    COilLog m_oilLog;
    CDriveLog m_driveLog;

private:
    CGpsFixUpdate m_fixUpdate;
    CSkinLinks m_skinLinks;  // last: set before the constructor's body, removed first
};

// The single central object, built on the first call.
CAppCore& GetAppCore();
// Ends the central object now (its settings and trip log saved) rather than in the exit
// handlers; for a process that must end without them. Only once; later calls do nothing.
void EndAppCore();

// The text of the prompt-table row of a code without its prefix, or null: what the
// matcher builds its announcements from.
const char16_t* GetPromptRowText(uint16_t code);

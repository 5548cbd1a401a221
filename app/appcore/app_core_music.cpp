// The playlist, playlist.dat, and the voice thread's music steps.
//
// Playback is driven by polling: the user-interface operations set indices and flags and
// close the current file; on its next pass the voice thread notices that nothing plays
// and opens the track the indices name. The playlist is guarded by m_queueLock, which is
// always taken before the player's own lock, never after.
#include <algorithm>

#include "app/appcore/app_core.h"
#include <new>

#include "core/files.h"
#include "core/message_sink.h"
#include "core/save_report.h"
#include "media/playlist_file.h"
#include "platform/base/fs.h"
#include "platform/window/window.h"

namespace {

constexpr uint32_t kMsgTrackStarted = 3038;
constexpr uint32_t kStallPasses = 20;
constexpr uint32_t kEndMarginMs = 4000;
constexpr size_t kMaxPlaylistBytes = 64u << 20;

platform::String PlaylistPath() { return GetAppPath() + u"playlist.dat"; }

void PostTrackStarted() {
    if (platform::WindowId main = platform::FindWindow(nullptr, u"Quintar_MainWnd"))
        platform::PostMessage(main, kMsgTrackStarted, 0, 1);
}

}  // namespace

// ---- The voice thread's steps -------------------------------------------------------------

void CAppCore::MusicStep() {
    // 1. Stopped: keep the position of a track that was playing, and the player shut down.
    if (m_bMusicStopped) {
        if (m_musicPlayer.IsPlaying()) {
            SavePlayState();
            m_musicPlayer.Close();
        }
        m_musicPlayer.Shutdown();
        return;
    }

    // 2. An empty playlist: nothing.
    platform::String path;
    int32_t track = 0;
    const bool playing = m_musicPlayer.IsPlaying() != 0;
    {
        platform::RecursiveLock lock(m_queueLock);
        const int32_t count = static_cast<int32_t>(m_arrPlaylist.size());
        if (count == 0) return;
        if (!playing) {
            track = m_nNextTrack;
            if (track >= count || track < 0) track = 0;
            m_nNextTrack = track;
            m_nCurTrack = track;
            path = m_arrPlaylist[static_cast<size_t>(track)];
        }
    }

    // 3. Nothing plays: open the chosen track. A track that does not open (or does not
    //    start) is tried again on the next pass, with nothing written.
    if (!playing) {
        if (!m_musicPlayer.Open(path)) return;
        if (!m_musicPlayer.Play()) {
            m_musicPlayer.Close();
            return;
        }
        PostTrackStarted();
        m_nStallCount = 0;
        // A remembered position belongs to the track it was taken from.
        const int32_t resume = m_nResumePos.exchange(0);
        if (resume != 0 && m_nResumeTrack == track) m_musicPlayer.SetPosition(resume);
        m_nResumeTrack = -1;
        SavePlayState();
        ChooseNextTrack();
        return;
    }

    // 4. Playing: a play time that stands still for 20 passes is the end of the track
    //    when less than 4 s remain, else a stall, after which the track reopens where it
    //    stood.
    if (m_musicPlayer.IsPaused() || !m_musicPlayer.IsOpen()) return;
    const uint32_t t = m_musicPlayer.GetTime();
    if (t != m_nLastMusicTime) {
        m_nLastMusicTime = t;
        m_nStallCount = 0;
        return;
    }
    if (++m_nStallCount < kStallPasses) return;
    m_nStallCount = 0;
    if (m_musicPlayer.GetLength() - t >= kEndMarginMs) {
        m_nNextTrack = m_nCurTrack.load();
        m_nResumeTrack = m_nCurTrack.load();
        m_nResumePos = m_musicPlayer.GetPosition();
    }
    m_musicPlayer.Close();
    m_musicPlayer.Shutdown();
}

void CAppCore::ChooseNextTrack() {
    platform::RecursiveLock lock(m_queueLock);
    if (LoadRelaxed(m_nPlayMode) != 0) {
        m_nNextTrack = m_nNextTrack + 1;  // wrapped when it is next used
        return;
    }
    // Random: every track once before any repeats. The count is the one under the lock,
    // so a list emptied meanwhile chooses nothing.
    const size_t count = m_arrPlaylist.size();
    if (count == 0) return;
    if (m_arrShuffleHistory.size() >= count) {
        m_arrShuffleHistory.clear();
        m_arrShuffleHistory.shrink_to_fit();
    }
    int32_t r = 0;
    do {
        r = static_cast<int32_t>(m_shuffleRandom() % count);
    } while (std::find(m_arrShuffleHistory.begin(), m_arrShuffleHistory.end(), r) != m_arrShuffleHistory.end());
    m_arrShuffleHistory.push_back(r);
    m_nNextTrack = r;
}

void CAppCore::StopMusicOnExit() {
    bool listed;
    {
        platform::RecursiveLock lock(m_queueLock);
        listed = !m_arrPlaylist.empty();
    }
    if (listed) {
        m_nNextTrack = m_nCurTrack.load();
        SavePlayState();
    }
    m_musicPlayer.Close();
    m_musicPlayer.Shutdown();
}

// ---- Playback control ---------------------------------------------------------------------

void CAppCore::StopMusic() {
    // The position first: once the flag is set the voice thread may close the file.
    const int32_t position = m_musicPlayer.GetPosition();
    m_nResumeTrack = m_nCurTrack.load();
    m_nResumePos = position;
    m_bMusicStopped = 1;
}

void CAppCore::ResumeMusic() {
    PruneMissingTracks();
    bool empty;
    {
        platform::RecursiveLock lock(m_queueLock);
        empty = m_arrPlaylist.empty();
    }
    if (empty) ShowMusicLibrary();
    if (m_bMusicStopped) m_nNextTrack = m_nCurTrack.load();
    m_bMusicStopped = 0;
}

void CAppCore::NextTrack() {
    PruneMissingTracks();
    {
        platform::RecursiveLock lock(m_queueLock);
        if (m_arrPlaylist.empty()) return;
    }
    m_nResumePos = 0;  // the next track starts at its beginning
    m_musicPlayer.Close();
    m_bMusicStopped = 0;
}

void CAppCore::PrevTrack() {
    PruneMissingTracks();
    {
        platform::RecursiveLock lock(m_queueLock);
        const int32_t count = static_cast<int32_t>(m_arrPlaylist.size());
        if (count == 0) return;
        if (LoadRelaxed(m_nPlayMode) != 0) {
            const int32_t previous = m_nCurTrack - 1;
            m_nNextTrack = previous < 0 ? count - 1 : previous;
        } else {
            m_nNextTrack = static_cast<int32_t>(m_shuffleRandom() % static_cast<uint32_t>(count));
        }
    }
    m_nResumePos = 0;
    m_musicPlayer.Close();
    m_bMusicStopped = 0;
}

int CAppCore::IsMusicActive() {
    if (m_musicPlayer.IsPlaying()) return 1;
    if (m_bMusicStopped) return 0;
    platform::RecursiveLock lock(m_queueLock);
    return m_arrPlaylist.empty() ? 0 : 1;
}

platform::String CAppCore::GetCurrentTrack() { return m_musicPlayer.GetFileName(); }

// ---- The playlist -------------------------------------------------------------------------

void CAppCore::SetPlaylist(platform::StringView folder, const std::vector<platform::String>& names, int32_t start) {
    m_musicPlayer.Close();
    {
        platform::RecursiveLock lock(m_queueLock);
        m_arrPlaylist.clear();
        for (const platform::String& name : names) m_arrPlaylist.push_back(platform::String(folder) + name);
        m_nNextTrack = start;
        m_nResumePos = 0;  // a position kept from the old list belongs to none of these
        m_strMusicFolder.assign(folder);
        SavePlaylist();
    }
    m_bMusicStopped = 0;
}

void CAppCore::SetPlaylistInFolder(const std::vector<platform::String>& names) {
    platform::RecursiveLock lock(m_queueLock);
    m_arrPlaylist.clear();
    for (const platform::String& name : names) m_arrPlaylist.push_back(m_strMusicFolder + name);
    SavePlaylist();
    lock.unlock();
    m_bMusicStopped = 0;
}

void CAppCore::PruneMissingTracks() {
    // The files are tested without the lock, which the GPS and radar producers share.
    std::vector<platform::String> paths;
    {
        platform::RecursiveLock lock(m_queueLock);
        paths = m_arrPlaylist;
    }
    std::vector<bool> missing(paths.size());
    bool any = false;
    for (size_t i = 0; i < paths.size(); ++i) {
        missing[i] = FileExists(paths[i]) == 0;
        any = any || missing[i];
    }
    if (!any) return;

    platform::RecursiveLock lock(m_queueLock);
    if (m_arrPlaylist != paths) return;  // replaced meanwhile: the next call prunes it
    // From the last entry to the first; the indices follow the entries they name.
    auto follow = [](std::atomic<int32_t>& index, int32_t removed) {
        if (index > removed) --index;
    };
    for (size_t i = paths.size(); i-- > 0;) {
        if (!missing[i]) continue;
        const int32_t removed = static_cast<int32_t>(i);
        m_arrPlaylist.erase(m_arrPlaylist.begin() + static_cast<std::ptrdiff_t>(i));
        follow(m_nNextTrack, removed);
        follow(m_nCurTrack, removed);
        if (m_nResumeTrack == removed) m_nResumeTrack = -1;
        follow(m_nResumeTrack, removed);
    }
}

void CAppCore::SavePlaylist() {
    platform::RecursiveLock lock(m_queueLock);
    PLAYLIST_FILE file;
    file.dwState = m_bMusicStopped ? 1u : 0u;
    file.dwIndex = static_cast<uint32_t>(m_nNextTrack.load());
    file.strFolder = m_strMusicFolder;
    file.arrPaths = m_arrPlaylist;
    const std::vector<uint8_t> bytes = BuildPlaylistFile(file);
    ReportSave(PlaylistPath(), platform::fs::WriteFileAtomic(PlaylistPath(), bytes.data(), bytes.size()));
}

void CAppCore::SavePlayState() {
    platform::RecursiveLock lock(m_queueLock);
    const uint32_t position = static_cast<uint32_t>(std::max<int32_t>(m_musicPlayer.GetPosition(), 0));
    const uint32_t state = (m_bMusicStopped ? 1u : 0u) | (position << 1);
    std::vector<uint8_t> bytes = platform::fs::ReadFile(PlaylistPath(), kMaxPlaylistBytes).value_or(std::vector<uint8_t>{});
    const bool complete = bytes.size() >= kPlayStateSize;
    if (!complete) bytes.resize(kPlayStateSize, 0);
    const std::vector<uint8_t> before(bytes.begin(), bytes.begin() + kPlayStateSize);
    StorePlayState(bytes.data(), state, static_cast<uint32_t>(m_nNextTrack.load()));
    if (complete && std::equal(before.begin(), before.end(), bytes.begin())) return;  // unchanged
    ReportSave(PlaylistPath(), platform::fs::WriteFileAtomic(PlaylistPath(), bytes.data(), bytes.size()));
}

void CAppCore::LoadPlaylist() {
    platform::RecursiveLock lock(m_queueLock);
    const std::optional<std::vector<uint8_t>> bytes = platform::fs::ReadFile(PlaylistPath(), kMaxPlaylistBytes);
    PLAYLIST_FILE file;
    // A file too short for its header is read as an empty playlist; the defaults stay.
    if (bytes && ParsePlaylistFile(bytes->data(), bytes->size(), file)) {
        m_nNextTrack = static_cast<int32_t>(file.dwIndex);
        m_strMusicFolder = file.strFolder;
        for (platform::String& path : file.arrPaths) m_arrPlaylist.push_back(std::move(path));
        const uint32_t position = file.dwState >> 1;
        if (!m_bMusicStopped && position > 0) {
            m_nResumePos = static_cast<int32_t>(position);
            m_nResumeTrack = m_nNextTrack.load();
        }
    }
    m_nCurTrack = m_nNextTrack.load();
}

void CAppCore::RestorePlaylist() { LoadPlaylist(); }

void CAppCore::ShowMusicLibrary() {
    if (!m_pMusicLibDlg) m_pMusicLibDlg = new (std::nothrow) CMusicLibDlg(m_links);
    if (!m_pMusicLibDlg) {
        ShowMessage(u"内存不够，请关闭其它其它程序再试！", MB_TYPE_TIMED, 1200);
        return;
    }
    // A folder read from a damaged playlist file may lack its closing backslash; the
    // playlist is built by joining the folder and the names.
    m_pMusicLibDlg->SetFolder(m_strMusicFolder);
    m_pMusicLibDlg->DoModal(platform::FindWindow(nullptr, u"Quintar_MainWnd"));
}

// ---- The library screen's view of the central object ----------------------------------------

platform::String CAppCoreLinks::GetCurrentTrack() { return m_core.GetCurrentTrack(); }

void CAppCoreLinks::SetPlaylist(platform::StringView folder, const std::vector<platform::String>& names,
                                int32_t start) {
    m_core.SetPlaylist(folder, names, start);
}

int32_t CAppCoreLinks::GetPlayMode() { return LoadRelaxed(m_core.m_nPlayMode); }

void CAppCoreLinks::SetPlayMode(int32_t mode) {
    StoreRelaxed(m_core.m_nPlayMode, mode);
    m_core.SaveSettings();
}

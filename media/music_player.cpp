/*
 * Plays one music file at a time from either of two sources: a module, tried first, or a stream.
 * Init brings up the library, Open picks the source and Play starts it; pause, state, time and
 * volume calls then go to whichever source Current returns. A std::mutex cannot be locked twice by
 * one thread, so code that already holds m_lock calls CloseLocked and not Close.
 */
#include "media/music_player.h"

#include "platform/base/fs.h"

namespace {
constexpr int kInitTries = 11;
constexpr uint32_t kInitRetryMs = 100;
constexpr uint8_t kModuleVolume = 128;
}  // namespace

CMusicPlayer::CMusicPlayer() : CMusicPlayer(PlatformMusicLib(), platform::ProcessClock()) {}

CMusicPlayer::CMusicPlayer(IMusicLib& lib, platform::IClock& clock) : m_lib(lib), m_clock(clock) {}

// The owner shuts the player down first; nothing is freed here but the path.
CMusicPlayer::~CMusicPlayer() = default;

int CMusicPlayer::Init() {
    // Eleven tries have ten waits between them, so a device that keeps failing costs about 1000 ms
    // of sleep.
    for (int attempt = 0; attempt < kInitTries; ++attempt) {
        // The waits between tries are made outside the lock, so that the other thread's
        // calls (drawing reads the time and state) never wait for a device that fails.
        if (attempt > 0) m_clock.Sleep(kInitRetryMs);
        std::lock_guard<std::mutex> g(m_lock);
        // Tested on every try, since another thread may have finished the initialisation during
        // the sleep.
        if (m_bInitialised) return 1;
        if (m_lib.Init()) {
            m_bInitialised = 1;
            return 1;
        }
    }
    return 0;
}

int CMusicPlayer::Open(platform::StringView path) {
    // Init takes m_lock itself, so it has to run before the guard below.
    Init();  // when it failed, the open below fails too
    std::lock_guard<std::mutex> g(m_lock);
    // The old source goes before the path is examined, so an empty path or a failed load leaves
    // the player closed, with an empty name.
    CloseLocked();
    if (path.empty()) return 0;
    const std::string name = platform::fs::ToHost(path);
    m_module = m_lib.LoadModule(name);
    if (!m_module) m_stream = m_lib.OpenStream(name);
    if (!m_module && !m_stream) return 0;
    if (m_module) m_module->SetVolume(kModuleVolume);
    m_strPath.assign(path);
    return 1;
}

int CMusicPlayer::Play() {
    std::lock_guard<std::mutex> g(m_lock);
    // A module keeps the level it got in Open or from a later SetVolume; m_nVolume is applied here
    // to a stream alone.
    if (m_module) return m_module->Play() >= 0 ? 1 : 0;
    if (!m_stream) return 0;
    m_stream->SetVolume(m_nVolume);
    m_nChannel = m_stream->Play();
    return m_nChannel >= 0 ? 1 : 0;
}

void CMusicPlayer::Pause() {
    std::lock_guard<std::mutex> g(m_lock);
    if (IMusicStream* s = Current()) s->SetPaused(true);
}

void CMusicPlayer::Resume() {
    std::lock_guard<std::mutex> g(m_lock);
    if (IMusicStream* s = Current()) s->SetPaused(false);
}

int CMusicPlayer::IsPlaying() {
    std::lock_guard<std::mutex> g(m_lock);
    IMusicStream* s = Current();
    return s ? s->IsPlaying() : 0;
}

int CMusicPlayer::IsPaused() {
    std::lock_guard<std::mutex> g(m_lock);
    IMusicStream* s = Current();
    return s ? s->IsPaused() : 0;
}

int CMusicPlayer::IsOpen() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_module || m_stream ? 1 : 0;
}

uint32_t CMusicPlayer::GetTime() {
    std::lock_guard<std::mutex> g(m_lock);
    IMusicStream* s = Current();
    return s ? s->GetTime() : 0;
}

uint32_t CMusicPlayer::GetLength() {
    std::lock_guard<std::mutex> g(m_lock);
    IMusicStream* s = Current();
    return s ? s->GetLengthMs() : 0;
}

void CMusicPlayer::SetVolume(int volume) {
    std::lock_guard<std::mutex> g(m_lock);
    // Keeps the low byte: 256 becomes 0 and -1 becomes 255.
    m_nVolume = static_cast<uint8_t>(volume & 0xFF);
    if (!m_bInitialised) return;
    if (IMusicStream* s = Current()) s->SetVolume(m_nVolume);
}

int CMusicPlayer::GetVolume() {
    std::lock_guard<std::mutex> g(m_lock);
    IMusicStream* s = Current();
    return s ? s->GetVolume() : 0;
}

int32_t CMusicPlayer::GetPosition() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_stream && !m_module ? m_stream->GetPosition() : 0;
}

int CMusicPlayer::SetPosition(int32_t position) {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_stream || m_module) return 0;
    m_stream->SetPosition(position);
    return 1;
}

void CMusicPlayer::Close() {
    std::lock_guard<std::mutex> g(m_lock);
    CloseLocked();
}

// The caller must hold m_lock. A repeated call changes nothing.
void CMusicPlayer::CloseLocked() {
    m_module.reset();
    m_stream.reset();
    m_strPath.clear();
}

void CMusicPlayer::Shutdown() {
    std::lock_guard<std::mutex> g(m_lock);
    // The sources are released before the library that made them is closed; clearing the flag lets
    // a later Init start it again.
    CloseLocked();
    if (m_bInitialised) m_lib.Close();
    m_bInitialised = 0;
}

platform::String CMusicPlayer::GetFileName() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strPath;
}

/*
 * Makes a temporary program folder from a drive plan, runs the engine in it and turns the sound it
 * writes back into text that a test can compare. The constructor prepares the files and the
 * epochs, Start creates the central object, Drive or SendEpoch feeds the receiver's line, and the
 * window's post observer counts the fixes that come back. With the capture backend, sound reaches
 * the transcript through OnAudio, apart from the fixes, so a test waits for both the fixes and an
 * empty prompt queue, then calls FinishHearing before Stop. A failure while the folder is made
 * stays in m_error, and Start then refuses to run.
 */
#include "drive_rig.h"

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "gps/gps_manager.h"
#include "platform/base/fs.h"
#include "platform/base/process.h"
#include "platform/window/window.h"
#include "support/skin_fixture.h"
#include "tools/radarsim/radar_sim.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang tells of the sanitizer through __has_feature, GCC through the macro tested below; the
// tests are nested because a compiler without __has_feature could not parse the call.
#define VKR_RIG_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VKR_RIG_ASAN 1
#endif
#ifdef VKR_RIG_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// ---- Clocks ---------------------------------------------------------------------------

ScaledClock::ScaledClock(double factor, uint32_t startTick) : m_factor(factor), m_start(startTick) {}

uint32_t ScaledClock::Tick() {
    const double realMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_origin).count();
    // Going through 64 bits makes a long run wrap around modulo 2^32, as a tick counter does. At
    // factor 10, 1.5 s of real time adds 15000 to the start tick.
    return m_start + static_cast<uint32_t>(static_cast<uint64_t>(realMs * m_factor));
}

void ScaledClock::Sleep(uint32_t ms) {
    // The division is done in double, so short waits keep their fraction: 5 ms at factor 10 sleeps
    // 0.5 ms.
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms / m_factor));
}

// ---- The program folder ----------------------------------------------------------------

RigTools BuiltTools() { return {VKR_MKPOINTDB, VKR_MKNMEA, VKR_DEMO_VOICE_PACK}; }

namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The radarsim script with its times divided by `factor`.
std::vector<radarsim::Step> Scaled(std::vector<radarsim::Step> steps, double factor) {
    for (radarsim::Step& s : steps) {
        s.durationMs = static_cast<uint32_t>(s.durationMs / factor);
        // A period of 5 ms at factor 10 would truncate to 0, so it is held at 1 ms or more.
        s.periodMs = std::max<uint32_t>(1, static_cast<uint32_t>(s.periodMs / factor));
    }
    return steps;
}

}  // namespace

DriveRig::DriveRig(const DrivePlan& plan, Audio audio)
    : m_capture(audio == Audio::Capture ? std::make_unique<platform::CaptureAudio>() : nullptr),
      m_receiver(m_devDir, 1),
      m_radarScript(plan.radar) {
    const RigTools tools = BuiltTools();
    const std::string work = m_dev.Root() + "/drive";
    WriteText(work + "/points.csv", plan.points);
    WriteText(work + "/route.csv", plan.route);
    // Each early return leaves m_error set, the epochs empty and the window uncreated; the
    // destructor copes with that state.
    if (!Run(tools.mkpointdb, {"build", work + "/points.csv", m_dev.ProgramFile("points.dat")})) return;
    if (!Run(tools.mknmea, {"route", work + "/route.csv", work + "/drive.nmea", "--start", plan.start})) return;
    std::error_code ec;
    std::filesystem::copy_file(tools.voicePack, m_dev.ProgramFile("voice.dat"), ec);
    if (ec || !m_transcript.Load(tools.voicePack)) {
        m_error = "no demo voice pack at " + tools.voicePack;
        return;
    }
    m_epochs = mknmea::PlanFeed(ReadWholeFile(work + "/drive.nmea"));
    // The receiver on COM1 at 4800 baud, the program's own virtual port on COM3; the radar
    // module on COM4 at 9600 baud.
    WriteText(m_dev.ProgramFile("portconfig.txt"), "comport=1\r\nbaundrate=4800\r\nvirtualport=3\r\n");
    // Without a radar script m_module stays null and no radar configuration is written; Start and
    // Drive then leave the radar out.
    if (!plan.radar.empty()) {
        WriteText(m_dev.ProgramFile("RFConfig.DAT"), "port=4\r\nbaund=9600\r\n");
        m_module = std::make_unique<FakeLine>(m_devDir, 4);
    }
    if (m_capture) {
        m_capture->SetKeepWrites(false);
        m_capture->SetListener([this](size_t device, const uint8_t* data, size_t length) { OnAudio(device, data, length); });
    }
    // The main screen's window: fix notices are counted as the GPS thread posts them.
    m_mainWindow = platform::CreateWindow({u"Dialog", u"Quintar_MainWnd", {0, 0, 1, 1}, 0, true, false, false}, nullptr);
    platform::SetPostObserver(m_mainWindow, [this](uint32_t message, uintptr_t, intptr_t) {
        if (message == UM_GPS_NEWFIX) {
            // The count goes up before the hook runs, so the first fix is number 1, and
            // WaitForFixes may return while the hook for that fix is still at work.
            const int n = ++m_fixPosts;
            if (m_fixHook) m_fixHook(n);
        }
        return true;  // nothing is queued: no loop runs on the rig's thread
    });
}

DriveRig::~DriveRig() {
    // The engine goes first, while the listener and the window it reports to still exist; both
    // callbacks hold this rig's pointer.
    Stop();
    if (m_capture) m_capture->SetListener({});
    if (m_mainWindow) platform::DestroyWindow(m_mainWindow);
}

bool DriveRig::Run(const std::string& program, const std::vector<std::string>& args) {
    const int64_t pid = platform::StartProcess(program, args);
    // A program that cannot be started counts as exit code -1, so both kinds of failure end in the
    // same message.
    const int code = pid < 0 ? -1 : platform::WaitProcess(pid);
    if (code != 0) m_error = program + " " + args.front() + " ended with " + std::to_string(code);
    return code == 0;
}

void DriveRig::OnAudio(size_t device, const uint8_t* data, size_t length) {
    if (device >= m_primed.size()) m_primed.resize(device + 1, false);
    if (!m_primed[device]) {  // the silence written when the output opens
        m_primed[device] = true;
        return;
    }
    uint64_t expected = 0;
    const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The exchange succeeds only while the value is 0, so later writes leave the first time in
    // place until MarkAudio clears it.
    m_firstWriteAfterMark.compare_exchange_strong(expected, now);
    m_transcript.Feed(data, length);
}

// ---- The program ------------------------------------------------------------------------

bool DriveRig::Start(platform::IClock& clock) {
    if (!m_error.empty()) return false;
    WriteCoreSkin(m_dev);
    // The central object keeps using the clock, so the caller's clock must outlive it.
    m_core = std::make_unique<CAppCore>(clock);
    CAppCore& core = *m_core;
    // The main screen's initialisation: virtual ports, the receiver's port, its opening.
    if (core.m_gpsManager.SetupVirtualPorts() != 1) m_error = "the receiver's port was not found";
    else if (core.m_gpsManager.OpenGps(0) != 1) m_error = "the receiver's port did not open";
    // The settings thread: the radar link, then the database.
    else if (!m_radarScript.empty() && core.m_radar.Start() != 1) m_error = "the radar link did not start";
    else if (core.m_pointDb.OpenInstalled() != 1) m_error = "the database did not open";
    // The chain above ends at the first step that fails. The central object stays in place even
    // then, until Stop or the destructor frees it.
    return m_error.empty();
}

void DriveRig::Stop() {
    if (!m_core) return;
    m_core->m_gpsManager.RemoveVirtualPorts();
    m_core.reset();
}

void DriveRig::SendEpoch(size_t i) { m_receiver.Send(m_epochs[i].bytes); }

bool DriveRig::WaitForFixes(int count, int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The count is the total since the rig was made, not the number of new fixes, and it is tested
    // before the deadline.
    while (m_fixPosts.load() < count) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Touches only the two serial lines, not the central object, so Stop may run on another thread
// meanwhile, provided `each` does not use Core(). For the engine to see true intervals, `factor`
// must equal that of its ScaledClock.
void DriveRig::Drive(double factor, const std::function<void(size_t)>& each, size_t from, size_t to,
                     const std::atomic<bool>* stop) {
    to = std::min(to, m_epochs.size());
    std::atomic<bool> radarStop{false};
    std::thread radar;
    if (m_module) {
        std::vector<radarsim::Step> steps;
        std::string error;
        if (radarsim::ParseScript(m_radarScript, steps, error)) {
            radar = std::thread([this, steps = Scaled(std::move(steps), factor), &radarStop] {
                radarsim::Simulator sim(m_module->Pty().Master());
                sim.Run(steps, radarStop);
                sim.Listen(3600 * 1000, radarStop);  // the module stays on the line, answering nothing
            });
        } else {
            // The epochs are still sent after a script error, only without the radar.
            m_error = "radar script: " + error;
        }
    }
    const auto origin = std::chrono::steady_clock::now();
    double at = 0;
    for (size_t i = from; i < to; ++i) {
        if (stop && stop->load()) break;
        // Times add up from one origin, so a slow send does not delay later epochs. With pauses of
        // 1000 ms at factor 10, the third epoch is due 200 ms after the first, which goes out at
        // once.
        if (i > from) at += m_epochs[i].pauseMs / factor;
        std::this_thread::sleep_until(origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double, std::milli>(at)));
        SendEpoch(i);
        if (each) each(i);
    }
    radarStop = true;
    // The thread refers to radarStop on this stack frame, so it must end before the return.
    if (radar.joinable()) radar.join();
}

size_t DriveRig::Queued() {
    platform::RecursiveLock lock(m_core->m_queueLock);
    return m_core->m_arrPrompts.size();
}

bool DriveRig::WaitQuiet(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (Queued() != 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

std::string DriveRig::FinishHearing() {
    if (m_core) {
        // The voice thread has to be over before Drain, so that no prompt is still being written
        // when the last buffer goes out. Nothing is spoken after this, so call it last.
        m_core->m_bStopVoiceThread = 1;
        m_core->m_hVoiceThread.Join();
        m_core->m_voicePack.Player().Drain();
    }
    return Heard();
}

// ---- Checks -------------------------------------------------------------------------------

bool MatchesHeard(const std::string& text, const std::string& pattern) {
    size_t t = 0, p = 0;
    while (p < pattern.size()) {
        if (pattern[p] == '#') {
            if (t >= text.size() || text[t] < '0' || text[t] > '9') return false;
            ++t;
            ++p;
        } else if (pattern[p] == '{') {
            // The pattern must close each brace and put a non-empty word inside, since an empty
            // word would match without moving on. Repetitions are taken greedily: "{di}" on "didi"
            // moves t from 0 to 2 to 4.
            const size_t close = pattern.find('}', p);
            const std::string word = pattern.substr(p + 1, close - p - 1);
            if (text.compare(t, word.size(), word) != 0) return false;
            while (text.compare(t, word.size(), word) == 0) t += word.size();
            p = close + 1;
        } else {
            if (t >= text.size() || text[t] != pattern[p]) return false;
            ++t;
            ++p;
        }
    }
    // Text left over after the pattern ends is a mismatch.
    return t == text.size();
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search goes on behind each match, so "didi" occurs once in "dididi"; `what` must not be
    // empty, or the position would not advance.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

bool WaitFor(const std::function<bool()>& cond, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

size_t HeapInUse() {
#ifdef VKR_RIG_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    // Counts bytes in allocated blocks; large blocks that malloc maps on their own are reported in
    // another field and are not included.
    return mallinfo2().uordblks;
#endif
}

size_t ResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // From a line such as "VmRSS:  5120 kB" the number is read after the six-character tag;
    // strtoul skips the blanks and stops at the unit, giving 5120.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return static_cast<size_t>(std::strtoul(line.c_str() + 6, nullptr, 10));
    return 0;
}

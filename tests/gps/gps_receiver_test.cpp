// The GPS manager reading a receiver on a pseudo-terminal line linked as COM1.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "gps/gps_manager.h"
#include "gps/gps_port.h"
#include "gps/nmea_parser.h"
#include "gps/vport_block.h"
#include "platform/io/ipc.h"
#include "platform/window/window_headless.h"
#include "support/gps_fakes.h"
#include "support/ipc_prefix.h"
#include "support/serial_line.h"
#include "support/temp_device.h"
#include "tools/mknmea/nmea_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// OpenGps's mode: 0 event mode, 1 poll mode.
std::string ModeName(const ::testing::TestParamInfo<int>& info) { return info.param == 0 ? "EventMode" : "PollMode"; }

std::string Epoch(int second) {
    mknmea::NmeaFix f;
    f.utcMs = (1797292800LL + 8 * 3600 + second) * 1000;  // 2026-12-15 08:00 UTC + second
    f.valid = true;
    f.latitude = 22.54;
    f.longitude = 113.93;
    f.speedKmh = 18.52;  // 10 knots
    f.courseDeg = 45;
    f.satellites = 8;
    return mknmea::FormatEpoch(f, false);
}

// The manager with the receiver's line on COM1, on the fake clock (timers included) or on
// the wall clock.
class ReceiverOnCom1 : public ::testing::Test {
protected:
    explicit ReceiverOnCom1(bool fakeTime)
        : ipc({"Quintar_Mapping_Memory", "Quintar_Mapping_GPS"}, {"Quintar VPort Mutex", "Quintar_Mutex_GPS"}),
          display(platform::HeadlessOptions{fakeTime ? &clock : nullptr}) {
        line = std::make_unique<FakeLine>(devDir, 1);
        gps = std::make_unique<CGpsManager>(sink, info, fakeTime ? static_cast<platform::IClock&>(clock)
                                                                  : platform::SystemClock());
        block.Open("Quintar_Mapping_Memory", kVPortBlockSize);
    }
    ~ReceiverOnCom1() override { gps.reset(); }

    uint32_t Counter() { return ReadVPortCounter(block.Data()); }

    TempDevice dev;
    TempDevDir devDir;
    ScopedIpcPrefix ipc;
    platform::FakeClock clock{1000};
    platform::HeadlessDisplay display;
    GPS_INFO info = {};
    RecordingFixSink sink;
    YesAnsweringMessages messages;
    platform::ipc::SharedMemory block;
    std::unique_ptr<FakeLine> line;
    std::unique_ptr<CGpsManager> gps;
};

class GpsReceiverTest : public ReceiverOnCom1 {
protected:
    GpsReceiverTest() : ReceiverOnCom1(true) {}

    // Whether the last block shared is the end of `text`.
    bool SharedTailOf(const std::string& text) {
        uint8_t data[kVPortMaxData];
        size_t n = ReadVPortData(block.Data(), data);
        return n > 0 && n <= text.size() && std::memcmp(text.data() + text.size() - n, data, n) == 0;
    }
    // Sends epochs until `fixes` more fixes arrived (bounded).
    bool SendUntilFixes(size_t fixes, int& second) {
        size_t target = sink.Count() + fixes;
        for (int i = 0; i < 50 && sink.Count() < target; ++i) {
            line->Send(Epoch(second++));
            WaitUntil([&] { return sink.Count() >= target; }, 100);
        }
        return sink.Count() >= target;
    }
};

}  // namespace

TEST_F(GpsReceiverTest, FixesFromTheLineInEventAndPollMode) {
    int second = 0;
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(gps->OpenGps(mode), 1);
        EXPECT_EQ(gps->Port()->m_nReadMode, mode == 0 ? 1 : 0);
        EXPECT_EQ(line->Baud(), 4800u);
        uint32_t counterBefore = Counter();
        ASSERT_TRUE(SendUntilFixes(3, second));
        RecordedFix f = sink.Fixes().back();
        EXPECT_NEAR(f.fix.dSpeed, 18.6, 1e-9);
        EXPECT_NEAR(f.fix.dLatitude, 22.54, 1e-9);
        EXPECT_NEAR(f.fix.dLongitude, 113.93, 1e-9);
        EXPECT_EQ(f.live, 1);
        EXPECT_GE(gps->GetFixCount(), 3);
        EXPECT_GT(Counter(), counterBefore);
        gps->Close();
        EXPECT_EQ(gps->GetFixCount(), 0);
        EXPECT_FALSE(gps->Port()->IsWatching());
        EXPECT_FALSE(gps->Port()->IsOpen());
        GPS_FIX zero{};
        EXPECT_EQ(std::memcmp(&gps->m_fix, &zero, sizeof zero), 0);
    }
    EXPECT_TRUE(messages.All().empty());
}

TEST_F(GpsReceiverTest, SilentReceiverThenReopenInPollMode) {
    int second = 0;
    ASSERT_EQ(gps->OpenGps(0), 1);
    ASSERT_TRUE(SendUntilFixes(1, second));
    // The receiver goes quiet: no fix since the reopen, so the main screen's check closes
    // and opens again in poll mode; the receiver comes back.
    gps->Close();
    ASSERT_EQ(gps->OpenGps(1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(gps->GetFixCount(), 0);
    ASSERT_TRUE(SendUntilFixes(2, second));
    EXPECT_GE(gps->GetFixCount(), 2);
}

TEST_F(GpsReceiverTest, HangUpEndsTheReaderAndANewLineIsTakenOnReopen) {
    int second = 0;
    ASSERT_EQ(gps->OpenGps(0), 1);
    ASSERT_TRUE(SendUntilFixes(1, second));
    line->Pty().CloseKeeper();
    line->HangUp();
    // The watch thread ends by itself, without a flood of handler calls or notices.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(messages.All().empty());

    line.reset();
    line = std::make_unique<FakeLine>(devDir, 1);  // the receiver plugged in again
    gps->Close();
    ASSERT_EQ(gps->OpenGps(1), 1);
    ASSERT_TRUE(SendUntilFixes(1, second));
}

class LineWatchTest : public GpsReceiverTest, public ::testing::WithParamInterface<int> {
protected:
    // The line watch's timer runs on this thread, on the fake clock: `ms` of it, a period
    // at a time.
    void Watch(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += CGpsManager::kLineWatchMs) {
            clock.Advance(CGpsManager::kLineWatchMs);
            platform::PumpMessages();
        }
    }
    // Lets what the line brought be read, so that the clock is moved by the test alone.
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }
    // The line was just opened again: open in the read mode of OpenGps's `mode`, at `baud`,
    // and still so after the watch's next ticks (a reopened line is not taken for the one
    // that failed).
    ::testing::AssertionResult Reopened(int mode, uint32_t baud) {
        for (int tick = 0; tick <= 2; ++tick) {
            if (tick > 0) Watch(CGpsManager::kLineWatchMs);
            if (gps->IsLineDown() || !gps->Port()->IsOpen())
                return ::testing::AssertionFailure() << "the line is closed " << tick << " watch ticks after its reopen";
        }
        if (gps->Port()->m_nReadMode != (mode == 0 ? 1 : 0))
            return ::testing::AssertionFailure() << "read mode word " << gps->Port()->m_nReadMode;
        if (line->Baud() != baud) return ::testing::AssertionFailure() << "the line is at " << line->Baud() << " baud";
        return ::testing::AssertionSuccess();
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, LineWatchTest, ::testing::Values(0, 1), ModeName);

TEST_P(LineWatchTest, ASilentLineIsALostFixOnceForEachSilence) {
    int second = 0;
    ASSERT_EQ(gps->OpenGps(GetParam()), 1);
    ASSERT_TRUE(SendUntilFixes(2, second));
    Settle();

    // Silence: one lost fix, the way a receiver reports it, a little after kSilenceMs.
    const size_t fixes = sink.Count();
    const int published = gps->GetFixCount();
    Watch(CGpsManager::kSilenceMs - CGpsManager::kLineWatchMs);
    EXPECT_EQ(sink.Count(), fixes);
    Watch(CGpsManager::kLineWatchMs);
    ASSERT_EQ(sink.Count(), fixes + 1);
    const RecordedFix lost = sink.Fixes().back();
    EXPECT_EQ(lost.status.wSatsUsed, 0);
    EXPECT_EQ(lost.status.wFixType, 1);
    EXPECT_EQ(lost.fix.dSpeed, 0.0);
    EXPECT_NEAR(lost.fix.dLatitude, 22.54, 1e-9);  // where the car was
    EXPECT_EQ(lost.live, 1);
    EXPECT_EQ(sink.Silences(), 1);
    EXPECT_EQ(gps->GetFixCount(), published);  // no fix came: the start-up retry's count
    Watch(CGpsManager::kSilenceMs * 3);
    EXPECT_EQ(sink.Count(), fixes + 1);  // once for each silence
    EXPECT_TRUE(gps->Port()->IsOpen());  // a quiet line is no failed one

    // The receiver speaks again; a later silence is reported again.
    ASSERT_TRUE(SendUntilFixes(1, second));
    EXPECT_EQ(sink.Fixes().back().status.wSatsUsed, 8);
    Settle();
    Watch(CGpsManager::kSilenceMs);
    EXPECT_EQ(sink.Silences(), 2);
    EXPECT_TRUE(messages.All().empty());
}

TEST_P(LineWatchTest, AHungUpLineIsTriedByItsPathAndReadAgainWhenAReceiverIsBack) {
    const int mode = GetParam();
    int second = 0;
    ASSERT_EQ(gps->OpenGps(mode), 1);
    ASSERT_TRUE(SendUntilFixes(2, second));

    // Unplugged: the line hangs up, is closed, and is tried by its path while none is there.
    line->Pty().CloseKeeper();
    line->HangUp();
    ASSERT_TRUE(WaitUntil([&] { return gps->Port()->HasLineFailed(); }, 2000));
    line.reset();
    Watch(CGpsManager::kLineWatchMs);
    EXPECT_TRUE(gps->IsLineDown());
    EXPECT_FALSE(gps->Port()->IsOpen());
    for (int i = 0; i < 3; ++i) Watch(CGpsManager::kReopenMs);
    EXPECT_TRUE(gps->IsLineDown());
    EXPECT_EQ(sink.Silences(), 1);  // the receiver's going is a lost fix

    // Plugged in again on the same path: opened with the same rate and mode, and read.
    line = std::make_unique<FakeLine>(devDir, 1);
    Watch(CGpsManager::kReopenMs);
    EXPECT_TRUE(Reopened(mode, 4800));
    ASSERT_TRUE(SendUntilFixes(2, second));
    EXPECT_EQ(sink.Fixes().back().status.wSatsUsed, 8);

    // No box at any try; a close ends the watch.
    EXPECT_TRUE(messages.All().empty());
    gps->Close();
    Watch(CGpsManager::kReopenMs);
    EXPECT_FALSE(gps->Port()->IsOpen());
}

TEST_P(LineWatchTest, APathLinkedToAnotherDeviceIsOpenedAgainAndTheNewOneIsRead) {
    const int mode = GetParam();
    int second = 0;
    ASSERT_EQ(gps->OpenGps(mode), 1);
    ASSERT_TRUE(SendUntilFixes(1, second));

    // The path linked to another device while the old one still works: the new one is read.
    std::filesystem::remove(line->Node());
    auto moved = std::make_unique<FakeLine>(devDir, 1);
    std::swap(line, moved);
    Watch(CGpsManager::kReopenMs);
    EXPECT_TRUE(Reopened(mode, 4800));
    ASSERT_TRUE(SendUntilFixes(1, second));
    EXPECT_TRUE(messages.All().empty());
}

// Nothing on the port when the input is opened (a USB receiver that enumerates late, or is
// plugged in after the start): the box tells so at the first open, not again when a later
// open finds it the same, and then the port is tried by its path without a word, at the
// rate and in the mode of that open, until a receiver comes.
TEST_P(LineWatchTest, APortWithNothingThereIsToldOfAtTheOpenAndReadOnceAReceiverComes) {
    const int mode = GetParam();
    const platform::String notThere = u"ErrorCode:2\r\n打不开端口COM1，请关闭软件重新设置端口号！";
    int second = 0;
    line.reset();
    gps->m_nBaudRate = 9600;
    EXPECT_EQ(gps->OpenGps(mode), 0);
    ASSERT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(messages.All()[0].text, notThere);
    EXPECT_TRUE(gps->IsLineDown());
    for (int i = 0; i < 3; ++i) Watch(CGpsManager::kReopenMs);
    EXPECT_TRUE(gps->IsLineDown());
    EXPECT_FALSE(gps->Port()->IsOpen());

    // A closed input is tried no more (the main screen's retry closes before it opens).
    gps->Close();
    EXPECT_FALSE(gps->IsLineDown());
    line = std::make_unique<FakeLine>(devDir, 1);
    Watch(CGpsManager::kReopenMs);
    EXPECT_FALSE(gps->Port()->IsOpen());
    line.reset();

    EXPECT_EQ(gps->OpenGps(mode), 0);
    EXPECT_EQ(messages.All().size(), 1u);
    Watch(CGpsManager::kReopenMs);
    EXPECT_TRUE(gps->IsLineDown());
    line = std::make_unique<FakeLine>(devDir, 1);
    Watch(CGpsManager::kReopenMs);
    EXPECT_TRUE(Reopened(mode, 9600));
    ASSERT_TRUE(SendUntilFixes(2, second));
    EXPECT_EQ(sink.Fixes().back().status.wSatsUsed, 8);
    EXPECT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(sink.Silences(), 0);
}

namespace {

// A receiver's port whose driver refuses the read time-outs while `refusals` lasts.
class ReadModeRefusingPort : public CGpsPort {
public:
    explicit ReadModeRefusingPort(CGpsManager* manager) : CGpsPort(manager) {}
    uint32_t SetReadMode(int mode) override {
        if (refusals > 0) {
            --refusals;
            return SetError(platform::serial_error::kIoDevice);
        }
        return CGpsPort::SetReadMode(mode);
    }
    int refusals = 0;
};

class ManagerWithRefusingPort : public CGpsManager {
public:
    using CGpsManager::CGpsManager;
    ReadModeRefusingPort& UseRefusingPort() {
        m_pPort = std::make_unique<ReadModeRefusingPort>(this);
        return static_cast<ReadModeRefusingPort&>(*m_pPort);
    }
};

}  // namespace

// A port that opens but whose read set-up is refused, at the input's open and at the watch's
// first try: told of once, and closed each time, so that the next try opens it afresh and it is
// read once the set-up takes.
TEST_P(LineWatchTest, APortWhoseReadSetUpIsRefusedAtTheOpenIsClosedAndReadOnceItTakes) {
    const int mode = GetParam();
    int second = 0;
    gps.reset();
    auto manager = std::make_unique<ManagerWithRefusingPort>(sink, info, clock);
    ReadModeRefusingPort& port = manager->UseRefusingPort();
    gps = std::move(manager);
    port.refusals = 2;
    EXPECT_EQ(gps->OpenGps(mode), 0);
    ASSERT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(messages.All()[0].text, u"ErrorCode:1117\r\n设置端口COM1属性失败！");
    EXPECT_TRUE(gps->IsLineDown());
    EXPECT_FALSE(gps->Port()->IsOpen());

    Watch(CGpsManager::kReopenMs);
    EXPECT_EQ(port.refusals, 0);
    EXPECT_TRUE(gps->IsLineDown());
    EXPECT_FALSE(gps->Port()->IsOpen());
    Watch(CGpsManager::kReopenMs);
    EXPECT_TRUE(Reopened(mode, 4800));
    ASSERT_TRUE(SendUntilFixes(2, second));
    EXPECT_EQ(messages.All().size(), 1u);
}

// Nothing on the port at the first open, then a receiver there that refuses its set-up (one
// plugged in while the first box waited): the second failure is told of too, once, at the
// open that meets it; the same again at a later open is not.
TEST_P(LineWatchTest, ADifferentFailureAtALaterOpenIsToldOfOnce) {
    const int mode = GetParam();
    gps.reset();
    auto manager = std::make_unique<ManagerWithRefusingPort>(sink, info, clock);
    ReadModeRefusingPort& port = manager->UseRefusingPort();
    gps = std::move(manager);
    line.reset();
    EXPECT_EQ(gps->OpenGps(0), 0);
    line = std::make_unique<FakeLine>(devDir, 1);
    port.refusals = 2;
    EXPECT_EQ(gps->OpenGps(mode), 0);
    EXPECT_EQ(gps->OpenGps(mode), 0);
    const std::vector<YesAnsweringMessages::Shown> shown = messages.All();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, u"ErrorCode:2\r\n打不开端口COM1，请关闭软件重新设置端口号！");
    EXPECT_EQ(shown[1].text, u"ErrorCode:1117\r\n设置端口COM1属性失败！");
    EXPECT_EQ(port.refusals, 0);
    EXPECT_TRUE(gps->IsLineDown());
}

namespace {

// Another program on the machine that takes Quintar VPort Mutex and keeps it: a child
// process, forked before the test opens the port (no thread runs then), which takes the
// mutex when told to and lets it go when told to, or kHoldLimitMs after it took it.
class SharedBlockPeer {
public:
    static constexpr int kHoldLimitMs = 3000;

    SharedBlockPeer() {
        if (pipe(m_toPeer) != 0 || pipe(m_fromPeer) != 0) return;
        m_pid = fork();
        if (m_pid == 0) Run();
    }
    ~SharedBlockPeer() {
        for (int fd : {m_toPeer[0], m_toPeer[1], m_fromPeer[0], m_fromPeer[1]})
            if (fd >= 0) close(fd);
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    SharedBlockPeer(const SharedBlockPeer&) = delete;
    SharedBlockPeer& operator=(const SharedBlockPeer&) = delete;

    // True once the peer holds the mutex.
    bool Take() { return Ask('t'); }
    // True once the peer has let it go.
    bool LetGo() { return Ask('g'); }

private:
    bool Ask(char what) {
        if (m_pid <= 0 || write(m_toPeer[1], &what, 1) != 1) return false;
        pollfd fd = {m_fromPeer[0], POLLIN, 0};
        char answer = 0;
        return poll(&fd, 1, 5000) == 1 && read(m_fromPeer[0], &answer, 1) == 1 && answer == what;
    }
    [[noreturn]] void Run() {
        close(m_toPeer[1]);
        close(m_fromPeer[0]);
        char what = 0;
        if (read(m_toPeer[0], &what, 1) != 1 || what != 't') _exit(0);
        platform::ipc::NamedMutex mutex;
        if (!mutex.Open("Quintar VPort Mutex") || mutex.Lock() == platform::ipc::NamedMutex::kFailed) _exit(2);
        if (write(m_fromPeer[1], "t", 1) != 1) _exit(2);
        pollfd fd = {m_toPeer[0], POLLIN, 0};
        if (poll(&fd, 1, kHoldLimitMs) == 1 && read(m_toPeer[0], &what, 1) != 1) _exit(2);
        mutex.Unlock();
        if (write(m_fromPeer[1], "g", 1) != 1) _exit(2);
        _exit(0);
    }

    int m_toPeer[2] = {-1, -1}, m_fromPeer[2] = {-1, -1};
    pid_t m_pid = -1;
};

}  // namespace

// A navigation program that hangs while it holds the shared block's mutex keeps neither the
// line watch nor the fixes waiting: the silence is reported at once, and the stream it
// missed is in the block once it lets go.
TEST_P(LineWatchTest, AnotherProgramHoldingTheSharedBlockKeepsNeitherTheWatchNorTheStreamBehind) {
    SharedBlockPeer peer;
    int second = 0;
    ASSERT_EQ(gps->OpenGps(GetParam()), 1);
    ASSERT_TRUE(SendUntilFixes(2, second));
    Settle();

    ASSERT_TRUE(peer.Take()) << "the peer did not take the mutex";
    const uint32_t copies = Counter();
    const std::string last = Epoch(second++);
    const size_t fixes = sink.Count();
    clock.Advance(1000);  // a second after the last epoch, as a receiver sends: due for a copy at once
    line->Send(last);
    Settle();

    Watch(CGpsManager::kSilenceMs - CGpsManager::kLineWatchMs);
    const auto tick = Clock::now();
    Watch(CGpsManager::kLineWatchMs);  // the tick that reports the silence
    const double tickMs = MsSince(tick);
    RecordProperty("silence_tick_ms", static_cast<int>(tickMs));
    EXPECT_LT(tickMs, 100) << "the line watch waited for the other program's mutex";
    EXPECT_EQ(sink.Silences(), 1);
    EXPECT_EQ(sink.Count(), fixes + 2) << "the epoch's fix, then the lost fix";
    EXPECT_EQ(Counter(), copies) << "copied into the block while another program holds it";

    ASSERT_TRUE(peer.LetGo()) << "the peer did not let go";
    EXPECT_TRUE(WaitUntil([&] { return Counter() != copies && SharedTailOf(last); }, 2000))
        << "the block did not catch up with the stream once the peer let go";
}

TEST_F(GpsReceiverTest, ReadErrorNoticeGoesToTheUserInterfaceThreadOncePerRun) {
    CGpsPort& port = *gps->Port();
    port.m_nReadMode = 1;
    port.SetNoticeThread(platform::CurrentThreadQueue());
    ASSERT_EQ(port.Open(u"COM1:", 0, 0, 0), 0u);
    line->Pty().CloseKeeper();
    line->HangUp();
    std::thread gpsThread([&] {
        port.OnCommEvent(1, 0);
        port.OnCommEvent(1, 0);
    });
    gpsThread.join();
    EXPECT_TRUE(messages.All().empty());  // nothing shown on the GPS thread
    platform::PumpMessages();
    std::vector<YesAnsweringMessages::Shown> shown = messages.All();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].thread, std::this_thread::get_id());
    EXPECT_EQ(shown[0].text, platform::Format(u"读取串口数据失败！ Code:%d", static_cast<int>(port.GetLastError())));
    EXPECT_EQ(shown[0].text, u"读取串口数据失败！ Code:1167");
    EXPECT_EQ(shown[0].type, MB_TYPE_OK);
    port.Close();
}

namespace {

struct LogFix {
    std::string time, date;
    double lat, lon, speed, course;
    bool operator==(const LogFix&) const = default;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        size_t end = eol == std::string::npos ? text.size() : eol + 1;
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

}  // namespace

TEST_F(GpsReceiverTest, RealReceiverLogsGiveTheParsersFixes) {
    ASSERT_TRUE(std::filesystem::is_directory(VKR_NMEA_DIR));
    ASSERT_EQ(gps->OpenGps(0), 1);
    // One parser for all logs, reset between them as the manager's is on each reopen (a
    // reset keeps a sentence that is half assembled).
    CNmeaParser parser;
    int logs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VKR_NMEA_DIR)) {
        if (entry.path().extension() != ".log") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++logs;
        std::vector<std::string> lines = Lines(ReadWholeFile(entry.path().string()));

        // The parser fed directly, line by line.
        parser.Reset();
        std::vector<LogFix> expected;
        for (const std::string& l : lines) {
            int before = parser.m_nRmcCount;
            parser.InputData(reinterpret_cast<const uint8_t*>(l.data()), static_cast<int>(l.size()));
            if (parser.m_nRmcCount != before)
                expected.push_back({std::string(parser.m_szRmcTime, strnlen(parser.m_szRmcTime, 6)),
                                    std::string(parser.m_szRmcDate, strnlen(parser.m_szRmcDate, 6)),
                                    parser.m_dRmcLatitude, parser.m_dRmcLongitude, parser.m_dRmcSpeed,
                                    parser.m_dRmcCourse});
        }

        // The same lines through the line, each taken whole by the program before the next
        // is sent, and the shared block's gap apart: the block then holds the line's end.
        const size_t start = sink.Count();
        for (const std::string& l : lines) {
            const uint32_t before = Counter();
            clock.Advance(CGpsManager::kShareGapMs);
            line->Send(l);
            ASSERT_TRUE(WaitUntil([&] { return Counter() != before && SharedTailOf(l); }, 2000));
        }
        WaitUntil([&] { return sink.Count() >= start + expected.size(); }, 3000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<RecordedFix> fixes = sink.Fixes();
        ASSERT_EQ(fixes.size() - start, expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const GPS_FIX& f = fixes[start + i].fix;
            LogFix got{f.szTime, f.szDate, f.dLatitude, f.dLongitude, f.dSpeed, f.dCourse};
            ASSERT_EQ(got, expected[i]) << "fix " << i;
        }
        // Each log starts clean.
        gps->Close();
        ASSERT_EQ(gps->OpenGps(0), 1);
    }
    EXPECT_GE(logs, 10);
}

namespace {

// A receiver that never pauses, on the wall clock: the pacing of the shared block is real
// time here, as it is for the block's readers.
class EndlessLineTest : public ReceiverOnCom1, public ::testing::WithParamInterface<int> {
protected:
    // Faster than a 115200-baud line; what a receiver on a wrong-baud line can bring too.
    static constexpr uint32_t kRate = 20000;

    EndlessLineTest() : ReceiverOnCom1(false) {}

    int LastFixEpoch() { return StreamingReceiver::EpochOf(sink.Fixes().back().fix.dLatitude); }
    // The last epoch in the shared block; -1 when its copy holds no whole RMC.
    int SharedEpoch() {
        platform::ipc::NamedMutex mutex;
        uint8_t data[kVPortMaxData];
        if (!mutex.Open("Quintar VPort Mutex") || mutex.Lock() == platform::ipc::NamedMutex::kFailed) return -1;
        const size_t n = ReadVPortData(block.Data(), data);
        mutex.Unlock();
        return StreamingReceiver::LastEpochIn(std::string_view(reinterpret_cast<const char*>(data), n));
    }
};

}  // namespace

// The reader takes the whole stream as it comes: every fix is current, the shared block
// follows the line with its copies at least 20 ms apart, and closing the port ends the
// watch thread within a second while bytes still arrive.
TEST_P(EndlessLineTest, ReaderKeepsUpAndCloseEndsItWhileBytesFlow) {
    ASSERT_EQ(gps->OpenGps(GetParam()), 1);
    StreamingReceiver receiver(line->Pty(), kRate);
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() > 0; }, 10000)) << "no fix";

    const int epochBytes = static_cast<int>(StreamingReceiver::Epoch(0).size());
    const int epochsPerSecond = static_cast<int>(kRate) / epochBytes;
    const int droppedBefore = receiver.Dropped();
    const int firstSeen = LastFixEpoch();
    const uint32_t countBefore = Counter();
    const auto start = Clock::now();
    int worstFixLag = 0, worstSharedLag = 0, sharedLooks = 0;
    while (MsSince(start) < 4000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int sent = receiver.LastSent();
        worstFixLag = std::max(worstFixLag, sent - LastFixEpoch());
        const int shared = SharedEpoch();
        if (shared < 0) continue;
        ++sharedLooks;
        worstSharedLag = std::max(worstSharedLag, sent - shared);
    }
    const double elapsedMs = MsSince(start);
    const uint32_t copies = Counter() - countBefore;
    const double takenPerSecond = (LastFixEpoch() - firstSeen) * epochBytes * 1000.0 / elapsedMs;
    RecordProperty("bytes_per_second_taken", static_cast<int>(takenPerSecond));

    EXPECT_GE(takenPerSecond, 10000) << "bytes a second taken off the line";
    EXPECT_EQ(receiver.Dropped(), droppedBefore) << "the line overflowed";
    EXPECT_LE(worstFixLag, epochsPerSecond) << "fixes fell behind the line (epochs)";
    EXPECT_GT(sharedLooks, 0);
    EXPECT_LE(worstSharedLag, epochsPerSecond) << "the shared block fell behind the line (epochs)";
    EXPECT_LE(copies, elapsedMs / 20 + 1) << "shared copies closer than 20 ms";
    EXPECT_GE(copies, 10u);

    // Closed while the receiver goes on sending.
    std::atomic<bool> closed{false};
    const auto closeStart = Clock::now();
    std::thread closer([&] {
        gps->Close();
        closed = true;
    });
    const bool inTime = WaitUntil([&] { return closed.load(); }, 1000);
    const double closeMs = MsSince(closeStart);
    receiver.Stop();  // lets a reader that does not stop by itself go
    closer.join();
    RecordProperty("close_ms", static_cast<int>(closeMs));
    EXPECT_TRUE(inTime) << "Close took " << closeMs << " ms while bytes flowed";
    EXPECT_FALSE(gps->Port()->IsWatching());
    EXPECT_FALSE(gps->Port()->IsOpen());
    // The reader stopped before the parser and the fix count were reset: nothing of what
    // the line brought meanwhile is left for the next open.
    EXPECT_EQ(gps->Parser()->m_nGgaCount, 0);
    EXPECT_EQ(gps->Parser()->m_nRmcCount, 0);
    EXPECT_EQ(gps->GetFixCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, EndlessLineTest, ::testing::Values(0, 1), ModeName);

namespace {

class HourFromTheLineTest : public ReceiverOnCom1 {
protected:
    HourFromTheLineTest() : ReceiverOnCom1(false) {}
};

}  // namespace

// With the line open the port cannot be probed: the hour is that of the next GGA the line
// brings (UTC+8), none from a GGA without satellites in use, and none without an open line.
TEST_F(HourFromTheLineTest, TheNextGgaWithSatellitesGivesTheLocalHour) {
    int hour = -1;
    EXPECT_FALSE(gps->IsLineOpen());
    EXPECT_EQ(gps->ReadGpsHour(hour), 0);
    for (const int satellites : {8, 0}) {
        SCOPED_TRACE(satellites);
        // A line of its own, so that no epoch of the case before is still on its way.
        gps->Close();
        line.reset();
        line = std::make_unique<FakeLine>(devDir, 1);
        ASSERT_EQ(gps->OpenGps(0), 1);
        ASSERT_TRUE(gps->IsLineOpen());
        std::atomic<bool> stop{false};
        std::thread receiver([&] {
            for (int second = 0; !stop; ++second) {
                mknmea::NmeaFix f;
                f.utcMs = (1797292800LL + 19 * 3600 + second) * 1000;  // 19:00 UTC, 03:00 at UTC+8
                f.valid = satellites != 0;
                f.latitude = 22.54;
                f.longitude = 113.93;
                f.satellites = satellites;
                line->Send(mknmea::FormatEpoch(f, false));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
        EXPECT_EQ(gps->ReadGpsHour(hour), satellites != 0 ? 1 : 0);
        stop = true;
        receiver.join();
        if (satellites != 0) {
            EXPECT_EQ(hour, 3);
        }
    }
}

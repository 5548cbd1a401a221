// The program as a process with a receiver that never pauses: build/app/main/vkr on the demo
// folder under a private Xvfb, its dev/COM1 a pseudo-terminal fed epoch after epoch at a
// rate above a 115200-baud line's, the program's stream read back from its shared block as
// the virtual ports' driver reads it.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "gps/vport_block.h"
#include "platform/io/ipc.h"
#include "support/ipc_prefix.h"
#include "support/program_xvfb.h"
#include "support/serial_line.h"

using namespace program_xvfb;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kRate = 20000;  // bytes a second

double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The last epoch in the program's Quintar_Mapping_Memory; -1 when its copy holds no whole RMC.
int SharedEpoch(platform::ipc::SharedMemory& block, platform::ipc::NamedMutex& mutex) {
    if (!block.IsOpen() && !block.Open("Quintar_Mapping_Memory", kVPortBlockSize)) return -1;
    if (!mutex.IsOpen() && !mutex.Open("Quintar VPort Mutex")) return -1;
    uint8_t data[kVPortMaxData];
    if (mutex.Lock() == platform::ipc::NamedMutex::kFailed) return -1;
    const size_t n = ReadVPortData(block.Data(), data);
    mutex.Unlock();
    return StreamingReceiver::LastEpochIn(std::string_view(reinterpret_cast<const char*>(data), n));
}

}  // namespace

// The program takes the stream as fast as it comes, at least 10 kB a second, with what it
// has read never more than a second of the stream behind the line; and a shut-down's
// SIGTERM ends it while the receiver goes on sending, within the 15 seconds run-demo gives
// it (about a second on an idle machine, a prompt being spoken finished first; a sanitized
// build's leak check at the exit adds seconds on a loaded one).
TEST(ProgramReceiver, AReceiverThatNeverPausesIsKeptUpWithAndSigtermEndsTheProgram) {
    if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    XServer x;
    ASSERT_TRUE(x.Ok()) << x.Error();
    ProgramFolder folder;
    ASSERT_TRUE(folder.Ok()) << folder.Error();
    ScopedIpcPrefix ipc({"Quintar_Mapping_Memory", "Quintar_Mapping_GPS"}, {"Quintar VPort Mutex", "Quintar_Mutex_GPS"});
    FakeLine line(folder.Port());
    StreamingReceiver receiver(line.Pty(), kRate);

    Program::Options options;
    options.home = folder.Path();
    options.display = x.Name();
    options.env = {"VKR_IPC_PREFIX=" + ipc.Prefix()};
    Program vkr(options);
    ASSERT_TRUE(vkr.Started());
    ASSERT_TRUE(WaitUntil([&] { return x.FindWindow("Quintar_MainWnd", vkr.Pid()) != 0 || !vkr.Running(); }, 120s))
        << x.DescribeWindows();
    ASSERT_TRUE(vkr.Running());
    platform::ipc::SharedMemory block;
    platform::ipc::NamedMutex mutex;
    ASSERT_TRUE(WaitUntil([&] { return SharedEpoch(block, mutex) >= 0; }, 60s)) << "nothing read from the line";

    // Five seconds of the stream.
    const int epochBytes = static_cast<int>(StreamingReceiver::Epoch(0).size());
    const int epochsPerSecond = static_cast<int>(kRate) / epochBytes;
    const int droppedBefore = receiver.Dropped();
    int firstSeen = -1, lastSeen = -1, worstLag = 0;
    const auto start = std::chrono::steady_clock::now();
    while (SecondsSince(start) < 5) {
        std::this_thread::sleep_for(50ms);
        const int sent = receiver.LastSent();
        const int seen = SharedEpoch(block, mutex);
        if (seen < 0) continue;
        if (firstSeen < 0) firstSeen = seen;
        lastSeen = std::max(lastSeen, seen);
        worstLag = std::max(worstLag, sent - seen);
    }
    const double takenPerSecond = (lastSeen - firstSeen) * epochBytes / SecondsSince(start);
    RecordProperty("bytes_per_second_taken", static_cast<int>(takenPerSecond));
    EXPECT_GE(takenPerSecond, 10000) << "bytes a second taken off the line";
    EXPECT_LE(worstLag, epochsPerSecond) << "the program fell behind the line (epochs)";
    EXPECT_EQ(receiver.Dropped(), droppedBefore) << "the line overflowed";

    // The shut-down, with bytes still arriving.
    ASSERT_TRUE(vkr.Signal(SIGTERM));
    const auto signalled = std::chrono::steady_clock::now();
    const int status = vkr.Wait(15s);
    RecordProperty("sigterm_to_end_ms", static_cast<int>(SecondsSince(signalled) * 1000));
    EXPECT_EQ(status, 0) << "still running 15 s after SIGTERM while the receiver sends";
    receiver.Stop();
    if (status == -1) vkr.Wait(60s);
    EXPECT_EQ(vkr.SanitizerReports(), "");
    EXPECT_EQ(vkr.LeftoverProcesses(), std::vector<int64_t>{});
}

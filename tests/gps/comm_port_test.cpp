/*
 * Checks the serial port class and its listening subclass against a fake line that answers to the
 * name COM1. The port tests call the port directly on one thread and open it with a last argument
 * of 0. The listener tests pass 1 instead, which starts a watch thread that calls a counting
 * handler, and they judge the thread by its counters. The read mode word is set before such an
 * open, with 0 for polling and 1 for waiting on events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gps/comm_listener.h"
#include "gps/comm_port.h"
#include "support/serial_line.h"

using namespace platform::serial_error;

namespace {

// Whole milliseconds, rounded down: 19.9 ms gives 19, so a check for less than 20 passes right up
// to 20 ms.
uint32_t MsSince(std::chrono::steady_clock::time_point t) {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

// Counts handler calls and reads what came.
class CountingListener : public CCommListener {
public:
    // The watch thread calls the override below, which writes this class's counters, so it has to
    // be stopped before they are destroyed. A close in the base destructor would come too late for
    // that.
    ~CountingListener() override { Close(); }
    void OnCommEvent(uint32_t events, uint32_t errors) override {
        ++calls;
        lastEvents = events;
        lastErrors = errors;
        char buf[256];
        uint32_t n = 0;
        ReadData(buf, sizeof buf, &n, nullptr, kCommInfinite);
        // Adds up over calls, because one sentence may arrive split over several events.
        bytes += n;
    }
    std::atomic<int> calls{0};
    std::atomic<uint32_t> lastEvents{0};
    // Starts at a value no test expects, so a later 0 proves that the handler ran and stored it.
    std::atomic<uint32_t> lastErrors{99};
    std::atomic<uint32_t> bytes{0};
};

// Tests the condition before the time, so one that already holds returns without sleeping. `ms`
// must not be negative: the cast would turn it into a huge limit.
bool WaitFor(const std::function<bool()>& cond, int ms) {
    auto t = std::chrono::steady_clock::now();
    while (!cond()) {
        if (MsSince(t) > static_cast<uint32_t>(ms)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

TEST(CommPort, ClosedPortAnswersNotOpen) {
    CCommPort port;
    char buf[4];
    // Not zero at the start, so the 0 expected at the end must have been stored by a refused read
    // or write.
    uint32_t n = 7;
    struct Op {
        const char* name;
        std::function<uint32_t()> call;
    } ops[] = {
        {"SetLineFormat", [&] { return port.SetLineFormat(4800, 8, 0, 0); }},
        {"SetEventCharacter", [&] { return port.SetEventCharacter('\n', 1); }},
        {"SetEventMask", [&] { return port.SetEventMask(1); }},
        {"WaitForEvent", [&] { return port.WaitForEvent(nullptr, kCommInfinite); }},
        {"SetFlowControl", [&] { return port.SetFlowControl(0); }},
        {"SetReadMode", [&] { return port.SetReadMode(0); }},
        {"WriteText", [&] { return port.WriteText("x", &n, nullptr, kCommInfinite); }},
        {"WriteData", [&] { return port.WriteData("x", 1, &n, nullptr, kCommInfinite); }},
        {"ReadData", [&] { return port.ReadData(buf, 4, &n, nullptr, kCommInfinite); }},
        {"Purge", [&] { return port.Purge(); }},
    };
    for (const Op& op : ops) {
        EXPECT_EQ(op.call(), kInvalidHandle) << op.name;
        EXPECT_EQ(port.GetLastError(), kInvalidHandle) << op.name;
    }
    EXPECT_EQ(n, 0u);
    // These getters answer -1 because 0 is a real setting for some of them, such as parity, stop
    // bits and flow control.
    for (int v : {port.GetBaudRate(), port.GetByteSize(), port.GetParity(), port.GetStopBits(), port.GetFlowControl()})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(port.GetEventMask(), 0u);
    EXPECT_EQ(port.GetEventCharacter(), 0);
    EXPECT_EQ(port.Close(), 0u);
}

TEST(CommPort, OpenConfigureReadAndWrite) {
    // Declared in this order so that the port is destroyed first, then its line, then the
    // directory holding the line's node.
    TempDevDir dir;
    FakeLine line(dir, 1);
    CCommPort port;
    ASSERT_EQ(port.Open(u"COM1:", 1024, 1024, 0), 0u);
    EXPECT_EQ(port.GetEventMask(), 0xC1u);
    EXPECT_EQ(port.Open(u"COM1:", 0, 0, 0), kAlreadyOpen);  // leaves the open device alone

    ASSERT_EQ(port.SetLineFormat(9600, 8, 0, 0), 0u);
    EXPECT_EQ(port.GetBaudRate(), 9600);
    EXPECT_EQ(port.GetByteSize(), 8);
    EXPECT_EQ(port.GetParity(), 0);
    EXPECT_EQ(port.GetStopBits(), 0);
    EXPECT_EQ(line.Baud(), 9600u);
    EXPECT_EQ(port.SetLineFormat(0, 8, 0, 0), kInvalidParameter);
    EXPECT_EQ(line.Baud(), 9600u);

    ASSERT_EQ(port.SetEventCharacter('\n', 1), 0u);
    EXPECT_EQ(port.GetEventCharacter(), '\n');
    // The event character adds its own bit to the mask set by the open: 0xC1 | 0x02 = 0xC3.
    EXPECT_EQ(port.GetEventMask(), 0xC3u);

    uint32_t n = 0;
    ASSERT_EQ(port.WriteText("$PING\r\n", &n, nullptr, kCommInfinite), 0u);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(line.Receive(500, 7), "$PING\r\n");

    line.Send("$GPRMC");
    char buf[16] = {};
    // Reads on a fresh port return at once, even with nothing there, so the read is repeated until
    // the bytes have crossed the line.
    ASSERT_TRUE(WaitFor([&] {
        port.ReadData(buf, sizeof buf, &n, nullptr, kCommInfinite);
        return n > 0;
    }, 1000));
    EXPECT_EQ(std::string(buf, n), "$GPRMC");

    // The guard refuses finite time-outs and overlapped I/O without touching the device.
    EXPECT_NE(port.WriteData("X", 1, &n, nullptr, 100), 0u);
    EXPECT_EQ(line.Receive(50), "");
    EXPECT_NE(port.WaitForEvent(nullptr, 10), 0u);

    EXPECT_EQ(CCommPort::ProbePort(u"COM1:"), 2);  // held by `port`
    // No line was made for COM7, hence 1. COM1 goes from 2 to 0 once the port is closed below.
    EXPECT_EQ(CCommPort::ProbePort(u"COM7:"), 1);
    port.Close();
    EXPECT_EQ(CCommPort::ProbePort(u"COM1:"), 0);
    EXPECT_EQ(port.IsCtsOn(), 0);
}

TEST(CommPort, FlowControlKinds) {
    TempDevDir dir;
    FakeLine line(dir, 1);
    CCommPort port;
    ASSERT_EQ(port.Open(u"COM1:", 0, 0, 0), 0u);
    for (int kind : {1, 2, 0}) {
        ASSERT_EQ(port.SetFlowControl(kind), 0u) << kind;
        EXPECT_EQ(port.GetFlowControl(), kind);
    }
    // Set to 2 first, so that a refused kind which reset the setting to 0 would be noticed.
    ASSERT_EQ(port.SetFlowControl(2), 0u);
    EXPECT_EQ(port.SetFlowControl(3), kInvalidArg);
    EXPECT_EQ(port.GetFlowControl(), 2);
}

TEST(CommPort, ReadModes) {
    TempDevDir dir;
    FakeLine line(dir, 1);
    CCommPort port;
    ASSERT_EQ(port.Open(u"COM1:", 0, 0, 0), 0u);
    char buf[16];
    uint32_t n = 0;
    auto t = std::chrono::steady_clock::now();
    ASSERT_EQ(port.ReadData(buf, 10, &n, nullptr, kCommInfinite), 0u);  // a fresh port returns at once
    EXPECT_LT(MsSince(t), 20u);
    ASSERT_EQ(port.SetReadMode(7), 0u);  // 5, 5, 5 ms: 55 ms for 10 bytes that never come
    t = std::chrono::steady_clock::now();
    ASSERT_EQ(port.ReadData(buf, 10, &n, nullptr, kCommInfinite), 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_GE(MsSince(t), 50u);
    ASSERT_EQ(port.SetReadMode(0), 0u);
    t = std::chrono::steady_clock::now();
    ASSERT_EQ(port.ReadData(buf, 10, &n, nullptr, kCommInfinite), 0u);
    EXPECT_LT(MsSince(t), 20u);
}

TEST(CommPort, TakeEventsKeepsOnlyMaskedBitsAndClears) {
    TempDevDir dir;
    FakeLine line(dir, 1);
    CCommPort port;
    ASSERT_EQ(port.Open(u"COM1:", 0, 0, 0), 0u);
    port.m_nReadMode = 0;
    ASSERT_EQ(port.WaitForEvent(nullptr, kCommInfinite), 0u);  // poll mode: 0x01
    // The mask in force when the events are taken decides, not the one during the wait: 0x01 &
    // 0xC0 is 0, while the second round widens the mask after its wait and gets 0x01 & 0xC1 =
    // 0x01.
    ASSERT_EQ(port.SetEventMask(0xC0), 0u);
    EXPECT_EQ(port.TakeEvents(), 0u);
    ASSERT_EQ(port.WaitForEvent(nullptr, kCommInfinite), 0u);
    ASSERT_EQ(port.SetEventMask(0xC1), 0u);
    EXPECT_EQ(port.TakeEvents(), 0x01u);
    EXPECT_EQ(port.TakeEvents(), 0u);
}

TEST(CommListener, PollModeCallsEveryFiftyMilliseconds) {
    TempDevDir dir;
    FakeLine line(dir, 1);
    CountingListener port;
    port.m_nReadMode = 0;
    ASSERT_EQ(port.Open(u"COM1:", 0, 0, 1), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // 500 ms at one call each 50 ms is about 10; the bounds leave room for scheduling. The count
    // is copied once because the thread goes on counting.
    int calls = port.calls;
    EXPECT_GE(calls, 7);
    EXPECT_LE(calls, 12);
    EXPECT_EQ(port.lastEvents, 0x01u);
    EXPECT_EQ(port.lastErrors, 0u);
    auto t = std::chrono::steady_clock::now();
    port.Close();
    EXPECT_LT(MsSince(t), 200u);
}

TEST(CommListener, EventModeWaitsForDataAndStopsAtOnce) {
    TempDevDir dir;
    FakeLine line(dir, 1);
    CountingListener port;
    port.m_nReadMode = 1;
    ASSERT_EQ(port.Open(u"COM1:", 0, 0, 1), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(port.calls, 0);  // nothing arrived
    line.Send("$GPGGA,1*00\r\n");
    // The sentence is 11 characters plus CR and LF, 13 bytes. The handler adds to this counter
    // last, so the event word is already stored when the wait ends.
    ASSERT_TRUE(WaitFor([&] { return port.bytes == 13u; }, 1000));
    EXPECT_EQ(port.lastEvents, 0x01u);

    auto t = std::chrono::steady_clock::now();
    port.Close();
    EXPECT_LT(MsSince(t), 200u);
    EXPECT_FALSE(port.IsWatching());
    int calls = port.calls;
    line.Send("more");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(port.calls, calls);  // no handler after Close
}

TEST(CommListener, HangUpEndsTheWatchThread) {
    TempDevDir dir;
    FakeLine line(dir, 1);
    CountingListener port;
    port.m_nReadMode = 1;
    ASSERT_EQ(port.Open(u"COM1:", 0, 0, 1), 0u);
    line.Pty().CloseKeeper();
    line.HangUp();
    // The wait reports the hang-up and the thread ends by itself, without a handler flood.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A thread that kept looping on the dead line would count far more than this in 200 ms.
    EXPECT_LE(port.calls, 2);
    EXPECT_EQ(port.Close(), 0u);
}

/*
 * Exercises SerialDevice from the outside: name mapping, raw transfer, line settings, read
 * timeouts, exclusive opening, event waits and errno translation. Where a working line is needed,
 * a test first makes a TempDevDir, then a FakeLine with a port number in it, then opens the device
 * by the matching COM name. That order matters, because the device folder is the temporary one and
 * the node must exist before Open. Bytes and settings are then checked from both ends, the
 * FakeLine playing the remote side. Several checks depend on real time, so their bounds leave room
 * for scheduling delays.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <tuple>

#include "platform/io/serial.h"
#include "support/serial_line.h"

using namespace platform;
using namespace platform::serial_error;

namespace {

// Fractions are cut off, so 49.9 ms counts as 49 and fails a check for at least 50.
uint32_t MsSince(std::chrono::steady_clock::time_point t) {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

// Reads what arrives within `ms` with the at-once mode.
std::string ReadFor(SerialDevice& dev, int ms) {
    std::string out;
    auto start = std::chrono::steady_clock::now();
    // The time is checked only between reads, so this needs a device whose reads return at once; a
    // blocking Read would hold the loop past `ms`. A failed read ends the loop and keeps what came
    // before it.
    while (MsSince(start) < static_cast<uint32_t>(ms)) {
        char buf[256];
        size_t got = 0;
        if (dev.Read(buf, sizeof buf, got) != kSuccess) break;
        out.append(buf, got);
        // Only an empty read pauses, so a burst longer than the buffer is drained without delay.
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return out;
}

}  // namespace

TEST(SerialNames, ComNamesMapToTheDeviceFolder) {
    TempDevDir dir;
    EXPECT_EQ(SerialDeviceFolder(), dir.Path());
    struct Case {
        std::u16string name;
        // Empty when the name must be refused. Case and the final colon don't matter, but nothing
        // may follow the colon: COM3 maps to node 3, COM1:x to nothing.
        std::string path;
    } cases[] = {
        {u"COM1:", dir.Node(1)}, {u"com12:", dir.Node(12)}, {u"COM3", dir.Node(3)},
        {u"COM-1:", ""},         {u"COMX:", ""},            {u"COM:", ""},
        {u"LPT1:", ""},          {u"COM1:x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SerialDevicePath(c.name), c.path) << Utf16ToUtf8(c.name);

    SerialDevice dev;
    // COM4 has a valid path but no node, COM-1 has no path at all; both give the same error.
    EXPECT_EQ(dev.Open(u"COM4:"), kFileNotFound);
    EXPECT_EQ(dev.Open(u"COM-1:"), kFileNotFound);
    // The temporary stream closes at the end of this statement, so the file exists before Open
    // finds that it is no terminal.
    std::ofstream(dir.Path() + "/COM5") << "not a device";
    EXPECT_EQ(dev.Open(u"COM5:"), kInvalidFunction);
    EXPECT_FALSE(dev.IsOpen());
}

TEST(SerialDevice, RawTransportInBothDirections) {
    TempDevDir dir;
    FakeLine line(dir, 1);
    SerialDevice dev;
    ASSERT_EQ(dev.Open(u"COM1:"), kSuccess);

    // A fresh line would echo and turn CR into LF; the device must see the bytes as sent.
    const std::string in("\x24\x0D\x0A\x00\xFF\x2A", 6);
    line.Send(in);
    EXPECT_EQ(ReadFor(dev, 150), in);
    EXPECT_EQ(line.Receive(50), "");  // nothing echoed back to the sender

    // The length is given because the text holds a zero byte, which would otherwise end it after
    // four characters.
    const std::string out("A\nB\r\x00\x7F", 6);
    size_t written = 0;
    ASSERT_EQ(dev.Write(out.data(), out.size(), written), kSuccess);
    EXPECT_EQ(written, out.size());
    EXPECT_EQ(line.Receive(500, out.size()), out);
}

TEST(SerialDevice, StateRefusesUnsupportedRatesWithoutTouchingTheLine) {
    TempDevDir dir;
    FakeLine line(dir, 1);
    SerialDevice dev;
    ASSERT_EQ(dev.Open(u"COM1:"), kSuccess);
    SerialState s;
    ASSERT_EQ(dev.GetState(s), kSuccess);
    for (uint32_t rate : {4800u, 9600u, 38400u, 57600u}) {
        s.baudRate = rate;
        ASSERT_EQ(dev.SetState(s), kSuccess) << rate;
        SerialState back;
        ASSERT_EQ(dev.GetState(back), kSuccess);
        EXPECT_EQ(back.baudRate, rate);
        EXPECT_EQ(line.Baud(), rate);  // the other end sees it too
    }
    // 0 must never become a hang-up, and an unknown rate must not be rounded.
    for (uint32_t rate : {0u, 12345u}) {
        s.baudRate = rate;
        EXPECT_EQ(dev.SetState(s), kInvalidParameter) << rate;
        // 57600 is the last rate the loop above set, so a refused state has left the line as it
        // was.
        EXPECT_EQ(line.Baud(), 57600u);
    }
    // (A pseudo-terminal keeps eight data bits without parity whatever is asked; the stop
    // bits it keeps.)
    s.baudRate = 9600;
    s.stopBits = 2;
    ASSERT_EQ(dev.SetState(s), kSuccess);
    SerialState back;
    ASSERT_EQ(dev.GetState(back), kSuccess);
    EXPECT_EQ(back.stopBits, 2);
    // Only the first row names std::tuple; the others take their type from it. A stopBits of 1 is
    // refused though 2 was accepted above, so the field is a code, not a count.
    for (auto [size, parity, stop] : {std::tuple{8, 0, 1}, {9, 0, 0}, {4, 0, 0}, {8, 5, 0}, {8, 0, 3}}) {
        s.byteSize = static_cast<uint8_t>(size);
        s.parity = static_cast<uint8_t>(parity);
        s.stopBits = static_cast<uint8_t>(stop);
        EXPECT_EQ(dev.SetState(s), kInvalidParameter) << size << parity << stop;
    }
    EXPECT_EQ(line.Baud(), 9600u);
}

TEST(SerialDevice, ReadTimeoutModes) {
    TempDevDir dir;
    FakeLine line(dir, 1);
    SerialDevice dev;
    ASSERT_EQ(dev.Open(u"COM1:"), kSuccess);
    char buf[64];
    size_t got = 0;

    // Fresh port: at once with what is there.
    auto t = std::chrono::steady_clock::now();
    ASSERT_EQ(dev.Read(buf, 10, got), kSuccess);
    EXPECT_EQ(got, 0u);
    EXPECT_LT(MsSince(t), 20u);

    // Blocking until the count: three pieces.
    SerialTimeouts blocking{0, 0, 0, 0, 0};
    // With all five values zero no time limit applies, so Read returns only once all 3 + 4 + 3 =
    // 10 bytes are in.
    ASSERT_EQ(dev.SetTimeouts(blocking), kSuccess);
    std::thread sender([&] {
        for (const char* piece : {"abc", "defg", "hij"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            line.Send(piece);
        }
    });
    t = std::chrono::steady_clock::now();
    ASSERT_EQ(dev.Read(buf, 10, got), kSuccess);
    sender.join();
    EXPECT_EQ(std::string(buf, got), "abcdefghij");
    // The last piece leaves at least 90 ms after the sender starts; the clock may start a little
    // later than that, hence the lower bound.
    EXPECT_GE(MsSince(t), 60u);

    // Total limit: 5 + 5 x 10 ms with nothing coming.
    ASSERT_EQ(dev.SetTimeouts({5, 5, 5, 0, 0}), kSuccess);
    t = std::chrono::steady_clock::now();
    ASSERT_EQ(dev.Read(buf, 10, got), kSuccess);
    EXPECT_EQ(got, 0u);
    uint32_t took = MsSince(t);
    // The limit comes to 55 ms. The 5 ms interval doesn't cut this short, as it doesn't count
    // before a first byte has arrived.
    EXPECT_GE(took, 50u);
    EXPECT_LT(took, 500u);

    // The interval rule ends a read after the first bytes.
    ASSERT_EQ(dev.SetTimeouts({20, 0, 2000, 0, 0}), kSuccess);
    line.Send("xyz");
    t = std::chrono::steady_clock::now();
    ASSERT_EQ(dev.Read(buf, 50, got), kSuccess);
    EXPECT_EQ(std::string(buf, got), "xyz");
    // The total limit alone would hold the read for 2000 ms, so ending within 1000 shows that the
    // 20 ms interval did it.
    EXPECT_LT(MsSince(t), 1000u);
}

TEST(SerialDevice, OneOpenerAtATime) {
    TempDevDir dir;
    FakeLine line(dir, 2);
    SerialDevice first, second;
    ASSERT_EQ(first.Open(u"COM2:"), kSuccess);
    // The same object opening twice gets a different error from a second object that finds the
    // port taken.
    EXPECT_EQ(first.Open(u"COM2:"), kAlreadyOpen);
    EXPECT_EQ(second.Open(u"COM2:"), kAccessDenied);  // also for root
    first.Close();
    EXPECT_EQ(second.Open(u"COM2:"), kSuccess);
}

TEST(SerialDevice, WaitEventWakesForDataForAWakeAndForAHangUp) {
    TempDevDir dir;
    FakeLine line(dir, 1);
    SerialDevice dev;
    ASSERT_EQ(dev.Open(u"COM1:"), kSuccess);
    uint32_t events = 0;
    ASSERT_EQ(dev.SetEventMask(kEventRxChar), kSuccess);
    ASSERT_EQ(dev.WaitEvent(events), kSuccess);  // the wake of the mask set itself
    // Zero events with kSuccess means a wake, not data. This wait also uses up the pending wake,
    // which would otherwise end the next wait before the waker runs.
    EXPECT_EQ(events, 0u);

    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        dev.SetEventMask(kEventRxChar);
    });
    auto t = std::chrono::steady_clock::now();
    ASSERT_EQ(dev.WaitEvent(events), kSuccess);
    waker.join();
    EXPECT_EQ(events, 0u);
    EXPECT_LT(MsSince(t), 1000u);

    line.Send("$");
    ASSERT_EQ(dev.WaitEvent(events), kSuccess);
    EXPECT_EQ(events, kEventRxChar);
    char c;
    size_t got;
    // Takes the byte out, so the next wait has no data to report and its zero events can only come
    // from the wake.
    dev.Read(&c, 1, got);

    // A wake sent while nobody waits is kept for the next wait.
    dev.Wake();
    ASSERT_EQ(dev.WaitEvent(events), kSuccess);
    EXPECT_EQ(events, 0u);

    // A cancel gets every wait out, a blocking read included, until resumed.
    ASSERT_EQ(dev.SetTimeouts({0, 0, 0, 0, 0}), kSuccess);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        dev.CancelWaits();
    });
    char buf[8];
    ASSERT_EQ(dev.Read(buf, sizeof buf, got), kSuccess);
    canceller.join();
    // A cancelled read succeeds with no bytes, so a caller can't tell it from a timeout by the
    // result alone.
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(dev.WaitWake(1000));
    dev.ResumeWaits();
    // Nothing of the cancel may stay pending after the resume, so this wait has to run out.
    EXPECT_FALSE(dev.WaitWake(20));

    line.Pty().CloseKeeper();
    line.HangUp();
    // A hang-up shows in the return code, not as an event bit.
    EXPECT_EQ(dev.WaitEvent(events), kDeviceNotConnected);
}

TEST(SerialDevice, ErrnoMapping) {
    struct Case {
        int e;
        uint32_t code;
    } cases[] = {{ENOENT, 2}, {ENXIO, 2}, {EACCES, 5}, {EBUSY, 5}, {EWOULDBLOCK, 5},
                 {EINVAL, 87}, {ENOTTY, 1}, {EIO, 1117}, {ENOSPC, kSystemBase | ENOSPC}};
    // Several errno values share one code, so the mapping can't be reversed. ENOSPC shows the form
    // that keeps the errno itself, combined with kSystemBase.
    for (const Case& c : cases) EXPECT_EQ(SerialErrorFromErrno(c.e), c.code) << c.e;
}

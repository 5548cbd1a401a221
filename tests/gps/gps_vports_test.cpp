// Virtual COM ports and the search for the receiver's port and rate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "gps/gps_manager.h"
#include "gps/gps_port_probe.h"
#include "gps/virtual_com_port.h"
#include "gps/vport_block.h"
#include "platform/io/ipc.h"
#include "platform/base/registry.h"
#include "platform/io/serial.h"
#include "support/gps_fakes.h"
#include "support/ipc_prefix.h"
#include "support/serial_line.h"
#include "support/temp_device.h"
#include "tools/mknmea/nmea_writer.h"

namespace {

// A GGA sentence for 16:30:00 UTC with fix quality 1 and 5 satellites. The fake receiver sends it
// by default, and the own-port scan test feeds it to the manager.
const std::string kGga = mknmea::NmeaSentence("GPGGA,163000.00,2232.4000,N,11355.8000,E,1,05,0.9,50.0,M,0.0,M,,");

// Reads from a serial device until `want` bytes or `ms` pass.
std::string ReadFrom(platform::SerialDevice& dev, size_t want, int ms) {
    // Whole chunks are appended, so the result can be longer than `want`. Tests that compare for
    // equality therefore also notice surplus bytes that arrive in the same read. On a timeout or a
    // read error the bytes gathered so far come back, possibly none.
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < want && std::chrono::steady_clock::now() < end) {
        char buf[4096];
        size_t n = 0;
        if (dev.Read(buf, sizeof buf, n) != 0) break;
        out.append(buf, n);
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return out;
}

// Gives "-" when the key can't be opened, so a missing driver entry can be compared like any other
// name.
platform::String ActiveName(int key) {
    platform::RegistryKey k;
    platform::String name;
    if (!k.Open(platform::RegistryHive::LocalMachine, platform::Format(u"Drivers\\Active\\%d", key))) return u"-";
    k.QueryString(u"Name", name);
    return name;
}

// A receiver that sends "$GP" sentences only while the line is set to its rate, and
// noise (zeros and bytes above 0x7F) otherwise, as a real one looks at a wrong rate.
class FakeReceiver {
public:
    // The line is held by reference and used from the thread until the destructor joins it, so a
    // test must declare the FakeLine before the receiver.
    FakeReceiver(FakeLine& line, uint32_t rate, bool talks = true, std::string sentence = kGga)
        : m_line(line), m_rate(rate), m_talks(talks), m_sentence(std::move(sentence)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~FakeReceiver() {
        // The flag has to be set before the join, or Run would never leave its loop. Without the
        // join, destroying the running std::thread would end the program.
        m_stop = true;
        m_thread.join();
    }

private:
    void Run() {
        // The explicit length is needed because the data starts with a zero byte; built from the
        // bare literal, the string would be empty.
        const std::string noise("\x00\xF3\x81\x00\xFE\x9C\x00\xC7\x80\xFF", 10);
        while (!m_stop) {
            // The line's rate is looked up on every pass, so a change by the probe shows in what
            // is sent about 10 ms later. The two zero bytes in front of the sentence mean that
            // "$GP" is not the first thing a reader sees.
            std::string out = m_talks && m_line.Baud() == m_rate ? std::string("\x00\x00", 2) + m_sentence : noise;
            m_line.Pty().Feed(out.data(), out.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    FakeLine& m_line;
    uint32_t m_rate;
    bool m_talks;
    std::string m_sentence;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class GpsPortsTest : public ::testing::Test {
protected:
    GpsPortsTest()
        : ipc({"Quintar_Mapping_Memory", "Quintar_Mapping_GPS"}, {"Quintar VPort Mutex", "Quintar_Mutex_GPS"}) {}
    // Drops the manager, and with it its virtual ports, while the temporary folders and the IPC
    // prefix still exist.
    ~GpsPortsTest() override { gps.reset(); }

    // The new manager is built before the assignment destroys the old one. A test that needs
    // another manager resets `gps` first, so that two never hold the ports together.
    CGpsManager& Make() {
        gps = std::make_unique<CGpsManager>(sink, info, clock);
        return *gps;
    }
    void PortConfig(const std::string& text) { dev.WriteFile("vkr/portconfig.txt", text); }
    // Looks at the link itself without following it, so a link whose terminal is gone still counts
    // as present.
    bool Node(int com) { return std::filesystem::is_symlink(devDir.Node(com)); }

    TempDevice dev;
    TempDevDir devDir;
    ScopedIpcPrefix ipc;
    platform::FakeClock clock{1000};
    GPS_INFO info = {};
    RecordingFixSink sink;
    // Declared last, so it is destroyed before the sink, info and clock that were handed to the
    // manager.
    std::unique_ptr<CGpsManager> gps;
};

}  // namespace

TEST_F(GpsPortsTest, VirtualPortListFromPortConfig) {
    struct Case {
        const char* config;  // nullptr: no file
        // The ports expected to appear, in slot order. A missing, empty or non-numeric list falls
        // back to 3, 6, 8, 9, and the key is matched without regard to case or to spaces around
        // the equals sign.
        std::vector<int> ports;
    } cases[] = {{"comport=1\nvirtualport=5,7\n", {5, 7}},
                 {"comport=1\nVIRTUALPORT = 4\n", {4}},
                 {"comport=1\n", {3, 6, 8, 9}},
                 {"comport=1\nvirtualport=\n", {3, 6, 8, 9}},
                 {"comport=1\nvirtualport=abc\n", {3, 6, 8, 9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        PortConfig(c.config);
        Make();
        // The result is about the receiver's port, not the number of virtual ports: it is 1 for
        // two ports as well as for four, because comport=1 settles the receiver without a scan.
        EXPECT_EQ(gps->SetupVirtualPorts(), 1);
        // Driver keys follow the position in the list, not the COM number. For "5,7", key 60001
        // holds COM5:, 60002 holds COM7:, and 60003 and 60004 don't exist.
        for (size_t i = 0; i < 4; ++i) {
            if (i < c.ports.size()) {
                EXPECT_TRUE(Node(c.ports[i]));
                EXPECT_EQ(ActiveName(60001 + static_cast<int>(i)), platform::Format(u"COM%d:", c.ports[i]));
            } else {
                EXPECT_EQ(ActiveName(60001 + static_cast<int>(i)), u"-");
            }
        }
        gps->RemoveVirtualPorts();
        for (int p : c.ports) EXPECT_FALSE(Node(p));
        for (int k = 60001; k <= 60004; ++k) EXPECT_EQ(ActiveName(k), u"-");
        gps->RemoveVirtualPorts();  // a second time does nothing
        gps.reset();
    }
}

TEST_F(GpsPortsTest, VirtualPortServesTheStreamAndGoesWithTheManager) {
    PortConfig("comport=1\nvirtualport=5\n");
    Make();
    ASSERT_EQ(gps->SetupVirtualPorts(), 1);
    platform::SerialDevice reader;
    ASSERT_EQ(reader.Open(u"COM5:"), 0u);
    const std::string epoch = mknmea::NmeaSentence("GPRMC,081500.00,A,2232.4000,N,11355.8000,E,10.0,87.5,151226,,,A");
    gps->OnGpsData(reinterpret_cast<const uint8_t*>(epoch.data()), static_cast<int>(epoch.size()), 0);
    EXPECT_EQ(ReadFrom(reader, epoch.size(), 2000), epoch);

    // A length that the block's other writers got wrong is clamped to 2000.
    {
        platform::ipc::SharedMemory b;
        platform::ipc::NamedMutex m;
        ASSERT_TRUE(b.Open("Quintar_Mapping_Memory", kVPortBlockSize));
        ASSERT_TRUE(m.Open("Quintar VPort Mutex"));
        m.Lock();
        // The block starts with a 4-byte length, the data follows at offset 4, and a counter sits
        // at offset 4008. The length becomes 0xFFFFFFFF, and the counter is raised last, still
        // under the mutex, to announce the new data.
        std::memset(b.Data() + 4, 'q', 2000);
        std::memset(b.Data(), 0xFF, 4);
        std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(b.Data() + 4008)).fetch_add(1);
        m.Unlock();
    }
    EXPECT_EQ(ReadFrom(reader, 2000, 2000), std::string(2000, 'q'));
    // Nothing may follow the 2000 bytes; more would mean the block was sent twice or read past the
    // clamp.
    EXPECT_EQ(ReadFrom(reader, 1, 50), "");
    reader.Close();

    // Nobody reading: a reader that comes later gets a short backlog, not everything.
    std::string big(500, 'b');
    // 100 blocks of 500 bytes make 50000. The pause after each gives the port time to pick a block
    // up before the next one replaces it.
    for (int i = 0; i < 100; ++i) {
        gps->OnGpsData(reinterpret_cast<const uint8_t*>(big.data()), static_cast<int>(big.size()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(reader.Open(u"COM5:"), 0u);
    // 50000 bytes went out; the line keeps about 2 KB (the count the kernel shows lags a
    // little behind the writes).
    EXPECT_LE(ReadFrom(reader, 100000, 200).size(), 8000u);
    reader.Close();

    gps.reset();  // the destructor removes the ports
    EXPECT_FALSE(Node(5));
    EXPECT_EQ(ActiveName(60001), u"-");
}

TEST_F(GpsPortsTest, VirtualPortNeverTakesAnExistingNode) {
    FakeLine receiver(devDir, 1);
    PortConfig("comport=1\nvirtualport=1,2\n");
    Make();
    gps->SetupVirtualPorts();
    // The refused port leaves its slot empty instead of moving the next one up, so COM2 stays at
    // 60002.
    EXPECT_EQ(ActiveName(60001), u"-");       // COM1 is the receiver's
    EXPECT_EQ(ActiveName(60002), u"COM2:");
    gps->RemoveVirtualPorts();
    EXPECT_TRUE(Node(1));  // untouched
    EXPECT_EQ(std::filesystem::read_symlink(devDir.Node(1)).string(), receiver.Pty().SlavePath());

    // A dangling link to a terminal that is gone (left by a copy that crashed) is replaced.
    std::filesystem::create_symlink("/dev/pts/987654", devDir.Node(2));
    EXPECT_NE(CVirtualComPort::Register(2), nullptr);
    // A folder others may write into is never used.
    std::filesystem::permissions(devDir.Path(), std::filesystem::perms::others_write, std::filesystem::perm_options::add);
    // COM4 has no node yet, so the folder's permissions are the only reason left to refuse it.
    EXPECT_EQ(CVirtualComPort::Register(4), nullptr);
}

TEST_F(GpsPortsTest, PortAndRateFromPortConfig) {
    struct Case {
        const char* config;
        // Either value alone is enough for a result of 1, and the one not given comes back as 0.
        // Text that is no number and a rate of 0 count as not given.
        int found, port;
        uint32_t rate;
    } cases[] = {{"comport=2\n", 1, 2, 0},
                 {"COMPORT=2\r\nBAUNDRATE=9600\r\n", 1, 2, 9600},
                 {"baundrate=9600\n", 1, 0, 9600},
                 {"comport=x\nbaundrate=0\n", 0, 0, 0}};
    for (const Case& c : cases) {
        PortConfig(c.config);
        CGpsPortProbe probe(clock);
        // Starting values that no case expects, so the checks fail if the probe leaves an output
        // unwritten.
        int port = -5;
        uint32_t rate = 5;
        auto t = std::chrono::steady_clock::now();
        EXPECT_EQ(probe.FindGpsPort(port, rate), c.found) << c.config;
        EXPECT_EQ(port, c.port) << c.config;
        EXPECT_EQ(rate, c.rate) << c.config;
        // Measured in real time although the probe runs on the fake clock, so a real wait inside
        // it would show.
        EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::milliseconds(500));
    }
    PortConfig("nouseport=7\n");
    EXPECT_EQ(CGpsPortProbe::FindFreePortNumber(), 7);
}

TEST_F(GpsPortsTest, ScanFindsTheReceiverAtItsRate) {
    FakeLine receiver(devDir, 2);
    FakeReceiver talker(receiver, 9600);
    CGpsPortProbe probe;  // the real clock: the receiver needs time to answer
    int port = 0;
    uint32_t rate = 0;
    ASSERT_EQ(probe.FindGpsPort(port, rate), 1);
    EXPECT_EQ(port, 2);
    EXPECT_EQ(rate, 9600u);

    // The receiver is still talking, so a result of 0 can only come from the skip list.
    probe.SkipPorts({2});
    EXPECT_EQ(probe.FindGpsPort(port, rate), 0);
}

TEST_F(GpsPortsTest, NoiseAloneIsNoReceiver) {
    FakeLine line(devDir, 3);
    FakeReceiver noise(line, 9600, false);
    CGpsPortProbe probe;
    ASSERT_EQ(probe.OpenPort(u"COM3:"), 1);
    // Clears the stop flag, so that the 0 below comes from the noise and not from an early exit.
    // The return value alone doesn't tell the two apart.
    probe.SetStop(0);
    EXPECT_EQ(probe.DetectBaudRate(), 0u);
    probe.SetStop(1);  // a set stop flag gives up at once
    EXPECT_EQ(probe.DetectBaudRate(), 0u);
}

TEST_F(GpsPortsTest, NoReceiverAnywhere) {
    PortConfig("virtualport=3\n");
    Make();
    EXPECT_EQ(gps->SetupVirtualPorts(), 0);
    EXPECT_EQ(gps->m_nPort, -1);
}

TEST_F(GpsPortsTest, ScanSkipsTheProgramsOwnPorts) {
    // The program's own port carries "$GP" while the scan runs; it must not be taken for
    // the receiver.
    PortConfig("virtualport=3\n");
    gps = std::make_unique<CGpsManager>(sink, info, platform::SystemClock());  // real pauses
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        while (!stop) {
            gps->OnGpsData(reinterpret_cast<const uint8_t*>(kGga.data()), static_cast<int>(kGga.size()), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Runs while the feeder calls the same manager from its own thread. The checks wait until
    // after the join, because a fatal one in between would return with the thread still running
    // and end the program.
    int result = gps->SetupVirtualPorts();
    stop = true;
    feeder.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(gps->m_nPort, -1);
}

TEST_F(GpsPortsTest, ConfigureKeepsTheRateWhenItIsRefused) {
    FakeLine line(devDir, 1);
    CGpsPortProbe probe(clock);
    EXPECT_EQ(probe.Configure(4800), 0);  // nothing open
    ASSERT_EQ(probe.OpenPort(u"COM1:"), 1);
    ASSERT_EQ(probe.Configure(57600), 1);
    for (uint32_t bad : {0u, 12345u}) {
        // A refused rate still returns 1, so the result doesn't prove that the rate changed; the
        // line's own setting does.
        EXPECT_EQ(probe.Configure(bad), 1) << bad;
        EXPECT_EQ(line.Baud(), 57600u) << bad;
    }
}

TEST_F(GpsPortsTest, HourFromTheReceiver) {
    FakeLine line(devDir, 1);
    // Starts at a value that is no hour, to show that a failed read sets it to 0.
    int hour = 99;
    {
        CGpsPortProbe probe(clock);
        EXPECT_EQ(probe.ReadGpsHour(1, 4800, hour), 0);  // silent: 9 passes, nothing
        EXPECT_EQ(hour, 0);
        EXPECT_EQ(probe.ReadGpsHour(7, 4800, hour), 0);  // no such port
    }
    struct Case {
        const char* gga;
        int result, hour;
    } cases[] = {{"GPGGA,163000.00,2232.4000,N,11355.8000,E,1,05,0.9,50.0,M,0.0,M,,", 1, 0},  // past midnight at UTC+8
                 {"GPGGA,063000.00,2232.4000,N,11355.8000,E,1,07,0.9,50.0,M,0.0,M,,", 1, 14},
                 {"GPGGA,063000.00,2232.4000,N,11355.8000,E,1,00,0.9,50.0,M,0.0,M,,", 0, 0}};  // no satellites
    for (const Case& c : cases) {
        // Lives for one pass only, so a single receiver talks on the line at a time. `hour`
        // carries over between passes: the last case starts from 14 and must be set back to 0.
        FakeReceiver receiver(line, 4800, true, mknmea::NmeaSentence(c.gga));
        CGpsPortProbe probe;  // the real clock: the receiver needs time to answer
        EXPECT_EQ(probe.ReadGpsHour(1, 4800, hour), c.result) << c.gga;
        EXPECT_EQ(hour, c.hour) << c.gga;
    }
}

TEST_F(GpsPortsTest, FreePortNumberFromTheDriverKeys) {
    platform::RegistryKey k;
    for (int i = 0; i < 2; ++i) {
        // The key numbers 10 and 11 differ from the ports COM0 and COM1 on purpose: the search has
        // to go by the Name value. With 0 and 1 taken, the lowest free number is 2.
        ASSERT_TRUE(k.Create(platform::RegistryHive::LocalMachine, platform::Format(u"Drivers\\Active\\%d", 10 + i)));
        k.SetString(u"Name", platform::Format(u"COM%d:", i));
    }
    EXPECT_EQ(CGpsPortProbe::FindFreePortNumber(), 2);
    for (int i = 2; i < 10; ++i) {
        ASSERT_TRUE(k.Create(platform::RegistryHive::LocalMachine, platform::Format(u"Drivers\\Active\\%d", 10 + i)));
        k.SetString(u"Name", platform::Format(u"COM%d:", i));
    }
    EXPECT_EQ(CGpsPortProbe::FindFreePortNumber(), 10);  // COM9 counts as used too
}

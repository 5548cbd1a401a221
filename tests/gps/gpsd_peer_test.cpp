// A real NMEA reader on one of the program's virtual ports: gpsd, read with gpspipe.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "gps/gps_manager.h"
#include "platform/base/process.h"
#include "support/gps_fakes.h"
#include "support/ipc_prefix.h"
#include "support/serial_line.h"
#include "support/temp_device.h"
#include "tools/mknmea/route_drive.h"

namespace {

// Tries four fixed directories in order and returns the first path that may be executed; an empty
// string means none was found. PATH is not consulted.
std::string FindProgram(const char* name) {
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"}) {
        std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// A loopback TCP port that is free now.
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    // The zeroed struct leaves the port at 0, so the kernel picks one, and getsockname reads its
    // choice back. If either call fails the result is 0, which the caller's ASSERT_GT rejects.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// The first number after `"key":` in `text` from `from` on.
bool NumberAfter(const std::string& text, size_t from, const std::string& key, double& value) {
    size_t at = text.find("\"" + key + "\":", from);
    if (at == std::string::npos) return false;
    // The 3 covers two quotes and the colon: for lat the number starts 6 characters after the
    // match.
    value = std::strtod(text.c_str() + at + key.size() + 3, nullptr);
    return true;
}

// Ends a child process when the scope is left, also when a failed ASSERT returns early, and waits
// for it so that no zombie remains. Only a positive pid may reach kill, because 0 and negative
// values address whole groups of processes.
struct ProcessGuard {
    int64_t pid = -1;
    ~ProcessGuard() {
        if (pid > 0) {
            kill(static_cast<pid_t>(pid), SIGTERM);
            platform::WaitProcess(pid);
        }
    }
};

}  // namespace

TEST(GpsdPeer, ReportsThePositionOfTheDriveTheProgramIsFed) {
    const std::string gpsd = FindProgram("gpsd"), gpspipe = FindProgram("gpspipe");
    if (gpsd.empty() || gpspipe.empty()) GTEST_SKIP() << "gpsd or gpspipe is not installed (scripts/install-deps)";

    TempDevice dev;
    TempDevDir devDir;
    ScopedIpcPrefix ipc({"Quintar_Mapping_Memory", "Quintar_Mapping_GPS"}, {"Quintar VPort Mutex", "Quintar_Mutex_GPS"});
    dev.WriteFile("vkr/portconfig.txt", "comport=1\nvirtualport=5\n");
    GPS_INFO info = {};
    RecordingFixSink sink;
    CGpsManager gps(sink, info, platform::SystemClock());
    ASSERT_EQ(gps.SetupVirtualPorts(), 1);
    ASSERT_TRUE(std::filesystem::is_symlink(devDir.Node(5)));

    // A drive north-east out of Shenzhen, fed as the receiver would at five epochs a second.
    std::vector<mknmea::RouteWaypoint> route = {{22.5400, 113.9300, 60, 0}, {22.5600, 113.9500, 60, 0}};
    mknmea::DriveOptions options;
    ASSERT_TRUE(mknmea::ParseUtc("2026-12-15T08:00:00Z", options.startUtcMs));
    std::vector<mknmea::NmeaFix> epochs = mknmea::PlanDrive(route, options);
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        // The drive repeats until stop is set. The flag given to FormatEpoch is true at indexes 5,
        // 10 and so on, about once a second at 200 ms an epoch.
        for (size_t i = 0; !stop; i = (i + 1) % epochs.size()) {
            if (i == 0) continue;  // keep times rising only within one pass
            std::string bytes = mknmea::FormatEpoch(epochs[i], i % 5 == 0);
            gps.OnGpsData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    const int port = FreePort();
    ASSERT_GT(port, 0);
    ProcessGuard daemon;
    // -N keeps gpsd in the foreground, so this pid stays the daemon's own; -n makes it read the
    // device without waiting for a client.
    daemon.pid = platform::StartProcess(gpsd, {"-N", "-n", "-S", std::to_string(port), devDir.Node(5)});
    ASSERT_GT(daemon.pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const std::string out = dev.ProgramFile("gpspipe.json");
    ProcessGuard pipe;
    // -w asks for gpsd's JSON; gpspipe ends after 40 messages or 20 seconds, inside the 25 second
    // limit of the loop below.
    pipe.pid = platform::StartProcess(gpspipe, {"-w", "-n", "40", "-x", "20", "-o", out, "127.0.0.1:" + std::to_string(port)});
    ASSERT_GT(pipe.pid, 0);
    // Until a fix with a position shows up, gpspipe ends, or 25 s pass.
    std::string json;
    size_t tpv = std::string::npos;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    while (std::chrono::steady_clock::now() < end) {
        json = ReadWholeFile(out);
        for (size_t at = json.find("\"class\":\"TPV\""); at != std::string::npos; at = json.find("\"class\":\"TPV\"", at + 1)) {
            // A line without its newline may still be growing; the next round reads the file again
            // from its start.
            size_t eol = json.find('\n', at);
            if (eol == std::string::npos) break;
            if (json.substr(at, eol - at).find("\"lat\":") != std::string::npos) {
                tpv = at;
                break;
            }
        }
        if (tpv != std::string::npos) break;
        if (kill(static_cast<pid_t>(pipe.pid), 0) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The thread uses gps, epochs and stop by reference, so it must end before these locals do.
    stop = true;
    feeder.join();
    ASSERT_NE(tpv, std::string::npos) << "gpsd reported no position; it said:\n" << json.substr(0, 2000);
    double lat = 0, lon = 0;
    ASSERT_TRUE(NumberAfter(json, tpv, "lat", lat));
    ASSERT_TRUE(NumberAfter(json, tpv, "lon", lon));
    // On the drive's straight leg.
    EXPECT_GE(lat, 22.5400 - 1e-4);
    EXPECT_LE(lat, 22.5600 + 1e-4);
    // The waypoints differ by 0.02 degrees in both latitude and longitude, so both offsets stay
    // equal along the leg: latitude 22.5500 goes with longitude 113.9400.
    EXPECT_NEAR(lon - 113.9300, lat - 22.5400, 2e-4);
}

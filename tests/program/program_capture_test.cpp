// A point captured while a camera ahead is warned of, in the running program: build/app/main/vkr
// on the demo folder under a private Xvfb, fed a drive on its dev/COM1 epoch by epoch from the
// test, tapped through XTEST as a driver taps the touch screen, its sound recorded through
// SDL's disk audio driver. The screens are kept under build-test/screens/capture_*.png.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "gps/nmea_parser.h"
#include "program/demo_program_test.h"
#include "support/program_xvfb.h"
#include "support/serial_line.h"
#include "tools/mknmea/feed.h"

using namespace program_xvfb;
using namespace std::chrono_literals;

namespace {

const char kMainTitle[] = "Quintar_MainWnd";
constexpr double kMetresPerDegree = 111195;

// Places of the default skin (data/skin/default/*.manifest), in design pixels.
const ScreenRect kIcon{560, 70, 200, 200};  // 主_图标_位置: the type and limit frames
constexpr uint32_t kTypeFrameFill = 0x2050B0, kLimitFrameEdge = 0xE02020;
const ScreenRect kSafety{60, 60, 300, 80}, kCamera{440, 60, 300, 80};  // 采集画面's category choices
constexpr uint32_t kChosen = 0xE0A020, kNotChosen = 0x3A4A44;
struct Spot {
    int x, y;
};
constexpr Spot kNewPointButton{8 + 50, 402 + 32};  // 主_新建坐标_位置, 100 x 64
constexpr Spot kCaptureSave{40 + 75, 390 + 35};    // 采集画面_保存_位置, 150 x 70

bool ShowsWarning(const platform::Image& shot) {
    return CountColour(shot, kIcon, kLimitFrameEdge) > 2000 || CountColour(shot, kIcon, kTypeFrameFill) > 2000;
}
// The capture screen for a new camera point (照相信息 chosen).
bool ShowsCapture(const platform::Image& shot) {
    return CountColour(shot, kCamera, kChosen) > 10000 && CountColour(shot, kSafety, kNotChosen) > 10000;
}

size_t FileSize(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A drive fed on a line from the test, epoch by epoch at the pace of its times, northbound
// towards a point at `pointLat`: where each fix sent put the car, and how much sound the
// program had recorded in `soundFile` by then.
class DriveTowards {
public:
    DriveTowards(FakeLine& line, const std::string& drive, double pointLat, const std::string& soundFile)
        : m_thread([this, &line, drive, pointLat, soundFile] {
              CNmeaParser nmea;
              for (const mknmea::FeedPiece& piece : mknmea::PlanFeed(ReadBytes(drive))) {
                  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(piece.pauseMs);
                  while (!m_stop && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
                  if (m_stop) return;
                  const int32_t rmcs = nmea.m_nRmcCount;
                  const auto* bytes = reinterpret_cast<const uint8_t*>(piece.bytes.data());
                  nmea.InputData(bytes, static_cast<int>(piece.bytes.size()));
                  const size_t sound = FileSize(soundFile);
                  line.Send(piece.bytes);
                  if (nmea.m_nRmcCount != rmcs && nmea.m_cRmcStatus == 'A') {
                      std::lock_guard<std::mutex> lock(m_lock);
                      m_fixes.push_back({(pointLat - nmea.m_dRmcLatitude) * kMetresPerDegree, sound});
                  }
              }
              m_done = true;
          }) {}
    ~DriveTowards() {
        m_stop = true;
        m_thread.join();
    }
    DriveTowards(const DriveTowards&) = delete;
    DriveTowards& operator=(const DriveTowards&) = delete;

    struct Fix {
        double before;  // metres before the point (negative past it)
        size_t sound;   // bytes of sound recorded when it was sent
    };
    // The first fix sent within `metres` of the point; false while there is none.
    bool FirstWithin(double metres, Fix& fix) const {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const Fix& f : m_fixes)
            if (f.before <= metres) {
                fix = f;
                return true;
            }
        return false;
    }
    bool Done() const { return m_done; }

private:
    mutable std::mutex m_lock;
    std::vector<Fix> m_fixes;
    std::atomic<bool> m_stop{false}, m_done{false};
    std::thread m_thread;  // last: it starts once the rest is made
};

// The demo's "60" camera ahead, announced and shown; 新建坐标 and, before the approach is
// said, 保存: back on the main screen the camera's picture is there within 2 s of the save,
// and a prompt is heard from the save on, before the camera's last 2 s of driving. At 80 km/h
// as the demo drives there, and at 65, below the speeding prompt's 66 km/h (at 80 it is
// spoken with the announcement and lasts until the approach is due), where the approach
// prompt is the only one that can come in that time.
struct CaptureCase {
    const char* name;
    int speed;          // km/h
    double saveWithin;  // 保存 on the first fix this near the camera (metres)
    double approach;    // where the approach is said: 1.7 x speed, at least 100 m
};

void PrintTo(const CaptureCase& c, std::ostream* out) { *out << c.name; }

class ProgramCaptureNearACamera : public DemoProgramTest, public ::testing::WithParamInterface<CaptureCase> {
protected:
    platform::Image Screen() { return m_x.Screen(); }
    std::string SoundFile() { return m_folder.File("sound.raw"); }
    // A drive along the demo's road given as its rows (lat,lon,speed_kmh,stop_s), begun at
    // `start` (UTC), as NAME.nmea in the folder; empty when mknmea fails.
    std::string DriveAlong(const std::string& rows, const std::string& start, const std::string& name) {
        const std::string route = m_folder.File(name + ".csv"), drive = m_folder.File(name + ".nmea");
        std::ofstream(route) << "lat,lon,speed_kmh,stop_s\n" << rows;
        const int64_t made = platform::StartProcess(ToolPath("mknmea"), {"route", route, drive, "--start", start});
        return made > 0 && platform::WaitProcess(made) == 0 ? drive : "";
    }
};

TEST_P(ProgramCaptureNearACamera, APointSavedBeforeTheApproachKeepsTheCameraWarnedOfAndItsPromptsHeard) {
    const CaptureCase& c = GetParam();
    constexpr double kCameraLat = 22.50809;  // the demo's first speed camera, limit 60
    FakeLine line(m_folder.Port());
    Program::Options options;
    options.home = m_folder.Path();
    options.display = m_x.Name();
    options.audioFile = SoundFile();
    Program vkr(options);
    ASSERT_TRUE(vkr.Started());
    unsigned long main = 0;
    ASSERT_TRUE(WaitUntil([&] { return (main = m_x.FindWindow(kMainTitle, vkr.Pid())) != 0 || !vkr.Running(); }, 120s));
    ASSERT_NE(main, 0u) << m_x.DescribeWindows();

    // From 600 m before the camera (the start-up's greeting is over before it is announced at
    // 350 m) to 150 m past it.
    const std::string drive = DriveAlong("22.5027,113.93," + std::to_string(c.speed) + ",0\n22.509439,113.93,0,1\n",
                                         "2026-12-15T08:05:00Z", "capture");
    ASSERT_NE(drive, "");
    DriveTowards car(line, drive, kCameraLat, SoundFile());
    platform::Image shot;
    ASSERT_TRUE(WaitUntil([&] { return ShowsWarning(shot = Screen()); }, 60s, 50))
        << "the camera was not warned of; kept as " << SaveScreen(shot, std::string("capture_never_warned_") + c.name);
    DriveTowards::Fix fix;
    ASSERT_TRUE(WaitUntil([&] { return car.FirstWithin(300, fix); }, 30s, 20))
        << "the drive never came near the camera";
    ASSERT_TRUE(m_x.TapDesign(main, kNewPointButton.x, kNewPointButton.y));
    ASSERT_TRUE(WaitUntil([&] { return ShowsCapture(shot = Screen()); }, 30s, 50))
        << "no capture screen; kept as " << SaveScreen(shot, std::string("capture_not_open_") + c.name);

    ASSERT_TRUE(WaitUntil([&] { return car.FirstWithin(c.saveWithin, fix); }, 30s, 5));
    ASSERT_GT(fix.before, c.approach) << "the capture screen came too late to save before the approach";
    const size_t heardBefore = FileSize(SoundFile());
    ASSERT_TRUE(m_x.TapDesign(main, kCaptureSave.x, kCaptureSave.y));
    const auto saved = std::chrono::steady_clock::now();
    const bool back = WaitUntil([&] { return ShowsWarning(shot = Screen()) && !ShowsCapture(shot); }, 10s, 50);
    const auto backAfter = std::chrono::steady_clock::now() - saved;
    SaveScreen(shot, std::string("capture_saved_") + c.name);
    EXPECT_TRUE(back) << "no warning picture for 10 s after the save";
    EXPECT_LE(backAfter, 2s) << "the camera's picture came back "
                             << std::chrono::duration_cast<std::chrono::milliseconds>(backAfter).count()
                             << " ms after the save";

    // The sound recorded from the save until the fix 2 s before the camera.
    DriveTowards::Fix last;
    ASSERT_TRUE(WaitUntil([&] { return car.FirstWithin(c.speed / 3.6 * 2, last); }, 30s, 20));
    EXPECT_GT(SoundPeak(SoundFile(), heardBefore, last.sound), 3000)
        << "no prompt from the save (" << fix.before << " m before the camera) until " << last.before << " m before it";
    ASSERT_TRUE(WaitUntil([&] { return car.Done(); }, 60s, 100));

    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
}

INSTANTIATE_TEST_SUITE_P(Speeds, ProgramCaptureNearACamera,
                         ::testing::Values(CaptureCase{"At80", 80, 160, 136}, CaptureCase{"At65", 65, 150, 110}),
                         [](const ::testing::TestParamInfo<CaptureCase>& info) { return info.param.name; });

}  // namespace

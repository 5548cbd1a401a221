// The engine end to end: a receiver on a pseudo-terminal drives the central object past a
// speed camera and through a section zone while a radar module reports a K band, and the
// prompts come out of the audio device as the demo pack's clips. The drive runs ten times
// faster than real time, on a clock that runs as fast for every engine.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/drive_log.h"
#include "drive_rig.h"
#include "road_plan.h"

namespace {

constexpr double kPace = 10;

// 3 epochs without a fix, then 45 s at 80 km/h past a speed camera (limit 60) at 700 m, then
// 60 km/h through a section zone (limit 70) from 2100 m to 2700 m, to a stop at 2900 m. The
// radar module reports K at level 2 from 52 s to 58 s after the first epoch; the hour
// turns 68 s after it (07:59:59 UTC, 15:59:59 local).
DrivePlan TownDrive() {
    RoadPlan road;
    road.Point(700, 16);
    road.Point(2100, 50);
    road.Point(2700, 131);
    road.Waypoint(0, 80);
    road.Waypoint(1000, 60);
    road.Waypoint(2900, 0, 2);
    DrivePlan plan;
    plan.points = road.Points();
    plan.route = road.Route();
    plan.start = "2026-12-15T07:58:51Z";
    plan.radar = "silence 52\nband k 2 6\nclear 4\n";
    return plan;
}

// What the driver hears on that drive, prompt by prompt.
const char* const kTownDriveHeard =
    "first前方#百米有测速照相限速60公里"  // the camera, first announcement
    "您已超速限速60公里车速80公里"        // 80 km/h where 60 is allowed
    "first车速80公里"                     // the approach
    "first已通过"                         // passed
    "侦测到雷达信号K频{di}"               // the band, then its tone until it ends
    "现在时间下午4点整"                   // 16:00 local
    "first前方#百米进入区间测速路段限速70公里"
    "您已离开区间测速路段";

// What the GPS thread saw of the live record on the way.
struct Seen {
    std::atomic<int> sectionCode{0}, radarAlerts{0}, radarOnAtEnd{0}, lastSectionCode{0};
};

void Watch(DriveRig& rig, Seen& seen) {
    rig.OnFix([&rig, &seen](int) {
        const GPS_INFO& info = *rig.Core().GetGpsInfo();
        const int code = LoadRelaxed(info.wSectionCode);
        if (code != 0) seen.sectionCode = code;
        seen.lastSectionCode = code;
        const int alert = LoadRelaxed(info.wRadarAlert);
        if (alert && !seen.radarOnAtEnd) ++seen.radarAlerts;
        seen.radarOnAtEnd = alert;
    });
}

}  // namespace

TEST(EngineDrive, TheDriverHearsTheCameraSpeedingRadarHourAndSectionZone) {
    ScaledClock clock(kPace);  // outlives the central object, which reads it to the end
    DriveRig rig(TownDrive());
    ASSERT_EQ(rig.Error(), "");
    Seen seen;
    Watch(rig, seen);
    ASSERT_TRUE(rig.Start(clock)) << rig.Error();

    rig.Drive(kPace);
    const int epochs = static_cast<int>(rig.Epochs().size());
    ASSERT_TRUE(rig.WaitForFixes(epochs, 5000)) << rig.FixesReported() << " of " << epochs;
    ASSERT_TRUE(rig.WaitQuiet(2000));
    const std::string heard = rig.FinishHearing();

    EXPECT_TRUE(MatchesHeard(heard, kTownDriveHeard)) << heard;
    EXPECT_GE(CountOf(heard, "di"), 5u) << "radar tones";
    EXPECT_EQ(heard.find('?'), std::string::npos) << "sound that is no clip: " << heard;
    EXPECT_EQ(seen.sectionCode.load(), 2 * 50 + 1);
    EXPECT_EQ(seen.lastSectionCode.load(), 0);
    EXPECT_EQ(seen.radarAlerts.load(), 1);
    EXPECT_EQ(seen.radarOnAtEnd.load(), 0);
    EXPECT_TRUE(rig.Notices().empty());
}

namespace {

// The sound of SDL's disk driver: 44100 Hz, 16-bit stereo.
constexpr size_t kDiskBytesPerSecond = 44100 * 4;

size_t FileSize(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// The loudest sample in [from, from + bytes) of a 16-bit file.
int Peak(const std::string& file, size_t from, size_t bytes) {
    int peak = 0;
    for (size_t i = from & ~size_t{1}; i + 1 < std::min(file.size(), from + bytes); i += 2)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<int16_t>(
                                  static_cast<uint8_t>(file[i]) | (static_cast<uint8_t>(file[i + 1]) << 8)))));
    return peak;
}

struct ScopedEnv {
    ScopedEnv(const char* name, const std::string& value) : m_name(name) { setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(m_name); }
    const char* m_name;
};

}  // namespace

// The same drive through SDL's disk audio driver, which writes what the device plays to a
// file: the file holds sound after each fix that gave a prompt, and silence where none was
// due. The driver is told to play about ten times faster than real time, like the clock.
TEST(EngineDrive, TheDiskAudioDriverPlaysThePromptsWhereTheyAreDue) {
    const std::string out = std::filesystem::temp_directory_path() / ("vkr-disk-" + std::to_string(getpid()) + ".raw");
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", out);
    ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
    {
        ScaledClock clock(kPace);
        DriveRig rig(TownDrive(), DriveRig::Audio::Device);
        ASSERT_EQ(rig.Error(), "");
        // Where the file had got to when a fix that changes the warning came: a prompt is due
        // from there on.
        std::mutex lock;
        std::vector<size_t> due;
        size_t firstFix = 0;
        int warnActive = 0, radarAlert = 0;
        rig.OnFix([&](int) {
            const GPS_INFO& info = *rig.Core().GetGpsInfo();
            std::lock_guard<std::mutex> g(lock);
            const int warn = LoadRelaxed(info.wWarnActive), alert = LoadRelaxed(info.wRadarAlert);
            if (firstFix == 0 && LoadRelaxed(info.wFixStatus) >= 3) firstFix = FileSize(out);
            if (warn != warnActive || (alert && !radarAlert)) due.push_back(FileSize(out));
            warnActive = warn;
            radarAlert = alert;
        });
        ASSERT_TRUE(rig.Start(clock)) << rig.Error();
        rig.Drive(kPace);
        ASSERT_TRUE(rig.WaitForFixes(static_cast<int>(rig.Epochs().size()), 5000));
        ASSERT_TRUE(rig.WaitQuiet(2000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last prompt's end
        rig.Stop();

        const std::string sound = ReadWholeFile(out);
        std::lock_guard<std::mutex> g(lock);
        // Camera on and passed, radar, section entry on and passed, section exit on and passed.
        ASSERT_EQ(due.size(), 7u) << "fixes that change the warning";
        ASSERT_GT(firstFix, 0u);
        // Nothing is said from the first fix until the camera is announced.
        EXPECT_LT(Peak(sound, firstFix, due[0] - firstFix), 64);
        // The camera, its passing, the radar band: each is heard within a second of its fix.
        for (size_t i = 0; i < 3; ++i) EXPECT_GT(Peak(sound, due[i], kDiskBytesPerSecond), 3000) << "prompt " << i;
        // The section zone is announced; passing its start and finding its end are silent;
        // leaving the zone is announced.
        EXPECT_GT(Peak(sound, due[3], kDiskBytesPerSecond), 3000);
        EXPECT_LT(Peak(sound, due[4], kDiskBytesPerSecond), 64);
        EXPECT_LT(Peak(sound, due[5], kDiskBytesPerSecond), 64);
        EXPECT_GT(Peak(sound, due[6], kDiskBytesPerSecond), 3000);
    }
    std::filesystem::remove(out);
}

// The program ends in the middle of a drive, while the receiver and the radar module go on
// sending and a radar tone repeats: nothing crashes or leaks, prevset.dat holds what was
// set, driveinfo.bin the trip so far, and the next start reads both without a notice.
TEST(EngineDrive, EndingMidDriveKeepsTheSettingsAndTheTripLogWhole) {
    ScaledClock clock(kPace);  // outlives the central object, which reads it to the end
    DriveRig rig(TownDrive());
    ASSERT_EQ(rig.Error(), "");
    ASSERT_TRUE(rig.Start(clock)) << rig.Error();
    rig.Core().m_nVolume = 0x7777;
    rig.Core().m_nPlayMode = 0;

    std::atomic<bool> stopDriving{false};
    std::thread drive([&] { rig.Drive(kPace, {}, 0, SIZE_MAX, &stopDriving); });
    const GPS_INFO& info = *rig.Core().GetGpsInfo();
    const bool radarOn = WaitFor([&] { return LoadRelaxed(info.wRadarAlert) == 1; }, 20000);
    rig.Stop();  // the drive goes on meanwhile
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stopDriving = true;
    drive.join();
    ASSERT_TRUE(radarOn);

    const std::string prevset = rig.Device().ReadFile("vkr/prevset.dat");
    EXPECT_EQ(prevset.size(), 316u);
    // One day with this run's trip: 80 km/h at most, about 1.2 km driven by 15:59:41 local.
    const std::string log = rig.Device().ReadFile("vkr/driveinfo.bin");
    ASSERT_EQ(log.size(), 2 + kDriveDaySize);
    const DRIVE_DAY day = ReadDriveDay(reinterpret_cast<const uint8_t*>(log.data()) + 2);
    EXPECT_EQ(log[0], 1);
    EXPECT_EQ(log[1], 0);
    EXPECT_EQ(day.wYear, 26);
    EXPECT_EQ(day.wMonth, 12);
    EXPECT_EQ(day.wDay, 15);
    ASSERT_EQ(day.wTripCount, 1);
    const DRIVE_TRIP& trip = day.trips[0];
    EXPECT_EQ(trip.wMaxSpeed, 80);
    EXPECT_GT(trip.dwDistance, 1000u);
    EXPECT_LT(trip.dwDistance, 1600u);
    EXPECT_GT(trip.nSecondsWithFix, 40);

    // The next start reads both back as they were, without a notice.
    platform::FakeClock later;
    CAppCore next(later);
    EXPECT_EQ(next.m_nVolume, 0x7777u);
    EXPECT_EQ(next.m_nPlayMode, 0);
    next.LoadDriveInfo(false);
    ASSERT_EQ(next.m_nDriveDays, 1);
    EXPECT_EQ(next.m_pDriveDays[0].trips[0].dwDistance, trip.dwDistance);
    EXPECT_TRUE(rig.Notices().empty());
}

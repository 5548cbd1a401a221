// The radar link on a real serial path: a pseudo-terminal linked as COM<n>, its master end
// played by the module simulator, the worker run one cycle at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/stored_names.h"
#include "gps/comm_port.h"
#include "radar_prompts.h"
#include "support/recording_prompts.h"
#include "support/serial_line.h"
#include "support/temp_device.h"
#include "tools/radarsim/radar_script.h"
#include "tools/radarsim/radar_sim.h"
#include "warning/radar_module.h"
#include "worker_clock.h"

namespace {

// Real waits are for serial I/O only, and bounded.
bool WaitFor(const std::function<bool()>& cond, int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A program folder, a COM folder with the module's line on COM4 (the default port), and
// the link with its worker on a stepped clock.
struct RadarRig {
    explicit RadarRig(int com = 4) : line(devDir, com) { info.settings = kDefaultGpsSettings; }
    ~RadarRig() {
        clock.RunFree();
        radar.Stop();
    }

    // Starts the link and waits for the worker's first cycle; its prompts are dropped.
    int Start() {
        int result = radar.Start();
        EXPECT_TRUE(clock.WaitAsleep());
        prompts.Take();
        return result;
    }
    // Plays a script on the module's side; 0 when it went through and queries were answered.
    int Play(std::string_view script) {
        std::vector<radarsim::Step> steps;
        std::string error;
        EXPECT_TRUE(radarsim::ParseScript(script, steps, error)) << error;
        return sim.Run(steps, stop);
    }
    // Waits until the watch thread has counted `frames` frames.
    bool WaitFrames(uint32_t frames) {
        return WaitFor([&] { return radar.GetFrameCount() >= frames; });
    }
    Prompts Cycle(int cycles = 1) {
        EXPECT_TRUE(clock.Step(cycles));
        return prompts.Take();
    }

    TempDevice device;
    TempDevDir devDir;
    FakeLine line;
    GPS_INFO info{};
    RecordingPrompts prompts;
    WorkerClock clock{100000};
    CRadarModule radar{info, prompts, clock};
    radarsim::Simulator sim{line.Pty().Master()};
    std::atomic<bool> stop{false};
};

TEST(RadarLine, EachBandAndLevelGivesItsNameAndTone) {
    struct Case {
        const char* script;
        int32_t band, level;
        uint16_t name;
        uint32_t interval;
    } cases[] = {
        {"band k 0", RADAR_BAND_K, 1, 172, 800},      {"band k 1", RADAR_BAND_K, 1, 172, 800},
        {"band k 2", RADAR_BAND_K, 2, 172, 400},      {"band k 3", RADAR_BAND_K, 3, 172, 200},
        {"band ka 1", RADAR_BAND_KA, 1, 174, 800},    {"band ka 2", RADAR_BAND_KA, 2, 174, 400},
        {"band ka 3", RADAR_BAND_KA, 3, 174, 200},    {"band laser", RADAR_BAND_LASER, 3, 176, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RadarRig rig;
        ASSERT_EQ(rig.Start(), 1);
        EXPECT_EQ(rig.info.wRadarOnline, 0);
        ASSERT_EQ(rig.Play(c.script), 0);
        ASSERT_TRUE(rig.WaitFrames(1));
        EXPECT_EQ(rig.Cycle(), (Prompts{Name(c.name), Tone(c.interval)}));
        EXPECT_EQ(rig.info.wRadarOnline, 1);
        EXPECT_EQ(rig.info.wRadarAlert, 1);
        EXPECT_EQ(rig.info.nRadarBand, c.band);
        EXPECT_EQ(rig.info.nRadarLevel, c.level);
    }
}

TEST(RadarLine, LevelChangesTheToneAndClearStopsIt) {
    RadarRig rig;
    ASSERT_EQ(rig.Start(), 1);
    ASSERT_EQ(rig.Play("band k 1"), 0);
    ASSERT_TRUE(rig.WaitFrames(1));
    EXPECT_EQ(rig.Cycle(), (Prompts{Name(172), Tone(800)}));
    ASSERT_EQ(rig.Play("band k 3"), 0);
    ASSERT_TRUE(rig.WaitFrames(2));
    EXPECT_EQ(rig.Cycle(), (Prompts{Tone(200)}));

    ASSERT_EQ(rig.Play("clear"), 0);
    ASSERT_TRUE(rig.WaitFrames(3));
    // Held for 1000 ms after the band was last seen, then the tone is cancelled.
    EXPECT_EQ(rig.Cycle(3), Prompts{});
    EXPECT_EQ(rig.info.wRadarAlert, 1);
    EXPECT_EQ(rig.Cycle(), (Prompts{CancelTone()}));
    EXPECT_EQ(rig.info.wRadarAlert, 0);
    EXPECT_EQ(rig.info.wRadarOnline, 1);
}

TEST(RadarLine, QueryIsAnsweredAndCountsAsAFrame) {
    RadarRig rig;
    ASSERT_EQ(rig.Start(), 1);
    EXPECT_EQ(rig.Play("query; query"), 0);
    EXPECT_EQ(rig.sim.Answers(), 2);
    ASSERT_TRUE(rig.WaitFrames(2));
    EXPECT_EQ(rig.radar.GetBand(), RADAR_BAND_NONE);
    rig.Cycle();
    EXPECT_EQ(rig.info.wRadarOnline, 1);
    EXPECT_EQ(rig.info.wRadarAlert, 0);
}

TEST(RadarLine, SilentModuleGoesOfflineAfterAMinute) {
    RadarRig rig;
    ASSERT_EQ(rig.Start(), 1);
    ASSERT_EQ(rig.Play("band ka 2"), 0);
    ASSERT_TRUE(rig.WaitFrames(1));
    EXPECT_EQ(rig.Cycle(), (Prompts{Name(174), Tone(400)}));
    // Nothing more comes. 2100 ms after the frame the band is gone; the alert ends 1000 ms
    // after its last confirmation at 1800 ms.
    EXPECT_EQ(rig.Cycle(6), (Prompts(6, Tone(400))));
    EXPECT_EQ(rig.Cycle(3), Prompts{});
    EXPECT_EQ(rig.radar.GetBand(), RADAR_BAND_NONE);
    EXPECT_EQ(rig.Cycle(), (Prompts{CancelTone()}));
    EXPECT_EQ(rig.info.wRadarAlert, 0);
    // Online for 60000 ms after the frame (cycle 200), offline on the next.
    rig.Cycle(200 - 10);
    EXPECT_EQ(rig.info.wRadarOnline, 1);
    rig.Cycle();
    EXPECT_EQ(rig.info.wRadarOnline, 0);
    // The module speaks again.
    ASSERT_EQ(rig.Play("band ka 2"), 0);
    ASSERT_TRUE(rig.WaitFrames(2));
    EXPECT_EQ(rig.Cycle(), (Prompts{Name(174), Tone(400)}));
    EXPECT_EQ(rig.info.wRadarOnline, 1);
}

TEST(RadarLine, GarbageBetweenFramesIsSkipped) {
    RadarRig rig;
    ASSERT_EQ(rig.Start(), 1);
    // Noise, an unknown code and a lone lead byte around the frames; however the watch
    // thread's reads cut the bytes, only the two band codes count.
    ASSERT_EQ(rig.Play("raw FF 13 00 AA 01 FE; band ka 3"), 0);
    ASSERT_TRUE(rig.WaitFrames(1));
    EXPECT_EQ(rig.Cycle(), (Prompts{Name(174), Tone(200)}));
    EXPECT_EQ(rig.radar.GetLevel(), 3);
    ASSERT_EQ(rig.Play("raw AA; silence 0.15; raw 77; band k 1; raw AA 99 AA"), 0);
    ASSERT_TRUE(WaitFor([&] { return rig.radar.GetBand() == RADAR_BAND_K; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(rig.radar.GetFrameCount(), 2u);
    EXPECT_EQ(rig.radar.GetLevel(), 1);
}

TEST(RadarLine, StartReadsRfConfigAndFailsWithoutAUsableLine) {
    {
        RadarRig rig(3);
        rig.device.WriteFile("vkr/RFConfig.DAT", "PORT=3\r\nBaund=19200\r\n");
        ASSERT_EQ(rig.Start(), 1);
        EXPECT_TRUE(rig.radar.IsRunning());
        EXPECT_EQ(rig.line.Baud(), 19200u);
    }
    struct Case {
        const char* what;
        const char* config;
    } cases[] = {
        {"no such port", "port=7\r\nbaund=9600"},
        {"negative port", "port=-3\r\nbaund=9600"},
        {"no baud rate", "port=3\r\n"},
        {"unknown baud rate", "port=3\r\nbaund=12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RadarRig rig(3);
        rig.device.WriteFile("vkr/RFConfig.DAT", c.config);
        EXPECT_EQ(rig.Start(), 0);
        EXPECT_FALSE(rig.radar.IsRunning());
        EXPECT_FALSE(rig.radar.IsOpen());
        // The line is free for others.
        EXPECT_EQ(CCommPort::ProbePort(u"COM3:"), 0);
        rig.Cycle(2);
        EXPECT_EQ(rig.prompts.Take(), Prompts{});
    }
}

TEST(RadarLine, VirtualPortIsReadFifteenBytesACycle) {
    RadarRig rig(9);  // no line on the configured port: the file is used first anyway
    // 16 bytes: a full read of 15 (7 frames and a torn one), then a short read of one byte
    // that rewinds, then 15 again.
    std::string file;
    for (int i = 0; i < 8; ++i) file += "\xAA\x52";
    rig.device.WriteFile("vkr/" + platform::Utf16ToUtf8(DecodeHiddenString(kNameRadarVirtualPort)), file);
    ASSERT_EQ(rig.radar.Start(), 1);
    ASSERT_TRUE(rig.clock.WaitAsleep());
    EXPECT_EQ(rig.radar.GetFrameCount(), 1u);
    EXPECT_EQ(rig.prompts.Take(), (Prompts{Name(172), Tone(400)}));
    rig.Cycle();
    EXPECT_EQ(rig.radar.GetFrameCount(), 1u);
    rig.Cycle();
    EXPECT_EQ(rig.radar.GetFrameCount(), 2u);
    EXPECT_FALSE(rig.radar.IsOpen());
}

TEST(RadarLine, DateAndTimeFramesReachTheModule) {
    RadarRig rig;
    ASSERT_EQ(rig.Start(), 1);
    rig.info.wYear = 13;
    rig.info.wMonth = 6;
    rig.info.wDay = 14;
    rig.info.wHour = 8;
    rig.info.wMinute = 5;
    rig.info.wSecond = 9;
    EXPECT_EQ(rig.radar.SendDateFrame(), 0u);
    EXPECT_EQ(rig.radar.SendTimeFrame(), 0u);
    rig.sim.Listen(200, rig.stop);
    const auto& got = rig.sim.ReceivedFrames();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, radarsim::Received::Date);
    EXPECT_EQ(radarsim::HexBytes(got[0].bytes), "BB 31 02 02 0E 06 0D 00 BB");
    EXPECT_EQ(got[1].kind, radarsim::Received::Time);
    EXPECT_EQ(radarsim::HexBytes(got[1].bytes), "BB 31 02 03 09 05 08 00 AD");
    // Closed: refused with "not open".
    rig.clock.RunFree();
    rig.radar.Stop();
    EXPECT_EQ(rig.radar.SendDateFrame(), 6u);
}

TEST(RadarLine, StartAndStopJoinThePreviousWorker) {
    TempDevice device;
    TempDevDir devDir;
    FakeLine line(devDir, 4);
    GPS_INFO info{};
    info.settings = kDefaultGpsSettings;
    RecordingPrompts prompts;
    WorkerClock clock(100000, true);  // the worker runs free, as fast as it can
    CRadarModule radar(info, prompts, clock);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(radar.Start(), 1);
        ASSERT_TRUE(WaitFor([&] { return clock.Sleeps() > static_cast<uint64_t>(i) * 10 + 10; }));
    }
    radar.Stop();
    EXPECT_EQ(clock.Inside(), 0);
    EXPECT_EQ(clock.MaxInside(), 1);
    const uint64_t sleeps = clock.Sleeps();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(clock.Sleeps(), sleeps);
    EXPECT_FALSE(radar.IsOpen());
    EXPECT_FALSE(radar.IsWatching());
}

}  // namespace

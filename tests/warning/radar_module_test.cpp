// The radar link's decoding and alert logic, driven directly with chosen ticks.
#include "warning/radar_module.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "radar_prompts.h"
#include "support/recording_prompts.h"
#include "support/temp_device.h"

namespace {

GPS_INFO AllBandsInfo() {
    GPS_INFO info{};
    info.settings = kDefaultGpsSettings;  // radar mode 2: all bands
    return info;
}

// A module fed with chunks and run one cycle at a time at ticks of the test's choosing.
struct Timeline {
    explicit Timeline(uint32_t start = 100000) : now(start) {}

    void Chunk(const std::vector<uint8_t>& bytes) {
        // An exact-size copy, so that a read past the end is caught.
        std::vector<uint8_t> copy(bytes);
        radar.ParseFrames(copy.data(), static_cast<uint32_t>(copy.size()));
    }
    Prompts Cycle(uint32_t ms = 300) {
        now += ms;
        radar.RadarAlertTick(now);
        return prompts.Take();
    }

    GPS_INFO info = AllBandsInfo();
    RecordingPrompts prompts;
    platform::FakeClock clock;
    CRadarModule radar{info, prompts, clock};
    uint32_t now;
};

TEST(RadarFrames, ChunksGiveBandLevelAndCount) {
    struct Case {
        std::vector<uint8_t> chunk;
        int32_t band, level;
        bool counted;
    } cases[] = {
        {{0xAA, 0x52, 0xAA, 0x55}, RADAR_BAND_K, 2, true},   // a later no-signal code does not clear
        {{0xAA, 0x55, 0xAA, 0x52}, RADAR_BAND_K, 2, true},
        {{0xAA, 0x55}, RADAR_BAND_NONE, 2, true},
        {{0xAA, 0x50}, RADAR_BAND_K, 1, true},  // level 0 is raised to 1
        {{0xAA, 0x53}, RADAR_BAND_K, 3, true},
        {{0xAA, 0x58}, RADAR_BAND_KA, 1, true},
        {{0xAA, 0x5B}, RADAR_BAND_KA, 3, true},
        {{0xAA, 0x80}, RADAR_BAND_LASER, 3, true},
        {{0xAA, 0x54}, RADAR_BAND_NONE, 2, true},
        {{0xAA, 0x52, 0xAA, 0x5A}, RADAR_BAND_KA, 2, true},  // the last band code wins
        {{0x00, 0xAA, 0x52}, RADAR_BAND_K, 2, true},
        {{0xAA, 0x52, 0xAA}, RADAR_BAND_K, 2, true},  // torn frame at the end
        {{0xAA, 0x13, 0xAA, 0x51}, RADAR_BAND_K, 1, true},  // unknown code skipped
        {{0xAA, 0x51, 0xFF, 0xAA, 0x5A}, RADAR_BAND_KA, 2, true},  // odd garbage between frames
        {{0xAA, 0xAA, 0x53}, RADAR_BAND_K, 3, true},  // a stray lead byte
        // Nothing decodable: the earlier state (Ka, level 1) stays and no frame is counted.
        {{0x52, 0x53, 0x00}, RADAR_BAND_KA, 1, false},
        {{0xAA, 0x13}, RADAR_BAND_KA, 1, false},
        {{0xAA}, RADAR_BAND_KA, 1, false},
        {{0x51, 0xAA}, RADAR_BAND_KA, 1, false},
        {{}, RADAR_BAND_KA, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.chunk));
        Timeline t;
        t.Chunk({0xAA, 0x59});
        t.Chunk(c.chunk);
        EXPECT_EQ(t.radar.GetBand(), c.band);
        EXPECT_EQ(t.radar.GetLevel(), c.level);
        EXPECT_EQ(t.radar.GetFrameCount(), c.counted ? 2u : 1u);
    }
}

TEST(RadarModeGate, ModesAndSpeeds) {
    struct Case {
        const char* what;
        uint16_t mode, fix, speed, limit, section;
        int32_t band;
        int expected;
    } cases[] = {
        {"off passes the gate (the cycle stops earlier)", 0, 0, 0, 0, 0, RADAR_BAND_K, 1},
        {"city, K", 1, 0, 0, 0, 0, RADAR_BAND_K, 0},
        {"city, X", 1, 0, 0, 0, 0, RADAR_BAND_X, 0},
        {"city, Ka", 1, 0, 0, 0, 0, RADAR_BAND_KA, 1},
        {"all bands, K", 2, 0, 0, 0, 0, RADAR_BAND_K, 1},
        {"smart, under the limit", 3, 8, 50, 60, 0, RADAR_BAND_K, 0},
        {"smart, over the limit", 3, 8, 65, 60, 0, RADAR_BAND_K, 1},
        {"smart, no limit, slow", 3, 8, 35, 0, 0, RADAR_BAND_K, 0},
        {"smart, no limit, 45", 3, 8, 45, 0, 0, RADAR_BAND_K, 1},
        {"smart, no limit, exactly 40", 3, 8, 40, 0, 0, RADAR_BAND_K, 1},
        {"smart, section 99 means 60, at 55", 3, 8, 55, 120, 99, RADAR_BAND_K, 0},
        {"smart, section 99 means 60, at 61", 3, 8, 61, 0, 99, RADAR_BAND_K, 1},
        {"smart, even section code uses the warning limit", 3, 8, 61, 80, 98, RADAR_BAND_K, 0},
        {"smart, invalid fix under the limit, 30", 3, 2, 30, 60, 0, RADAR_BAND_K, 0},
        {"smart, invalid fix under the limit, 50", 3, 2, 50, 60, 0, RADAR_BAND_K, 1},
        {"smart, 100 and more always passes", 3, 8, 100, 120, 0, RADAR_BAND_K, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Timeline t;
        t.info.settings.wRadarMode = c.mode;
        t.info.wFixStatus = c.fix;
        t.info.wSpeed = c.speed;
        t.info.wWarnLimit = c.limit;
        t.info.wSectionCode = c.section;
        EXPECT_EQ(t.radar.PassesModeGate(c.band), c.expected);
    }
}

TEST(RadarAlert, NewBandIsNamedThenToneAtTheLevelsRate) {
    struct Case {
        uint8_t code;
        int32_t band, level;
        uint16_t name;
        uint32_t interval;
    } cases[] = {
        {0x51, RADAR_BAND_K, 1, 172, 800}, {0x52, RADAR_BAND_K, 2, 172, 400}, {0x53, RADAR_BAND_K, 3, 172, 200},
        {0x58, RADAR_BAND_KA, 1, 174, 800}, {0x5A, RADAR_BAND_KA, 2, 174, 400},
        {0x5B, RADAR_BAND_KA, 3, 174, 200}, {0x80, RADAR_BAND_LASER, 3, 176, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Timeline t;
        t.Chunk({0xAA, c.code});
        EXPECT_EQ(t.Cycle(), (Prompts{Name(c.name), Tone(c.interval)}));
        EXPECT_EQ(t.info.wRadarOnline, 1);
        EXPECT_EQ(t.info.wRadarAlert, 1);
        EXPECT_EQ(t.info.nRadarBand, c.band);
        EXPECT_EQ(t.info.nRadarLevel, c.level);
        // Confirmed: the tone only, never the name again.
        t.Chunk({0xAA, c.code});
        EXPECT_EQ(t.Cycle(), (Prompts{Tone(c.interval)}));
    }
}

TEST(RadarAlert, ToneFollowsTheLevelAndNameWaitsForAQuietSpell) {
    Timeline t;
    t.Chunk({0xAA, 0x51});
    EXPECT_EQ(t.Cycle(), (Prompts{Name(172), Tone(800)}));
    t.Chunk({0xAA, 0x53});
    EXPECT_EQ(t.Cycle(), (Prompts{Tone(200)}));
    EXPECT_EQ(t.info.nRadarLevel, 3);

    // The band goes; the alert is held for 1000 ms after its last confirmation.
    t.Chunk({0xAA, 0x55});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.Cycle(), Prompts{});
    EXPECT_EQ(t.info.wRadarAlert, 1);
    EXPECT_EQ(t.Cycle(), (Prompts{CancelTone()}));
    EXPECT_EQ(t.info.wRadarAlert, 0);

    // Back within 10 s of the last cycle that saw a band: tone only.
    t.Chunk({0xAA, 0x52});
    EXPECT_EQ(t.Cycle(8000), (Prompts{Tone(400)}));
    t.Chunk({0xAA, 0x55});
    t.Cycle(1100);
    ASSERT_EQ(t.info.wRadarAlert, 0);
    t.Chunk({0xAA, 0x52});
    EXPECT_EQ(t.Cycle(10000 - 1100), (Prompts{Tone(400)}));  // exactly 10000 ms
    t.Chunk({0xAA, 0x55});
    t.Cycle(1100);
    ASSERT_EQ(t.info.wRadarAlert, 0);
    // More than 10 s: named again.
    t.Chunk({0xAA, 0x52});
    EXPECT_EQ(t.Cycle(10001 - 1100), (Prompts{Name(172), Tone(400)}));
}

TEST(RadarAlert, AnotherBandIsShownOnlyAfter1600Ms) {
    Timeline t;
    t.Chunk({0xAA, 0x51});
    t.Cycle();
    t.prompts.Take();
    // Ka for up to 1600 ms after K was last confirmed: K stays shown, with Ka's level.
    for (uint32_t after = 300; after <= 1500; after += 300) {
        t.Chunk({0xAA, 0x5B});
        EXPECT_EQ(t.Cycle(), (Prompts{Tone(200)})) << after;
        EXPECT_EQ(t.info.nRadarBand, RADAR_BAND_K);
        EXPECT_EQ(t.info.nRadarLevel, 3);
    }
    t.Chunk({0xAA, 0x5B});
    t.Cycle(100);  // exactly 1600 ms
    EXPECT_EQ(t.info.nRadarBand, RADAR_BAND_K);
    t.Chunk({0xAA, 0x5B});
    EXPECT_EQ(t.Cycle(1), (Prompts{Name(174), Tone(200)}));
    EXPECT_EQ(t.info.nRadarBand, RADAR_BAND_KA);
}

TEST(RadarAlert, SilentModuleClearsTheBandThenGoesOffline) {
    // Near the wrap of the tick, which the timeouts must survive.
    Timeline t(0xFFFFFFFFu - 5000);
    t.Chunk({0xAA, 0x52});
    t.Cycle();
    t.prompts.Take();
    const uint32_t lastFrame = t.now;
    // The band is kept until 2000 ms have passed without a frame ...
    while (platform::TickElapsed(t.now + 300, lastFrame) <= 2000) EXPECT_EQ(t.Cycle(), (Prompts{Tone(400)}));
    EXPECT_EQ(t.radar.GetBand(), RADAR_BAND_K);
    t.Cycle();
    EXPECT_EQ(t.radar.GetBand(), RADAR_BAND_NONE);
    // ... and the alert 1000 ms after its last confirmation.
    EXPECT_EQ(t.info.wRadarAlert, 1);
    t.Cycle(700);
    EXPECT_EQ(t.info.wRadarAlert, 1);
    EXPECT_EQ(t.Cycle(1), (Prompts{CancelTone()}));
    EXPECT_EQ(t.info.wRadarAlert, 0);

    // Online until 60000 ms have passed without a frame.
    t.Cycle(platform::TickElapsed(lastFrame + 60000, t.now));
    EXPECT_EQ(t.info.wRadarOnline, 1);
    EXPECT_EQ(t.Cycle(1), (Prompts{CancelTone()}));
    EXPECT_EQ(t.info.wRadarOnline, 0);
    // The next frame brings it back.
    t.Chunk({0xAA, 0x52});
    EXPECT_EQ(t.Cycle(), (Prompts{Name(172), Tone(400)}));
    EXPECT_EQ(t.info.wRadarOnline, 1);
}

TEST(RadarAlert, RadarModeOffAndCity) {
    Timeline t;
    t.Chunk({0xAA, 0x52});
    t.Cycle();
    t.prompts.Take();
    t.info.settings.wRadarMode = 0;
    t.Chunk({0xAA, 0x52});
    EXPECT_EQ(t.Cycle(), (Prompts{CancelTone()}));
    EXPECT_EQ(t.info.wRadarOnline, 0);
    EXPECT_EQ(t.info.wRadarAlert, 0);

    // City mode: K is shown, neither named nor toned; Ka is.
    Timeline city;
    city.info.settings.wRadarMode = 1;
    city.Chunk({0xAA, 0x52});
    EXPECT_EQ(city.Cycle(), (Prompts{CancelTone()}));
    EXPECT_EQ(city.info.wRadarAlert, 1);
    EXPECT_EQ(city.info.nRadarBand, RADAR_BAND_K);
    city.Chunk({0xAA, 0x52});
    EXPECT_EQ(city.Cycle(), (Prompts{CancelTone()}));
    city.Chunk({0xAA, 0x5A});
    city.Cycle(1700);
    EXPECT_EQ(city.info.nRadarBand, RADAR_BAND_KA);
    city.Chunk({0xAA, 0x5A});
    EXPECT_EQ(city.Cycle(), (Prompts{Tone(400)}));
}

TEST(RadarAlert, PauseClearsTheAlertAndResumeRunsAgain) {
    Timeline t;
    t.radar.ResumeAlerts();
    EXPECT_TRUE(t.radar.IsRunning());
    t.Chunk({0xAA, 0x52});
    t.Cycle();
    t.prompts.Take();
    t.radar.PauseAlerts();
    EXPECT_FALSE(t.radar.IsRunning());
    EXPECT_EQ(t.radar.GetBand(), RADAR_BAND_NONE);
    EXPECT_EQ(t.radar.GetFrameCount(), 0u);
    EXPECT_EQ(t.info.wRadarOnline, 0);
    EXPECT_EQ(t.info.wRadarAlert, 0);
    EXPECT_EQ(t.prompts.Take(), (Prompts{CancelTone()}));
    t.radar.PauseAlerts();  // already paused: nothing
    EXPECT_EQ(t.prompts.Take(), Prompts{});
    t.radar.ResumeAlerts();
    EXPECT_TRUE(t.radar.IsRunning());
}

TEST(RadarFrames, DateAndTimeFrames) {
    GPS_INFO info{};
    info.wYear = 13;
    info.wMonth = 6;
    info.wDay = 14;
    info.wHour = 8;
    info.wMinute = 5;
    info.wSecond = 9;
    EXPECT_EQ(MakeRadarDateFrame(info), (RadarFrame{0xBB, 0x31, 0x02, 0x02, 0x0E, 0x06, 0x0D, 0x00, 0xBB}));
    EXPECT_EQ(MakeRadarTimeFrame(info), (RadarFrame{0xBB, 0x31, 0x02, 0x03, 0x09, 0x05, 0x08, 0x00, 0xAD}));
    // Low 8 bits of each field; the check byte wraps.
    info.wDay = 0x1FF;
    info.wMonth = 12;
    info.wYear = 99;
    EXPECT_EQ(MakeRadarDateFrame(info), (RadarFrame{0xBB, 0x31, 0x02, 0x02, 0xFF, 0x0C, 0x63, 0x00,
                                                    static_cast<uint8_t>(((0xF0 + 0xFF + 0x0C + 0x63) & 0xFF) ^ 0xAA)}));
}

TEST(RadarConfig, PortAndBaudFromRfConfig) {
    TempDevice device;
    struct Case {
        const char* what;
        const char* file;  // nullptr: no file
        int port, baud;
    } cases[] = {
        {"no file", nullptr, 4, 9600},
        {"keys in any case", "PORT=3\r\nBaund=9600", 3, 9600},
        {"blanks around values", "port = 7 \r\nbaund=\t19200\r\n", 7, 19200},
        {"missing baud key", "port=2\r\n", 2, 0},
        {"not a number", "port=x\nbaund=96oo", 0, 96},
        {"empty file", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = device.ProgramFile("RFConfig.DAT");
        std::remove(path.c_str());
        if (c.file) device.WriteFile("vkr/RFConfig.DAT", c.file);
        RADAR_PORT_CONFIG config = ReadRadarPortConfig();
        EXPECT_EQ(config.nPort, c.port);
        EXPECT_EQ(config.nBaudRate, c.baud);
    }
    // A key beyond the first 100 bytes is not seen.
    device.WriteFile("vkr/RFConfig.DAT", "port=5\r\n" + std::string(100, '#') + "\r\nbaund=4800\r\n");
    EXPECT_EQ(ReadRadarPortConfig().nBaudRate, 0);
}

}  // namespace

/*
 * Tests of the NMEA drive writer and the feeder, called directly as functions and not through the
 * program. The data takes the same path in the tests as in use: CSV text becomes waypoints,
 * PlanDrive turns these into timed fixes, the Format functions and WriteDrive turn fixes into
 * sentences, and PlanFeed cuts a log into pieces with pauses for Feed to play. The last test runs
 * Feed in a thread and reads the bytes back through a SerialDevice.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

#include "platform/io/serial.h"
#include "support/serial_line.h"
#include "tools/mknmea/feed.h"
#include "tools/mknmea/route_drive.h"

using namespace mknmea;

TEST(NmeaWriter, KnownAnswers) {
    // The textbook GGA example and its published checksum.
    EXPECT_EQ(NmeaChecksum("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), "47");
    // Pins the framing: dollar sign, body, star, checksum, CR LF. The later expectations build
    // their text with NmeaSentence, so they compare bodies and rely on this line for the rest.
    EXPECT_EQ(NmeaSentence("GPXXX,1"), "$GPXXX,1*" + NmeaChecksum("GPXXX,1") + "\r\n");

    // Degrees become whole degrees followed by minutes with four decimals, two digits of degrees
    // for latitude and three for longitude; the sign moves into the letter. 5.123456 has 0.123456
    // * 60 = 7.4074 minutes, giving 0507.4074. 22.99999999 has minutes that round up to 60.0000,
    // which must carry into the degrees as 2300.0000 and not stay as 2260.0000.
    struct Case {
        double deg;
        bool lat;
        const char* text;
    } cases[] = {{30.5, true, "3030.0000,N"},      {-30.5, true, "3030.0000,S"},
                 {120.5, false, "12030.0000,E"},   {-0.25, false, "00015.0000,W"},
                 {22.99999999, true, "2300.0000,N"}, {5.123456, true, "0507.4074,N"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.lat ? FormatLatitude(c.deg) : FormatLongitude(c.deg), c.text) << c.deg;

    NmeaFix f;
    ASSERT_TRUE(ParseUtc("2026-12-15T08:00:07Z", f.utcMs));
    f.valid = true;
    // Values with round results: 0.54 * 60 = 32.4 minutes, 0.93 * 60 = 55.8 minutes, and 18.52
    // km/h is exactly 10 knots.
    f.latitude = 22.54;
    f.longitude = 113.93;
    f.speedKmh = 18.52;
    f.courseDeg = 90;
    f.satellites = 8;
    EXPECT_EQ(FormatRmc(f), NmeaSentence("GPRMC,080007.00,A,2232.4000,N,11355.8000,E,10.00,90.0,151226,,,A"));
    EXPECT_EQ(FormatGga(f), NmeaSentence("GPGGA,080007.00,2232.4000,N,11355.8000,E,1,08,0.9,50.0,M,0.0,M,,"));
    EXPECT_EQ(FormatGsa(f), NmeaSentence("GPGSA,A,3,03,06,11,14,17,19,22,28,,,,,1.6,0.9,1.3"));
    // Without a fix RMC still carries time and date, but position, speed and course stay empty,
    // and status and mode become V and N.
    f.valid = false;
    EXPECT_EQ(FormatRmc(f), NmeaSentence("GPRMC,080007.00,V,,,,,,,151226,,,N"));
    // The satellites in view are listed even though the fix is now invalid. Ten of them at four to
    // a sentence take three sentences, the last holding two.
    std::string gsv = FormatGsv(f);
    EXPECT_EQ(gsv.rfind("$GPGSV,3,1,10,03,67,045,44,", 0), 0u);
    EXPECT_NE(gsv.find("$GPGSV,3,3,10,31,08,110,25,32,47,170,40*"), std::string::npos);
    // An epoch ends with its RMC.
    std::string epoch = FormatEpoch(f, false);
    // find gives the first RMC, so this also proves that the epoch holds no earlier one.
    EXPECT_EQ(epoch.find("$GPRMC"), epoch.size() - FormatRmc(f).size());
}

TEST(NmeaWriter, RouteCsvIsCheckedLineByLine) {
    std::vector<RouteWaypoint> route;
    std::string error;
    // Accepted variations: CR LF and LF mixed, a blank line between rows, and spaces around a
    // number.
    ASSERT_TRUE(ParseRouteCsv("lat,lon,speed_kmh,stop_s\r\n22.5,113.9,60,2\n\n-22.6, -113.9 ,0,0\n", route, error));
    ASSERT_EQ(route.size(), 2u);
    EXPECT_EQ(route[1].latitude, -22.6);
    EXPECT_EQ(route[1].longitude, -113.9);
    EXPECT_EQ(route[0].stopS, 2);

    // In order: no text, a wrong header, a header without rows, a field too few, a field too many,
    // a latitude beyond 90, a field that is no number, and a leg between two places at speed 0.
    for (const char* bad : {"", "lat,lon\n1,2\n", "lat,lon,speed_kmh,stop_s\n", "lat,lon,speed_kmh,stop_s\n1,2,3\n",
                            "lat,lon,speed_kmh,stop_s\n1,2,3,4,5\n", "lat,lon,speed_kmh,stop_s\n91,2,3,4\n",
                            "lat,lon,speed_kmh,stop_s\n1,x,3,4\n",
                            "lat,lon,speed_kmh,stop_s\n1,2,0,0\n1.1,2,0,0\n"})
        EXPECT_FALSE(ParseRouteCsv(bad, route, error)) << bad;
    EXPECT_FALSE(error.empty());
}

TEST(NmeaWriter, DriveFollowsTheLegsAndStops) {
    // 0.01 degrees of latitude due north (1111.95 m) at 40 km/h: about 100 s, then 3 s standing.
    std::vector<RouteWaypoint> route = {{30.0, 120.0, 40, 2}, {30.01, 120.0, 0, 3}};
    DriveOptions o;
    ASSERT_TRUE(ParseUtc("2026-12-15T23:59:58Z", o.startUtcMs));
    std::vector<NmeaFix> epochs = PlanDrive(route, o);
    // 40 km/h is 11.11 m/s, so the leg takes 100.08 s. With the stops of 2 s and 3 s the drive
    // lasts 105.08 s, and the last whole second inside it is 105.
    ASSERT_EQ(epochs.size(), 3u + 106u);  // 0..105 s of drive, after three without a fix
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(epochs[i].valid);
    const NmeaFix& first = epochs[3];
    EXPECT_TRUE(first.valid);
    EXPECT_EQ(first.utcMs - epochs[0].utcMs, 3000);
    EXPECT_EQ(first.latitude, 30.0);
    EXPECT_EQ(first.speedKmh, 0);  // standing at the start
    // 52 s into the drive, 2 s of them standing, leaves 50 s of motion: about 556 m, half the leg.
    // The tolerance of 0.0002 degrees is some 22 m, or two seconds of driving.
    EXPECT_NEAR(epochs[3 + 52].latitude, 30.005, 0.0002);
    EXPECT_EQ(epochs[3 + 52].speedKmh, 40);
    EXPECT_NEAR(epochs[3 + 52].courseDeg, 0.0, 1e-6);
    EXPECT_EQ(epochs.back().latitude, 30.01);
    EXPECT_EQ(epochs.back().speedKmh, 0);
    EXPECT_NEAR(DistanceM(30.0, 120.0, 30.01, 120.0), 1111.95, 0.1);
    // Along a great circle the starting bearing to a point on the same parallel is slightly less
    // than 90, here by about 0.025 degrees, hence the tolerance.
    EXPECT_NEAR(BearingDeg(30.0, 120.0, 30.0, 120.1), 90.0, 0.05);

    // The date rolls over at midnight in the sentences; GSV comes every five seconds.
    std::string text = WriteDrive(epochs, 1.0);
    EXPECT_NE(text.find("$GPRMC,235959.00,V,,,,,,,151226"), std::string::npos);
    EXPECT_NE(text.find("$GPRMC,000000.00,V,,,,,,,161226"), std::string::npos);
    size_t gsvGroups = 0;
    for (size_t at = 0; (at = text.find("$GPGSV,3,1,", at)) != std::string::npos; ++at) ++gsvGroups;
    // Counting sentence 1 of 3 counts groups, not sentences. The division rounds up because the
    // first epoch has a group too: 109 epochs give 22.
    EXPECT_EQ(gsvGroups, (epochs.size() + 4) / 5);

    o.rateHz = 5;
    // The lead without a fix is counted in epochs, not seconds, so it stays at three when the rate
    // rises. The drive then has five epochs a second plus the one at time 0.
    EXPECT_EQ(PlanDrive(route, o).size(), 3u + 5u * 105u + 1u);
}

// Called directly (not through the CSV reader), a route that cannot be driven gives no
// drive at once, instead of a leg that never ends.
TEST(NmeaWriter, ARouteThatCannotBeDrivenGivesNoDrive) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<RouteWaypoint> route;
        double rate;
    };
    // Each row breaks one rule. The leg that takes years is finite but hopeless: 1.1 km at
    // 0.000001 km/h is over a million hours.
    const Case cases[] = {
        {"a leg at 0 km/h", {{30.0, 120.0, 0, 0}, {30.01, 120.0, 0, 0}}, 1},
        {"a negative speed", {{30.0, 120.0, -40, 0}, {30.01, 120.0, 0, 0}}, 1},
        {"a speed that is no number", {{30.0, 120.0, nan, 0}, {30.01, 120.0, 0, 0}}, 1},
        {"an endless speed", {{30.0, 120.0, inf, 0}, {30.01, 120.0, 0, 0}}, 1},
        {"a leg that takes years", {{30.0, 120.0, 1e-6, 0}, {30.01, 120.0, 0, 0}}, 1},
        {"an endless stop", {{30.0, 120.0, 40, inf}}, 1},
        {"a negative stop", {{30.0, 120.0, 40, -1}}, 1},
        {"a place that is no number", {{nan, 120.0, 40, 0}, {30.01, 120.0, 0, 0}}, 1},
        {"no such place", {{30.0, 200.0, 40, 0}, {30.01, 120.0, 0, 0}}, 1},
        {"no rate", {{30.0, 120.0, 40, 1}}, 0},
        {"a rate that is no number", {{30.0, 120.0, 40, 1}}, nan},
        {"no waypoints", {}, 1},
    };
    for (const Case& c : cases) {
        DriveOptions o;
        o.rateHz = c.rate;
        EXPECT_TRUE(PlanDrive(c.route, o).empty()) << c.what;
        EXPECT_NE(RouteProblem(c.route, c.rate), "") << c.what;
    }
    // Standing still needs no speed: a waypoint repeated, or a single one with a stop.
    DriveOptions o;
    EXPECT_EQ(RouteProblem({{30.0, 120.0, 0, 2}, {30.0, 120.0, 0, 1}}, 1), "");
    // Stops of 2 s and 1 s give epochs at 0, 1, 2 and 3 s; the single waypoint without a stop
    // below still gives the one at 0.
    EXPECT_EQ(PlanDrive({{30.0, 120.0, 0, 2}, {30.0, 120.0, 0, 1}}, o).size(), 3u + 4u);
    EXPECT_EQ(PlanDrive({{30.0, 120.0, 0, 0}}, o).size(), 3u + 1u);
}

TEST(NmeaFeed, PacesByTheSentenceTimes) {
    // A new piece starts where the time changes. GGA and RMC of the same second stay together, and
    // GSV, which has no time, stays with the piece before it.
    std::string file =
        "$GPGGA,235958.00,x*00\r\n$GPRMC,235958.00,x*00\r\n$GPGSV,1*00\r\n"
        "$GPRMC,235959.50,x*00\r\n$GPRMC,000000.50,x*00\r\n$GPRMC,123000,x*00\r\n";
    std::vector<FeedPiece> pieces = PlanFeed(file);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0].pauseMs, 0u);
    EXPECT_EQ(pieces[0].bytes, "$GPGGA,235958.00,x*00\r\n$GPRMC,235958.00,x*00\r\n$GPGSV,1*00\r\n");
    EXPECT_EQ(pieces[1].pauseMs, 1500u);
    EXPECT_EQ(pieces[2].pauseMs, 1000u);  // past midnight
    // The step from just after midnight to 12:30 is replaced by one second, so a gap in a log does
    // not stall the replay for hours.
    EXPECT_EQ(pieces[3].pauseMs, 1000u);  // a jump in the log
    std::string joined;
    for (const FeedPiece& p : pieces) joined += p.bytes;
    // Planning may cut the log but must not lose, add or reorder a byte.
    EXPECT_EQ(joined, file);

    // Text without times is still paced: it goes out in blocks with a fixed pause between them.
    std::vector<FeedPiece> untimed = PlanFeed(std::string(100, 'x'));
    ASSERT_EQ(untimed.size(), 3u);
    EXPECT_EQ(untimed[1].pauseMs, 100u);
}

TEST(NmeaFeed, ReplaysIntoALineOfItsOwn) {
    TempDevDir dir;
    std::string file = "$GPRMC,080000,A*00\r\n$GPRMC,080001,A*00\r\n";
    std::atomic<bool> stop{false};
    int result = -1;
    // The thread works on this function's locals by reference, and result is a plain int, so it is
    // read only after join.
    std::thread feeder([&] { result = Feed(PlanFeed(file), dir.Node(1), stop); });

    platform::SerialDevice dev;
    auto start = std::chrono::steady_clock::now();
    // The feeder may not have set up its line yet when the reader gets here, so opening is retried
    // for up to 3 s.
    while (dev.Open(u"COM1:") != 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(dev.IsOpen());
    std::string got;
    std::chrono::steady_clock::time_point firstAt{}, secondAt{};
    // A read may return nothing or part of a sentence, so the bytes are collected until the whole
    // log is there. The 5 s limit runs from before the open and ends the loop if bytes go missing.
    while (got.size() < file.size() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        char buf[128];
        size_t n = 0;
        dev.Read(buf, sizeof buf, n);
        if (n > 0 && got.empty()) firstAt = std::chrono::steady_clock::now();
        got.append(buf, n);
        if (got.size() == file.size()) secondAt = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    dev.Close();
    feeder.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got, file);
    // The sentences are 1 s apart. Polling can notice the first bytes late, which shortens the
    // measured gap, so 200 ms are allowed for that.
    EXPECT_GE(secondAt - firstAt, std::chrono::milliseconds(800));
    EXPECT_FALSE(std::filesystem::is_symlink(dir.Node(1)));  // the link goes with the line
}

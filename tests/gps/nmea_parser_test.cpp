/*
 * Checks how CNmeaParser turns receiver bytes into its public record, from sentence assembly and
 * checksums down to single fields and numbers. Most tests build sentences with the helpers of
 * support/nmea_builder.h, push them through Feed and then read the record's members and counters.
 * Describe flattens that record to text, so that two parsers, or one parser before and after a
 * call, can be compared at once. ReceiverSecond is the shared input, and several tests expect its
 * exact numbers and sentence count. A parser keeps its record from one Feed to the next, so the
 * order of calls inside a test matters.
 */
#include "gps/nmea_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/nmea_builder.h"

namespace {

// The bytes may stop anywhere in a sentence; the parser carries the unfinished part over to the
// next call.
void Feed(CNmeaParser& p, std::string_view bytes) { p.InputData(NmeaBytes(bytes), static_cast<int>(bytes.size())); }

// Every member of the record, for comparing two parsers.
std::string Describe(const CNmeaParser& p, bool withSentenceCount = true) {
    // Pass false for withSentenceCount where the record should match but the number of sentences
    // seen may differ, as after Reset or after a GSV that is ignored.
    std::ostringstream o;
    // 17 significant digits tell any two different doubles apart, so equal text means equal values
    // and not merely close ones.
    o.precision(17);
    if (withSentenceCount) o << p.m_nSentenceCount;
    // The unary plus promotes small integers to int; without it a byte-sized member would be
    // printed as a character.
    o << " GGA " << +p.m_nGgaHour << ':' << +p.m_nGgaMinute << ':' << +p.m_nGgaSecond
      << ' ' << p.m_dGgaLatitude << ' ' << p.m_dGgaLongitude << ' ' << +p.m_nGgaQuality << ' '
      << +p.m_nGgaSatsInUse << ' ' << p.m_dGgaHdop << ' ' << p.m_nGgaCount << ' ' << p.m_dGgaAltitude;
    o << " GSA " << p.m_cGsaMode << +p.m_nGsaFixType;
    for (uint16_t prn : p.m_wGsaPrn) o << ',' << prn;
    o << ' ' << p.m_dGsaPdop << ' ' << p.m_dGsaHdop << ' ' << p.m_dGsaVdop << ' ' << p.m_nGsaCount;
    o << " GSV " << p.m_wGsvSatsInView;
    for (const GPS_SATELLITE& s : p.m_gsvSatellites)
        o << ',' << s.wPrn << '/' << s.wSnr << '/' << s.bInUse << '/' << s.wAzimuth << '/' << s.wElevation;
    o << ' ' << p.m_nGsvCount;
    o << " RMB " << p.m_cRmbStatus << ' ' << p.m_dRmbCrossTrack << ' ' << p.m_cRmbSteer << ' ' << p.m_szRmbOrigin
      << '|' << p.m_szRmbDestination << ' ' << p.m_dRmbDestLatitude << ' ' << p.m_dRmbDestLongitude << ' '
      << p.m_dRmbRange << ' ' << p.m_dRmbBearing << ' ' << p.m_dRmbClosingVelocity << ' ' << p.m_cRmbArrival << ' '
      << p.m_nRmbCount;
    o << " RMC " << +p.m_nRmcHour << ':' << +p.m_nRmcMinute << ':' << +p.m_nRmcSecond << ' ' << p.m_cRmcStatus
      << ' ' << p.m_dRmcLatitude << ' ' << p.m_dRmcLongitude << ' ' << p.m_dRmcSpeed << ' ' << p.m_dRmcCourse
      << ' ' << +p.m_nRmcDay << '/' << +p.m_nRmcMonth << '/' << p.m_wRmcYear << ' ' << p.m_dRmcMagVar << ' '
      << p.m_nRmcCount << ' ' << p.m_szRmcDate << ' ' << p.m_szRmcTime;
    o << " ZDA " << +p.m_nZdaHour << ':' << +p.m_nZdaMinute << ':' << +p.m_nZdaSecond << ' ' << +p.m_nZdaDay << '/'
      << +p.m_nZdaMonth << '/' << p.m_wZdaYear << ' ' << +p.m_nZdaZoneHours << ':' << +p.m_nZdaZoneMinutes << ' '
      << p.m_nZdaCount;
    return o.str();
}

// A realistic second of receiver output, with noise between the sentences.
std::string ReceiverSecond() {
    // Eight sentences count here: GGA, GSA, two GSV, VTG, RMC, RMB and ZDA; the garbage line adds
    // none. The GSA stands before the GSVs because their in-use flags are checked against its list
    // of 4, 5, 9 and 12.
    return GgaSentence() +
           NmeaFields("GPGSA", {"A", "3", "04", "05", "09", "12", "", "", "", "", "", "", "", "", "2.5", "1.3", "2.1"}) +
           NmeaFields("GPGSV", {"2", "1", "07", "04", "40", "083", "46", "05", "12", "270", "38", "07", "77", "011",
                                "", "09", "33", "174", "41"}) +
           "garbage without a dollar\r\n" +
           NmeaFields("GPGSV", {"2", "2", "07", "12", "05", "300", "20", "17", "60", "123", "35", "20", "03", "355", ""}) +
           NmeaFields("GPVTG", {"054.7", "T", "034.4", "M", "005.5", "N", "010.2", "K"}) +
           RmcSentence([](NmeaRmc& r) { r.knots = "10.0"; r.course = "54.7"; }) +
           NmeaFields("GPRMB", {"A", "0.66", "L", "003", "004", "4917.24", "N", "12309.57", "W", "001.3", "052.5",
                                "000.5", "V"}) +
           NmeaFields("GPZDA", {"083015.00", "15", "06", "2024", "08", "30"});
}

}  // namespace

// Each case goes to a fresh parser, so both counters start at 0. A sentence with an unknown
// address still raises the sentence counter, while the RMC counter moves only for GPRMC.
TEST(NmeaParser, AssemblyDispatchesOnlyWholeSentences) {
    const std::string rmc = RmcSentence();
    // The text between the dollar and the star, which is what the checksum covers. It starts with
    // GPRMC, so substr(2) below drops the talker and substr(5) the whole address.
    const std::string body = rmc.substr(1, rmc.find('*') - 1);
    // A text body whose checksum comes out as the wanted value.
    const auto withChecksum = [](uint8_t wanted) {
        const std::string base = "GPTXT,checksum ";
        // The checksum is an XOR, so appending wanted XOR current brings the total to wanted. The
        // base text gives 4E; for 4F the pad is 01, and for A4 it is EA.
        const char pad = static_cast<char>(wanted ^ std::stoi(NmeaChecksum(base), nullptr, 16));
        return base + pad;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int sentences;
        int rmcs;
    };
    // The 255 limit counts the characters behind the address and its comma. Past it the sentence
    // is dropped and the parser waits for the next dollar, so the RMC behind it still counts. A
    // dollar inside the data starts nothing new, so that case loses both sentences. In the last
    // case substr(0, 11) keeps the dollar, seven characters of body, the star and two digits,
    // which cuts off the line end.
    const Case cases[] = {
        {"correct checksum, CR LF behind", rmc, 1, 1},
        {"no checksum: taken at the carriage return", "$" + body + "\r\n", 1, 1},
        {"wrong checksum", "$" + body + "*00\r\n", 0, 0},
        {"bytes before the dollar are ignored", "noise" + rmc, 1, 1},
        {"other talker is only counted", NmeaSentence("GN" + body.substr(2)), 1, 0},
        {"seven-character address is counted", NmeaSentence("GPRMCXX" + body.substr(5)), 1, 0},
        {"eighth address character abandons", NmeaSentence("GPRMCXXX" + body.substr(5)), 0, 0},
        {"dollar inside the data is data", "$GPTXT,cut short" + rmc, 0, 0},
        {"upper-case checksum 4F", "$" + withChecksum(0x4F) + "*4F\r\n", 1, 0},
        {"lower-case second digit 4f is dropped", "$" + withChecksum(0x4F) + "*4f\r\n", 0, 0},
        {"lower-case first digit a4 is accepted", "$" + withChecksum(0xA4) + "*a4\r\n", 1, 0},
        {"255 data characters", NmeaSentence("GPTXT," + std::string(255, 'x')), 1, 0},
        {"256th data character abandons, the next sentence counts",
         NmeaSentence("GPTXT," + std::string(256, 'x')) + rmc, 1, 1},
        {"two sentences on one line", NmeaSentence("GPTXT,a").substr(0, 11) + rmc, 2, 1},
    };
    for (const Case& c : cases) {
        CNmeaParser p;
        Feed(p, c.bytes);
        EXPECT_EQ(p.m_nSentenceCount, c.sentences) << c.name;
        EXPECT_EQ(p.m_nRmcCount, c.rmcs) << c.name;
    }
}

TEST(NmeaParser, SentenceCompletesAtItsSecondChecksumCharacter) {
    const std::string rmc = RmcSentence();
    const size_t star = rmc.find('*');
    CNmeaParser p;
    // star + 2 bytes end with the first checksum digit, so nothing may be decoded yet. The single
    // byte fed next completes the sentence without waiting for a line end.
    Feed(p, rmc.substr(0, star + 2));
    EXPECT_EQ(p.m_nRmcCount, 0);
    Feed(p, rmc.substr(star + 2, 1));
    EXPECT_EQ(p.m_nRmcCount, 1);
    const std::string after = Describe(p);
    // A carriage return completes a sentence that has no checksum, so this makes sure that it does
    // not count a finished one again.
    Feed(p, "\r\n\r\n");
    EXPECT_EQ(Describe(p), after);
}

TEST(NmeaParser, AnyChunkingGivesTheSameRecord) {
    const std::string stream = ReceiverSecond() + ReceiverSecond();
    CNmeaParser whole;
    Feed(whole, stream);
    // Two seconds of eight sentences each.
    EXPECT_EQ(whole.m_nSentenceCount, 16);
    EXPECT_EQ(whole.m_nRmcCount, 2);
    // Chunks of one byte cut the stream at every position; the larger sizes move the cuts through
    // addresses, data, checksums and noise. substr shortens the last piece by itself.
    for (size_t chunk = 1; chunk <= 50; ++chunk) {
        CNmeaParser p;
        for (size_t at = 0; at < stream.size(); at += chunk) Feed(p, stream.substr(at, chunk));
        ASSERT_EQ(Describe(p), Describe(whole)) << "chunk " << chunk;
    }
}

// Reset clears the decoded record, but neither the sentence counter nor the bytes of a
// half-received sentence, so a reset in mid-stream loses no fix.
TEST(NmeaParser, ResetKeepsTheSentenceBeingAssembled) {
    CNmeaParser p;
    Feed(p, ReceiverSecond());
    const std::string rmc = RmcSentence([](NmeaRmc& r) { r.knots = "1.0"; });
    Feed(p, rmc.substr(0, 30));
    p.Reset();
    // The sentence counter is left out because it stays at 8, while a new parser has 0.
    EXPECT_EQ(Describe(p, false), Describe(CNmeaParser{}, false));
    EXPECT_EQ(p.m_nSentenceCount, 8);
    Feed(p, rmc.substr(30));
    EXPECT_EQ(p.m_nSentenceCount, 9);
    // The RMC count is 1 and not 2, since Reset cleared the one from ReceiverSecond.
    EXPECT_EQ(p.m_nRmcCount, 1);
    EXPECT_DOUBLE_EQ(p.m_dRmcSpeed, 1.86);
}

TEST(NmeaParser, RmcDecoding) {
    CNmeaParser p;
    Feed(p, RmcSentence([](NmeaRmc& r) {
             r.time = "235959.250";
             r.lat = "3030.0000";
             r.ns = 'S';
             r.lon = "12030.0000";
             r.ew = 'E';
             r.knots = "10.0";
             r.course = "271.5";
             r.date = "311224";
             r.magVar = "3.5";
             r.magEw = 'W';
         }));
    EXPECT_EQ(p.m_nRmcCount, 1);
    EXPECT_EQ(p.m_cRmcStatus, 'A');
    EXPECT_EQ(+p.m_nRmcHour, 23);
    EXPECT_EQ(+p.m_nRmcMinute, 59);
    EXPECT_EQ(+p.m_nRmcSecond, 59);
    EXPECT_STREQ(p.m_szRmcTime, "235959");
    // Positions are ddmm.mmmm: 3030.0000 is 30 degrees and 30 minutes, 30 + 30 / 60 = 30.5, and S
    // makes it negative. The west variation below changes sign in the same way.
    EXPECT_DOUBLE_EQ(p.m_dRmcLatitude, -30.5);
    EXPECT_DOUBLE_EQ(p.m_dRmcLongitude, 120.5);
    EXPECT_DOUBLE_EQ(p.m_dRmcSpeed, 18.6);  // the factor is 1.86
    EXPECT_DOUBLE_EQ(p.m_dRmcCourse, 271.5);
    EXPECT_EQ(+p.m_nRmcDay, 31);
    EXPECT_EQ(+p.m_nRmcMonth, 12);
    EXPECT_EQ(p.m_wRmcYear, 2024);
    EXPECT_STREQ(p.m_szRmcDate, "311224");
    EXPECT_DOUBLE_EQ(p.m_dRmcMagVar, -3.5);

    // A warning RMC still counts; an empty speed is 0; a short time field clears the text.
    Feed(p, RmcSentence([](NmeaRmc& r) { r.time = "0102"; r.status = 'V'; r.knots = ""; }));
    EXPECT_EQ(p.m_nRmcCount, 2);
    EXPECT_EQ(p.m_cRmcStatus, 'V');
    EXPECT_EQ(p.m_dRmcSpeed, 0);
    EXPECT_STREQ(p.m_szRmcTime, "0102");
    // The missing digits read as 0; the 59 of the sentence before is not kept.
    EXPECT_EQ(+p.m_nRmcSecond, 0);

    // The counters wrap after years of sentences instead of overflowing.
    p.m_nRmcCount = INT32_MAX;
    // A plain signed increment past INT32_MAX is undefined behaviour in C++, so the counter has to
    // wrap in a defined way to reach INT32_MIN.
    Feed(p, RmcSentence());
    EXPECT_EQ(p.m_nRmcCount, INT32_MIN);
}

TEST(NmeaParser, GgaZdaAndRmbDecoding) {
    CNmeaParser p;
    // The GGA values expected below come from the defaults of GgaSentence, the ZDA and RMB values
    // from the fields written out in ReceiverSecond.
    Feed(p, ReceiverSecond());
    EXPECT_EQ(+p.m_nGgaHour, 8);
    EXPECT_EQ(+p.m_nGgaSecond, 15);
    EXPECT_NEAR(p.m_dGgaLatitude, 31 + 12.3456 / 60, 1e-12);
    EXPECT_NEAR(p.m_dGgaLongitude, 121 + 28.6789 / 60, 1e-12);
    EXPECT_EQ(+p.m_nGgaQuality, 1);
    EXPECT_EQ(+p.m_nGgaSatsInUse, 8);
    EXPECT_DOUBLE_EQ(p.m_dGgaHdop, 0.9);
    EXPECT_DOUBLE_EQ(p.m_dGgaAltitude, 12.5);

    EXPECT_EQ(+p.m_nZdaDay, 15);
    EXPECT_EQ(+p.m_nZdaMonth, 6);
    EXPECT_EQ(p.m_wZdaYear, 2024);
    EXPECT_EQ(+p.m_nZdaZoneHours, 8);
    EXPECT_EQ(+p.m_nZdaZoneMinutes, 30);

    EXPECT_EQ(p.m_cRmbStatus, 'A');
    EXPECT_EQ(p.m_cRmbSteer, 'L');
    EXPECT_STREQ(p.m_szRmbOrigin, "003");
    EXPECT_STREQ(p.m_szRmbDestination, "004");
    // 4917.24 N is 49 degrees and 17.24 minutes, about 49.2873; 12309.57 W becomes about
    // -123.1595. The small tolerance allows for rounding in the division by 60.
    EXPECT_NEAR(p.m_dRmbDestLatitude, 49 + 17.24 / 60, 1e-12);
    EXPECT_NEAR(p.m_dRmbDestLongitude, -(123 + 9.57 / 60), 1e-12);
    EXPECT_DOUBLE_EQ(p.m_dRmbBearing, 52.5);
    EXPECT_EQ(p.m_cRmbArrival, 'V');

    // Only the first 24 characters of a field are used; a negative zone is kept signed.
    Feed(p, NmeaFields("GPRMB", {"A", "", "R", std::string(30, 'o'), "dest"}));
    EXPECT_STREQ(p.m_szRmbOrigin, std::string(24, 'o').c_str());
    Feed(p, NmeaFields("GPZDA", {"010203", "1", "2", "2025", "-05", "00"}));
    EXPECT_EQ(+p.m_nZdaZoneHours, -5);
    EXPECT_EQ(+p.m_nZdaSecond, 3);
}

TEST(NmeaParser, GsaAndGsvTables) {
    CNmeaParser p;
    Feed(p, ReceiverSecond());
    EXPECT_EQ(p.m_cGsaMode, 'A');
    EXPECT_EQ(+p.m_nGsaFixType, 3);
    EXPECT_EQ(p.m_wGsaPrn[3], 12);
    // The GSA lists four satellites, and its empty places read as 0.
    EXPECT_EQ(p.m_wGsaPrn[4], 0);
    EXPECT_DOUBLE_EQ(p.m_dGsaVdop, 2.1);
    EXPECT_EQ(p.m_wGsvSatsInView, 7);
    EXPECT_EQ(p.m_nGsvCount, 2);
    // Message n fills four slots from 4 * (n - 1), so slot 4 is the first satellite of message 2.
    // The expected values stand as PRN, signal, in use, azimuth, elevation, whereas the sentence
    // gives PRN, elevation, azimuth, signal.
    struct Slot {
        int index;
        GPS_SATELLITE expected;
    };
    const Slot slots[] = {
        {0, {4, 46, 1, 83, 40}},  // PRN 04 is in the GSA's list
        {2, {7, 0, 0, 11, 77}},   // not listed; empty signal-to-noise ratio
        {4, {12, 20, 1, 300, 5}},
        {7, {0, 0, 0, 0, 0}},     // message 2 carries three satellites
    };
    for (const Slot& s : slots) {
        const GPS_SATELLITE& got = p.m_gsvSatellites[s.index];
        EXPECT_EQ(got.wPrn, s.expected.wPrn) << s.index;
        EXPECT_EQ(got.wSnr, s.expected.wSnr) << s.index;
        EXPECT_EQ(got.bInUse, s.expected.bInUse) << s.index;
        EXPECT_EQ(got.wAzimuth, s.expected.wAzimuth) << s.index;
        EXPECT_EQ(got.wElevation, s.expected.wElevation) << s.index;
    }

    // GSVs outside 1..8 messages or 1..9 message numbers change nothing at all.
    const std::string before = Describe(p, false);
    for (const char* fields : {"9,1,07,04,40,083,46", "0,1,07,04,40,083,46", ",1,07,04,40,083,46",
                               "3,0,07,04,40,083,46", "3,10,07,04,40,083,46", "3,,07,04,40,083,46"}) {
        Feed(p, NmeaSentence(std::string("GPGSV,") + fields));
        EXPECT_EQ(Describe(p, false), before) << fields;
    }
    // Message 9 of 8 lands in slots 32 to 35; an empty count in view is left alone.
    Feed(p, NmeaFields("GPGSV", {"8", "9", "", "05", "10", "020", "30"}));
    // Two from ReceiverSecond and this one; the six rejected messages added nothing.
    EXPECT_EQ(p.m_nGsvCount, 3);
    EXPECT_EQ(p.m_wGsvSatsInView, 7);
    EXPECT_EQ(p.m_gsvSatellites[32].wPrn, 5);
    // PRN 5 is still in the list of the last GSA, which the rejected GSVs did not touch.
    EXPECT_EQ(p.m_gsvSatellites[32].bInUse, 1);
    EXPECT_EQ(p.m_gsvSatellites[35].wPrn, 0);

    // A three-digit PRN is read from its first two characters.
    Feed(p, NmeaFields("GPGSA", {"M", "2", "138", "5"}));
    EXPECT_EQ(p.m_wGsaPrn[0], 13);
    EXPECT_EQ(p.m_wGsaPrn[1], 5);
    // The new list replaces the old one as a whole: the 9 that stood here is gone although this
    // GSA has only two entries.
    EXPECT_EQ(p.m_wGsaPrn[2], 0);
}

// One parser runs through all cases, each checked against what ReceiverSecond and the earlier
// cases left behind. Reordering or adding cases can therefore change the expected counters and
// kept values.
TEST(NmeaParser, EmptyFieldsPerSentence) {
    CNmeaParser p;
    Feed(p, ReceiverSecond());
    struct Case {
        const char* name;
        std::string sentence;
        std::function<void(const CNmeaParser&)> check;
    };
    const Case cases[] = {
        {"GGA keeps every member", NmeaSentence("GPGGA,,,,,,,,,,,,,,"),
         [](const CNmeaParser& q) {
             EXPECT_EQ(+q.m_nGgaHour, 8);
             EXPECT_GT(q.m_dGgaLatitude, 31);
             EXPECT_GT(q.m_dGgaLongitude, 121);
             EXPECT_EQ(+q.m_nGgaQuality, 1);
             EXPECT_EQ(+q.m_nGgaSatsInUse, 8);
             EXPECT_DOUBLE_EQ(q.m_dGgaHdop, 0.9);
             EXPECT_DOUBLE_EQ(q.m_dGgaAltitude, 12.5);
             EXPECT_EQ(q.m_nGgaCount, 2);
         }},
        {"GSA keeps mode and fix type, clears the list and DOPs", NmeaSentence("GPGSA,,,,,,,,,,,,,,,,,"),
         [](const CNmeaParser& q) {
             EXPECT_EQ(q.m_cGsaMode, 'A');
             EXPECT_EQ(+q.m_nGsaFixType, 3);
             EXPECT_EQ(q.m_wGsaPrn[0], 0);
             EXPECT_EQ(q.m_dGsaPdop + q.m_dGsaHdop + q.m_dGsaVdop, 0);
         }},
        {"RMB falls back to V, ? and empty texts, keeps the destination", NmeaSentence("GPRMB,,,,,,,,,,,,,"),
         [](const CNmeaParser& q) {
             EXPECT_EQ(q.m_cRmbStatus, 'V');
             EXPECT_EQ(q.m_cRmbSteer, '?');
             EXPECT_STREQ(q.m_szRmbOrigin, "");
             EXPECT_STREQ(q.m_szRmbDestination, "");
             EXPECT_GT(q.m_dRmbDestLatitude, 49);
             EXPECT_LT(q.m_dRmbDestLongitude, -123);
             EXPECT_EQ(q.m_dRmbCrossTrack + q.m_dRmbRange + q.m_dRmbBearing + q.m_dRmbClosingVelocity, 0);
             EXPECT_EQ(q.m_cRmbArrival, 'V');
         }},
        {"RMC keeps time, position and date, clears status, speed, course", NmeaSentence("GPRMC,,,,,,,,,,,"),
         [](const CNmeaParser& q) {
             EXPECT_STREQ(q.m_szRmcTime, "083015");
             EXPECT_EQ(+q.m_nRmcMinute, 30);
             EXPECT_EQ(q.m_cRmcStatus, 'V');
             EXPECT_GT(q.m_dRmcLatitude, 31);
             EXPECT_GT(q.m_dRmcLongitude, 121);
             EXPECT_EQ(q.m_dRmcSpeed + q.m_dRmcCourse + q.m_dRmcMagVar, 0);
             EXPECT_STREQ(q.m_szRmcDate, "150624");
             EXPECT_EQ(q.m_wRmcYear, 2024);
         }},
        {"ZDA takes day 1, month 1, year 1 and zone 0", NmeaSentence("GPZDA,,,,,,"),
         [](const CNmeaParser& q) {
             EXPECT_EQ(+q.m_nZdaMinute, 30);
             // Hour and minute keep their old values, but the date and zone fall back to fixed
             // ones, unlike the RMC, whose empty date leaves the old date alone.
             EXPECT_EQ(+q.m_nZdaDay, 1);
             EXPECT_EQ(+q.m_nZdaMonth, 1);
             EXPECT_EQ(q.m_wZdaYear, 1);
             EXPECT_EQ(+q.m_nZdaZoneHours, 0);
             EXPECT_EQ(+q.m_nZdaZoneMinutes, 0);
         }},
        {"no data at all", NmeaSentence("GPRMC,"),
         [](const CNmeaParser& q) {
             // One RMC from ReceiverSecond, one with empty fields and this one: even a sentence
             // without any data is counted.
             EXPECT_EQ(q.m_nRmcCount, 3);
             EXPECT_EQ(q.m_cRmcStatus, 'V');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed(p, c.sentence);
        c.check(p);
    }
}

// An empty coordinate leaves the stored value in place, already signed. If its hemisphere letter
// were applied to that value, -30.5 would turn into 30.5.
TEST(NmeaParser, HemisphereNegatesOnlyAValueFromTheSameSentence) {
    struct Case {
        const char* name;
        std::string withValue;
        std::string emptyValue;
        // A pointer to member lets one loop check coordinates of three sentence types.
        double CNmeaParser::*member;
        double expected;
    };
    const Case cases[] = {
        {"RMC latitude", RmcSentence([](NmeaRmc& r) { r.lat = "3030.0000"; r.ns = 'S'; }),
         RmcSentence([](NmeaRmc& r) { r.lat = ""; r.ns = 'S'; }),
         &CNmeaParser::m_dRmcLatitude, -30.5},
        {"RMC longitude", RmcSentence([](NmeaRmc& r) { r.lon = "12030.0000"; r.ew = 'W'; }),
         RmcSentence([](NmeaRmc& r) { r.lon = ""; r.ew = 'W'; }),
         &CNmeaParser::m_dRmcLongitude, -120.5},
        {"GGA latitude", GgaSentence([](NmeaGga& g) { g.lat = "3030.0000"; g.ns = 'S'; }),
         GgaSentence([](NmeaGga& g) { g.lat = ""; g.ns = 'S'; }),
         &CNmeaParser::m_dGgaLatitude, -30.5},
        {"RMB longitude", NmeaFields("GPRMB", {"A", "", "", "", "", "", "", "00030.0000", "W"}),
         NmeaFields("GPRMB", {"A", "", "", "", "", "", "", "", "W"}), &CNmeaParser::m_dRmbDestLongitude, -0.5},
    };
    for (const Case& c : cases) {
        CNmeaParser p;
        Feed(p, c.withValue);
        EXPECT_DOUBLE_EQ(p.*c.member, c.expected) << c.name;
        // Checked after each round, because a sign flipped twice would look right again.
        for (int i = 0; i < 2; ++i) {
            Feed(p, c.emptyValue);
            EXPECT_DOUBLE_EQ(p.*c.member, c.expected) << c.name << " after empty value " << i + 1;
        }
    }
}

// GetField returns 1 when the field has characters and 0 when it is empty or absent. It writes at
// most size - 1 characters and a terminator, so abcdef with size 4 gives abc.
TEST(NmeaParser, GetField) {
    struct Case {
        const char* text;
        int index;
        int size;
        int result;
        const char* field;
    };
    const Case cases[] = {
        {"a,b,c", 0, 25, 1, "a"},
        {"a,b,c", 2, 25, 1, "c"},
        {"a,bb*c,d", 1, 25, 1, "bb"},  // the last field before "*"
        {"a,b*c,d", 2, 25, 0, ""},     // nothing behind "*"
        {"a,,c", 1, 25, 0, ""},
        {"a,b", 2, 25, 0, ""},
        {"a,b", 9, 25, 0, ""},
        {"", 0, 25, 0, ""},
        {"*", 0, 25, 0, ""},
        {"abcdef", 0, 4, 1, "abc"},
        {"abc", 0, 1, 1, ""},  // non-empty, but no room
        {"a,b", -1, 25, 0, ""},
    };
    for (const Case& c : cases) {
        // The old text shows whether the buffer was written: an empty or missing field must clear
        // it, not leave it alone.
        char buf[32] = "old";
        EXPECT_EQ(CNmeaParser::GetField(c.text, buf, c.index, c.size), c.result) << c.text << " #" << c.index;
        EXPECT_STREQ(buf, c.field) << c.text << " #" << c.index;
    }
    // With a null pointer or no room at all the call returns 0 and writes nothing, so here the old
    // text has to survive.
    char buf[8] = "old";
    EXPECT_EQ(CNmeaParser::GetField(nullptr, buf, 0, 8), 0);
    EXPECT_EQ(CNmeaParser::GetField("a", nullptr, 0, 8), 0);
    EXPECT_EQ(CNmeaParser::GetField("a", buf, 0, 0), 0);
    EXPECT_STREQ(buf, "old");
}

// The speed field serves as the way into the number reader. std::strtod alone would accept nan,
// inf and 0x10, which must give 0 here. A valid start is enough, so 12abc reads as 12, and 1e400,
// too large for a double, becomes 0.
TEST(NmeaParser, NumbersOnlyInDecimalForm) {
    struct Case {
        const char* knots;
        double kmh;
    };
    const Case cases[] = {
        {"nan", 0}, {"inf", 0}, {"-inf", 0}, {"0x10", 0}, {"1e400", 0}, {"abc", 0}, {"-", 0}, {".", 0},
        {"12abc", 12 * 1.86}, {"1e1", 18.6}, {"+.5", 0.93}, {"-2", -3.72},
    };
    for (const Case& c : cases) {
        CNmeaParser p;
        Feed(p, RmcSentence([&](NmeaRmc& r) { r.knots = c.knots; }));
        EXPECT_DOUBLE_EQ(p.m_dRmcSpeed, c.kmh) << c.knots;
    }
    // Integers saturate to their member instead of wrapping.
    CNmeaParser p;
    // 300 is cut to 255 for the day, -4 to 0 for the month, the twenty digits to 65535 for the
    // year and -200 to -128 for the zone hours; x is no number and gives 0.
    Feed(p, NmeaFields("GPZDA", {"", "300", "-4", "99999999999999999999", "-200", "x"}));
    EXPECT_EQ(+p.m_nZdaDay, 255);
    EXPECT_EQ(+p.m_nZdaMonth, 0);
    EXPECT_EQ(p.m_wZdaYear, 65535);
    EXPECT_EQ(+p.m_nZdaZoneHours, -128);
    EXPECT_EQ(+p.m_nZdaZoneMinutes, 0);
}

// ParseLine takes one line as UTF-16 text, and these lines carry neither a checksum nor a line
// end.
TEST(NmeaParser, TextLines) {
    CNmeaParser p;
    // Only fields followed by a comma are taken: the date here is the last one.
    p.ParseLine(u"$GPRMC,083015.000,A,3030.0000,S,12030.0000,E,10.0,90.0,311224");
    EXPECT_EQ(p.m_nSentenceCount, 1);
    EXPECT_EQ(p.m_nRmcCount, 1);
    EXPECT_DOUBLE_EQ(p.m_dRmcLatitude, -30.5);
    EXPECT_DOUBLE_EQ(p.m_dRmcSpeed, 18.6);
    EXPECT_DOUBLE_EQ(p.m_dRmcCourse, 90);
    // 311224 has no comma behind it and is not taken, so the year is 2000 and not 2024.
    EXPECT_EQ(p.m_wRmcYear, 2000);
    p.ParseLine(u"$GPGGA,083016,3112.0000,N,12100.0000,E,1,09,1.0,20.0,M,,");
    EXPECT_EQ(+p.m_nGgaSatsInUse, 9);
    EXPECT_DOUBLE_EQ(p.m_dGgaAltitude, 20);
    p.ParseLine(u"$GNRMC,1,2,3,");
    p.ParseLine(u"");
    // All four calls count as sentences, even the empty line, but GNRMC is not decoded as an RMC.
    EXPECT_EQ(p.m_nSentenceCount, 4);
    EXPECT_EQ(p.m_nRmcCount, 1);
}

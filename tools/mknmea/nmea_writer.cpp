/*
 * Turns receiver epochs into NMEA 0183 text. FormatEpoch joins the sentences of one epoch; each
 * sentence function builds only the body, and NmeaSentence adds the frame and the checksum.
 * Without a fix the value fields are left empty but their commas stay, because readers find fields
 * by position. The satellites come from a constant table and not from the fix, which gives only
 * how many are in use. Nothing is kept between calls.
 */
#include "tools/mknmea/nmea_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/clock.h"

namespace mknmea {

namespace {

// The constellation the writer reports: PRN, elevation, azimuth, signal-to-noise.
struct Satellite {
    int prn, elevation, azimuth, snr;
};
// The order matters: FormatGsa reports the first entries as the satellites in use. With 8 in use
// those are 3 to 28, while 31 and 32 appear only in the GSV group.
constexpr Satellite kSky[] = {{3, 67, 45, 44},  {6, 41, 312, 41}, {11, 28, 90, 38},  {14, 55, 201, 43},
                              {17, 12, 150, 30}, {19, 35, 258, 39}, {22, 74, 12, 45}, {28, 20, 330, 33},
                              {31, 8, 110, 25},  {32, 47, 170, 40}};
constexpr int kSkyCount = sizeof kSky / sizeof kSky[0];

std::string Printf(const char* format, auto... args) {
    char buf[256];
    int n = std::snprintf(buf, sizeof buf, format, args...);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

struct UtcParts {
    int year, month, day, hour, minute, second, centis;
};

UtcParts SplitUtc(int64_t ms) {
    // Rounds down for times before 1970 as well, where plain division would round towards zero.
    // For -1 ms this gives second -1 and 99 hundredths, so the hundredths stay within 0 to 99.
    // They are cut, not rounded: 999 ms gives 99.
    int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    platform::LocalTime t = platform::FromEpochSeconds(secs);
    return {t.year, t.month, t.day, t.hour, t.minute, t.second, static_cast<int>((ms - secs * 1000) / 10)};
}

std::string TimeField(int64_t ms) {
    UtcParts u = SplitUtc(ms);
    return Printf("%02d%02d%02d.%02d", u.hour, u.minute, u.second, u.centis);
}

std::string DateField(int64_t ms) {
    UtcParts u = SplitUtc(ms);
    return Printf("%02d%02d%02d", u.day, u.month, u.year % 100);
}

// Degrees as whole degrees and minutes with four decimals, rounded once so that 59.99995
// minutes never prints as 60.0000.
std::string Coordinate(double degrees, int degreeDigits, char positive, char negative) {
    // One degree is 600000 ten-thousandths of a minute. 39.9 degrees becomes 23940000, which
    // splits into 39 and 540000 and prints as 3954.0000.
    const int64_t tenThousandths = std::llround(std::fabs(degrees) * 60.0 * 10000.0);
    const int64_t deg = tenThousandths / 600000, rem = tenThousandths % 600000;
    return Printf(degreeDigits == 2 ? "%02lld%02lld.%04lld,%c" : "%03lld%02lld.%04lld,%c",
                  static_cast<long long>(deg), static_cast<long long>(rem / 10000),
                  static_cast<long long>(rem % 10000), degrees < 0 ? negative : positive);
}

}  // namespace

std::string NmeaChecksum(std::string_view body) {
    unsigned x = 0;
    // The cast keeps a byte above 0x7F from being sign-extended into the upper bits.
    for (char c : body) x ^= static_cast<unsigned char>(c);
    return Printf("%02X", x & 0xFF);
}

std::string NmeaSentence(std::string_view body) {
    // Appended piece by piece: nothing is put in front of a string.
    std::string sentence(1, '$');
    sentence.append(body).append(1, '*').append(NmeaChecksum(body)).append("\r\n");
    return sentence;
}

std::string FormatLatitude(double degrees) { return Coordinate(degrees, 2, 'N', 'S'); }
std::string FormatLongitude(double degrees) { return Coordinate(degrees, 3, 'E', 'W'); }

std::string FormatRmc(const NmeaFix& f) {
    std::string body = "GPRMC," + TimeField(f.utcMs) + ",";
    if (f.valid) {
        // RMC carries knots, hence 1.852: 60 km/h prints as 32.40. The empty fields after the date
        // are the magnetic variation and its direction.
        body += "A," + FormatLatitude(f.latitude) + "," + FormatLongitude(f.longitude) + "," +
                Printf("%.2f,%.1f,", f.speedKmh / 1.852, f.courseDeg) + DateField(f.utcMs) + ",,,A";
    } else {
        // Six empty fields stand for position, speed and course; time and date are sent even
        // without a fix.
        body += "V,,,,,,," + DateField(f.utcMs) + ",,,N";
    }
    return NmeaSentence(body);
}

std::string FormatGga(const NmeaFix& f) {
    std::string body = "GPGGA," + TimeField(f.utcMs) + ",";
    if (f.valid) {
        body += FormatLatitude(f.latitude) + "," + FormatLongitude(f.longitude) +
                Printf(",1,%02d,%.1f,%.1f,M,0.0,M,,", f.satellites, f.hdop, f.altitude);
    } else {
        body += ",,,,0,00,99.9,,M,,M,,";
    }
    return NmeaSentence(body);
}

std::string FormatGsa(const NmeaFix& f) {
    std::string body = f.valid ? "GPGSA,A,3" : "GPGSA,A,1";
    int used = f.valid ? std::min(f.satellites, 12) : 0;
    // Always writes twelve slots, as GSA requires, and leaves the unused ones empty. The table has
    // ten entries, so a fix with 12 satellites still lists ten.
    for (int i = 0; i < 12; ++i) body += i < used && i < kSkyCount ? Printf(",%02d", kSky[i].prn) : ",";
    body += f.valid ? Printf(",%.1f,%.1f,%.1f", f.pdop, f.hdop, f.vdop) : ",99.9,99.9,99.9";
    return NmeaSentence(body);
}

std::string FormatGsv(const NmeaFix&) {
    // Rounds up: ten satellites need (10 + 3) / 4 = 3 sentences, the last with two satellites and
    // no padding.
    const int messages = (kSkyCount + 3) / 4;
    std::string out;
    for (int m = 0; m < messages; ++m) {
        std::string body = Printf("GPGSV,%d,%d,%02d", messages, m + 1, kSkyCount);
        for (int k = m * 4; k < m * 4 + 4 && k < kSkyCount; ++k)
            body += Printf(",%02d,%02d,%03d,%02d", kSky[k].prn, kSky[k].elevation, kSky[k].azimuth, kSky[k].snr);
        out += NmeaSentence(body);
    }
    return out;
}

std::string FormatEpoch(const NmeaFix& fix, bool withGsv) {
    std::string out = FormatGga(fix) + FormatGsa(fix);
    if (withGsv) out += FormatGsv(fix);
    return out + FormatRmc(fix);
}

}  // namespace mknmea

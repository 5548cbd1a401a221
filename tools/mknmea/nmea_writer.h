// NMEA 0183 sentences as a GPS receiver sends them: GP talker, checksums, CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mknmea {

// One epoch of a receiver.
struct NmeaFix {
    int64_t utcMs = 0;  // milliseconds since 1970-01-01 UTC
    bool valid = false;
    double latitude = 0;   // degrees, south negative
    double longitude = 0;  // degrees, west negative
    double speedKmh = 0;
    double courseDeg = 0;
    double altitude = 50.0;  // metres
    int satellites = 0;      // in use
    double hdop = 0.9;
    double pdop = 1.6;
    double vdop = 1.3;
};

// The two upper-case hex digits of the XOR of `body` (the text between "$" and "*").
std::string NmeaChecksum(std::string_view body);
// "$" + body + "*" + checksum + CR LF.
std::string NmeaSentence(std::string_view body);

// Coordinates as NMEA writes them: "ddmm.mmmm,N" and "dddmm.mmmm,E".
std::string FormatLatitude(double degrees);
std::string FormatLongitude(double degrees);

std::string FormatRmc(const NmeaFix& fix);
std::string FormatGga(const NmeaFix& fix);
std::string FormatGsa(const NmeaFix& fix);
// The satellites in view, as many GSV sentences as they need (four a sentence).
std::string FormatGsv(const NmeaFix& fix);

// One epoch in the order receivers send it: GGA, GSA, the GSV group when asked, RMC last,
// so that a reader that acts on RMC has that epoch's GGA and GSA already.
std::string FormatEpoch(const NmeaFix& fix, bool withGsv);

}  // namespace mknmea

/*
 * Assembles NMEA sentences in layers: the RMC and GGA structs hand their fields to NmeaFields,
 * which joins them with commas, and NmeaSentence adds the frame and checksum. Empty fields keep
 * their comma, so later ones hold their place.
 */
#include "support/nmea_builder.h"

#include <cstdio>

std::string NmeaChecksum(std::string_view body) {
    unsigned x = 0;
    for (char c : body) x ^= static_cast<unsigned char>(c);
    // Two digits and the terminating zero.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", x & 0xFF);
    return hex;
}

std::string NmeaSentence(std::string_view body) {
    std::string sentence(1, '$');
    sentence.append(body).append(1, '*').append(NmeaChecksum(body)).append("\r\n");
    return sentence;
}

std::string NmeaFields(std::string_view address, std::initializer_list<std::string_view> fields) {
    std::string body(address);
    for (std::string_view f : fields) {
        body += ',';
        body += f;
    }
    return NmeaSentence(body);
}

std::string NmeaRmc::Sentence() const {
    return NmeaFields("GPRMC", {time, status, lat, ns, lon, ew, knots, course, date, magVar, magEw});
}

std::string NmeaGga::Sentence() const {
    return NmeaFields("GPGGA", {time, lat, ns, lon, ew, quality, sats, hdop, altitude, "M", "8.0", "M", "", ""});
}

std::string RmcSentence(const std::function<void(NmeaRmc&)>& edit) {
    NmeaRmc rmc;
    // An empty std::function would throw when called, so the default argument leaves the fields
    // untouched.
    if (edit) edit(rmc);
    return rmc.Sentence();
}

std::string GgaSentence(const std::function<void(NmeaGga&)>& edit) {
    NmeaGga gga;
    if (edit) edit(gga);
    return gga.Sentence();
}

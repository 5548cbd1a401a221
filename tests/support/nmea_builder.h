// NMEA sentences for tests, with correct checksums.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

// XOR of the characters between "$" and "*", as two upper-case hexadecimal digits.
std::string NmeaChecksum(std::string_view body);

// "$" + body + "*" + checksum + CR LF, for a body such as "GPRMC,120000,A,...".
std::string NmeaSentence(std::string_view body);

// A sentence from its address and fields: NmeaFields("GPGSA", {"A", "3", ...}).
std::string NmeaFields(std::string_view address, std::initializer_list<std::string_view> fields);

// An RMC sentence; the defaults describe a valid fix near Shanghai at rest.
struct NmeaRmc {
    std::string time = "083015.000";
    std::string status = "A";
    std::string lat = "3112.3456";
    std::string ns = "N";
    std::string lon = "12128.6789";
    std::string ew = "E";
    std::string knots = "0.0";
    std::string course = "0.0";
    std::string date = "150624";
    std::string magVar;
    std::string magEw;
    std::string Sentence() const;
};

// A GGA sentence with the same defaults.
struct NmeaGga {
    std::string time = "083015.000";
    std::string lat = "3112.3456";
    std::string ns = "N";
    std::string lon = "12128.6789";
    std::string ew = "E";
    std::string quality = "1";
    std::string sats = "08";
    std::string hdop = "0.9";
    std::string altitude = "12.5";
    std::string Sentence() const;
};

// Sentences from the defaults with some fields changed:
// RmcSentence([](NmeaRmc& r) { r.knots = "10.0"; r.status = "V"; }).
std::string RmcSentence(const std::function<void(NmeaRmc&)>& edit = {});
std::string GgaSentence(const std::function<void(NmeaGga&)>& edit = {});

// The bytes of a text, for InputData.
inline const uint8_t* NmeaBytes(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

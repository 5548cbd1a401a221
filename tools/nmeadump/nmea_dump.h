// How nmeadump feeds bytes to the parser so that it sees every RMC, and the JSON line it
// prints for one. The golden-file tests use the same two pieces.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "gps/nmea_parser.h"

namespace nmeadump {

// Feeds one block through InputData, in pieces that end before each "$". A sentence starts
// only at a "$", so at most one sentence completes within a piece, and onRmc(parser) runs
// after every RMC the parser completes, wherever the block boundaries fall.
template <class OnRmc>
void FeedBlock(CNmeaParser& parser, const uint8_t* data, size_t size, OnRmc&& onRmc) {
    size_t start = 0;
    while (start < size) {
        const void* dollar = std::memchr(data + start + 1, '$', size - start - 1);
        const size_t end = dollar ? static_cast<size_t>(static_cast<const uint8_t*>(dollar) - data) : size;
        const int before = parser.m_nRmcCount;
        parser.InputData(data + start, static_cast<int>(end - start));
        if (parser.m_nRmcCount != before) onRmc(parser);
        start = end;
    }
}

inline void AppendText(std::string& out, const char* text) {
    out += '"';
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

inline void AppendNumber(std::string& out, double v, int decimals) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    out += text;
}

// One line (without the line end) for the RMC the parser has just completed: its texts and
// values, with the satellites and altitude of the last GGA and the fix type of the last GSA.
inline std::string FormatRmc(const CNmeaParser& p) {
    std::string out = "{\"date\":";
    AppendText(out, p.m_szRmcDate);
    out += ",\"time\":";
    AppendText(out, p.m_szRmcTime);
    out += p.m_cRmcStatus == 'A' ? ",\"valid\":true" : ",\"valid\":false";
    out += ",\"lat\":";
    AppendNumber(out, p.m_dRmcLatitude, 6);
    out += ",\"lon\":";
    AppendNumber(out, p.m_dRmcLongitude, 6);
    out += ",\"speed_kmh\":";
    AppendNumber(out, p.m_dRmcSpeed, 3);
    out += ",\"course\":";
    AppendNumber(out, p.m_dRmcCourse, 3);
    out += ",\"sats_used\":" + std::to_string(p.m_nGgaSatsInUse);
    out += ",\"fix_type\":" + std::to_string(p.m_nGsaFixType);
    out += ",\"altitude\":";
    AppendNumber(out, p.m_dGgaAltitude, 3);
    out += '}';
    return out;
}

}  // namespace nmeadump

// NMEA 0183 parser. Bytes go in one at a time; sentences are assembled between "$" and the
// checksum, checked, and the GP-talker GGA, GSA, GSV, RMB, RMC and ZDA sentences are parsed
// into the object itself, which is the fix record. Each sentence kind has a counter that
// grows by one per parsed sentence; readers detect news by watching a counter.
// Positions are degrees, south and west negative; the RMC speed is km/h.
// Not safe for concurrent use: one producer feeds it and reads it.
#pragma once

#include <cstdint>

#include "platform/base/text.h"

// One satellite of the GSV table.
struct GPS_SATELLITE {
    uint16_t wPrn;
    uint16_t wSnr;        // signal-to-noise ratio, dB
    int32_t bInUse;       // 1 when the PRN stands in the GSA's list of twelve
    uint16_t wAzimuth;    // degrees
    uint16_t wElevation;  // degrees
};
static_assert(sizeof(GPS_SATELLITE) == 12);

class CNmeaParser {
public:
    static constexpr int kAddressSize = 8;   // at most 7 characters and the terminator
    static constexpr int kDataSize = 256;    // at most 255 characters and the terminator

private:
    // Sentence assembly.
    int m_nState = 0;  // 0 idle, 1 address, 2 data, 3 and 4 the checksum characters
    uint8_t m_nXor = 0;
    uint8_t m_nChecksum = 0;
    uint16_t m_nLength = 0;  // characters stored in the field being collected
    char m_szAddress[kAddressSize] = {};
    char m_szData[kDataSize] = {};

public:
    static constexpr int kFieldChars = 24;   // characters of a field the parsers use
    static constexpr int kSatellites = 36;   // satellite table and PRN list entries
    static constexpr int kGsaPrns = 12;      // PRN list entries a GSA fills
    static constexpr double kKnotsToKmh = 1.86;

    CNmeaParser();
    virtual ~CNmeaParser() = default;

    // Every member of the six groups and both texts back to their initial values. The
    // sentence being assembled and the sentence count are kept.
    void Reset();

    // One byte into the assembly; may dispatch one sentence.
    void InputChar(uint8_t c);
    // InputChar for each byte; a sentence may span any number of calls. Returns 1.
    int InputData(const uint8_t* data, int len);

    // Counts the sentence and hands the data to the field parser of its address. Returns 1.
    int ParseSentence(const char* address, const char* data);

    // Copies field `index` (0 is the first field of the data) into buf, at most size - 1
    // characters, zero-terminated. A field ends at ",", "*" or the end of the text; a "*"
    // also ends the text. Returns 1 for a non-empty field; 0 with buf empty for an empty or
    // missing field, and 0 for a null text or buffer or a size below 1.
    static int GetField(const char* text, char* buf, int index, int size);

    void ParseGGA(const char* data);
    void ParseGSA(const char* data);
    void ParseGSV(const char* data);
    void ParseRMB(const char* data);
    void ParseRMC(const char* data);
    void ParseZDA(const char* data);

    // The receiver's local hour (UTC+8) from the last GGA: 1, or 0 (`hour` untouched) when it
    // had no satellites in use.
    int GgaLocalHour(int& hour) const;

    // Fills the record from one whole text line ("$GPRMC,..."), without checksum test. The
    // first seven characters are dropped and only fields followed by a comma are taken.
    void ParseLine(platform::StringView line);

    // Every dispatched sentence, recognised or not; Reset leaves it alone.
    int32_t m_nSentenceCount = 0;

    // GGA
    uint8_t m_nGgaHour, m_nGgaMinute, m_nGgaSecond;
    double m_dGgaLatitude;
    double m_dGgaLongitude;
    uint8_t m_nGgaQuality;
    uint8_t m_nGgaSatsInUse;
    double m_dGgaHdop;
    int32_t m_nGgaCount;
    double m_dGgaAltitude;  // metres above mean sea level

    // GSA
    char m_cGsaMode;  // 'M' manual, 'A' automatic
    uint8_t m_nGsaFixType;  // 1 none, 2 two-dimensional, 3 three-dimensional
    uint16_t m_wGsaPrn[kSatellites];  // entries 0 to 11 are filled
    double m_dGsaPdop, m_dGsaHdop, m_dGsaVdop;
    int32_t m_nGsaCount;

    // GSV
    uint16_t m_wGsvSatsInView;
    GPS_SATELLITE m_gsvSatellites[kSatellites];  // four slots per message number 1 to 9
    int32_t m_nGsvCount;

    // RMB
    char m_cRmbStatus;
    double m_dRmbCrossTrack;
    char m_cRmbSteer;
    char m_szRmbOrigin[32];
    char m_szRmbDestination[32];
    double m_dRmbDestLatitude, m_dRmbDestLongitude;
    double m_dRmbRange, m_dRmbBearing, m_dRmbClosingVelocity;
    char m_cRmbArrival;
    int32_t m_nRmbCount;

    // RMC
    uint8_t m_nRmcHour, m_nRmcMinute, m_nRmcSecond;
    char m_cRmcStatus;  // 'A' valid, 'V' warning
    double m_dRmcLatitude, m_dRmcLongitude;
    double m_dRmcSpeed;   // km/h
    double m_dRmcCourse;  // degrees over ground
    uint8_t m_nRmcDay, m_nRmcMonth;
    uint16_t m_wRmcYear;  // four digits
    double m_dRmcMagVar;  // degrees, west negative
    int32_t m_nRmcCount;

    // ZDA
    uint8_t m_nZdaHour, m_nZdaMinute, m_nZdaSecond;
    uint8_t m_nZdaDay, m_nZdaMonth;
    uint16_t m_wZdaYear;
    int8_t m_nZdaZoneHours;
    uint8_t m_nZdaZoneMinutes;
    int32_t m_nZdaCount;

    // RMC texts: the first six characters of the date (ddmmyy) and time (hhmmss) fields.
    char m_szRmcDate[32];
    char m_szRmcTime[32];
};

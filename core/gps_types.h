// The blocks the GPS manager hands to the per-fix update.
#pragma once

#include <cstdint>

// Fix summary, 104 bytes.
struct GPS_FIX {
    char szTime[32];   // hhmmss of UTC, zero-terminated
    char szDate[24];   // ddmmyy, zero-terminated
    double dSpeed;     // km/h
    double dCourse;    // degrees
    double dLongitude; // degrees, west negative
    double dLatitude;  // degrees, south negative
    double dAltitude;  // metres
    uint8_t reserved[8];
};
static_assert(sizeof(GPS_FIX) == 104);

// Receiver status, 64 bytes.
struct GPS_STATUS {
    uint16_t wSatsUsed;   // 0..12, raised to 3 when the RMC status is valid
    uint16_t wSelMode;    // 2 when the GSA selection mode is 'M', else 1
    uint16_t wFixType;    // GSA fix type
    uint8_t reserved1[42];
    int32_t nPDOP;
    int32_t nHDOP;
    int32_t nVDOP;
    uint8_t reserved2[4];
};
static_assert(sizeof(GPS_STATUS) == 64);

// Where the GPS manager delivers each completed fix (the central object's per-fix update).
class IGpsFixSink {
public:
    virtual ~IGpsFixSink() = default;
    virtual void OnGpsFix(const GPS_STATUS& status, const GPS_FIX& fix, int live) = 0;
    // The receiver has fallen silent: no warning stays in force. The lost fix follows
    // through OnGpsFix.
    virtual void OnReceiverSilent() = 0;
};

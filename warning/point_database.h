// The warning-point database and its per-fix matcher.
#pragma once

#include <cstdint>

#include "core/gps_info.h"
#include "core/prompt_sink.h"
#include "platform/clock.h"

class CPointDatabase {
public:
    CPointDatabase(GPS_INFO& gpsInfo, IPromptSink& prompts, platform::IClock& clock);
    virtual ~CPointDatabase();
    CPointDatabase(const CPointDatabase&) = delete;
    CPointDatabase& operator=(const CPointDatabase&) = delete;

    // Matches one plausible fix (degrees x 100000, course in degrees, km/h).
    void OnGpsFix(int32_t latitude, int32_t longitude, int16_t heading, uint16_t speed);

private:
    GPS_INFO& m_gpsInfo;
    IPromptSink& m_prompts;
    platform::IClock& m_clock;
};

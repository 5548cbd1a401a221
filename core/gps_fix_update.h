// The per-fix update: turns the GPS manager's blocks into the live GPS record, keeps the
// local time (UTC+8), chimes the hour, and runs the gates, the matcher and the overspeed
// warnings. The central object owns one and calls it on every completed RMC sentence.
#pragma once

#include <cstdint>

#include "core/gps_info.h"
#include "core/gps_types.h"
#include "core/prompt_sink.h"
#include "platform/base/clock.h"

// What the update reaches outside the live record.
class IGpsFixHost {
public:
    virtual ~IGpsFixHost() = default;
    virtual void UpdateDriveStats(const GPS_STATUS& status, const GPS_FIX& fix, int live) = 0;
    virtual void MatchWarningPoints(int32_t latitude, int32_t longitude, int16_t course,
                                    uint16_t speed) = 0;
    // Warnings were switched off: the overlay's last shown limit is forgotten.
    virtual void ClearLastShownLimit() = 0;
};

// The central object's settings the update reads on every call.
struct GpsFixSettings {
    int32_t nSpeedCompensation = 0;
    uint32_t bWarningsOn = 1;
    uint32_t nMaxSpeedAlarm = 150;
};

enum : uint16_t {
    PROMPT_HOUR_CHIME_0 = 181,  // 181..204: "现在时间..点整" for 0..23 o'clock
    PROMPT_OVERSPEED = 208,
};

class CGpsFixUpdate {
public:
    CGpsFixUpdate(GPS_INFO& gpsInfo, IPromptSink& prompts, IGpsFixHost& host,
                  platform::IClock& clock);

    void Run(const GPS_STATUS& status, const GPS_FIX& fix, int live, const GpsFixSettings& settings);

private:
    void UpdateLocalTime(const GPS_STATUS& status, const GPS_FIX& fix);
    void SetLocalFields(const platform::LocalTime& t);
    bool CheckPointOverspeed(uint16_t speed, uint16_t voiceMode);
    void CheckSectionOverspeed(uint16_t speed, uint16_t voiceMode);
    void QueueOverspeedText(uint16_t limit, uint16_t speed, uint16_t voiceMode);

    GPS_INFO& m_gpsInfo;
    IPromptSink& m_prompts;
    IGpsFixHost& m_host;
    platform::IClock& m_clock;

    // State kept from one fix to the next; all start at 0.
    int m_nPrevSpeed = 0;
    int m_nPrevCourse = 0;
    uint32_t m_dwPointAlarmTick = 0;
    uint32_t m_dwSectionAlarmTick = 0;
    uint32_t m_dwMaxSpeedTick = 0;
    int m_bChimed = 0;
    bool m_bLocalTimeSet = false;  // the local fields hold a valid time
};

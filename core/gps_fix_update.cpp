/*
 * Takes each GPS fix through a fixed sequence: store position, speed and course, set the local
 * time, update the drive statistics, then pass the gates that lead to matching and overspeed
 * prompts. An early return skips only the warnings, as the record is already up to date by then.
 * The checks read their warning data from the shared GPS record, and members carry the previous
 * speed and course, the alarm ticks and the chime flag from fix to fix.
 */
#include "core/gps_fix_update.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/geometry.h"
#include "core/relaxed.h"
#include "core/saturate.h"

namespace {

constexpr int64_t kLocalOffsetSeconds = 8 * 3600;  // local time is UTC+8

// Parses a six-character "aabbcc" text as three numbers, the way "%d:%d:%d" reads it
// after colons are put between the pairs. True when three numbers were read.
bool ParsePairs(const char* text, size_t capacity, int& a, int& b, int& c) {
    // The length is bounded by the field size, so a text without a terminator is not read past its
    // end.
    const size_t len = strnlen(text, capacity);
    std::string s(text, len < 6 ? len : 6);
    std::string withColons;
    for (size_t i = 0; i < s.size(); ++i) {
        // The colons stop each %d after two digits: "123519" becomes "12:35:19", where a bare %d
        // would take all six at once.
        if (i == 2 || i == 4) withColons += ':';
        withColons += s[i];
    }
    return std::sscanf(withColons.c_str(), "%d:%d:%d", &a, &b, &c) == 3;
}

}  // namespace

CGpsFixUpdate::CGpsFixUpdate(GPS_INFO& gpsInfo, IPromptSink& prompts, IGpsFixHost& host,
                             platform::IClock& clock)
    : m_gpsInfo(gpsInfo), m_prompts(prompts), m_host(host), m_clock(clock) {}

void CGpsFixUpdate::Run(const GPS_STATUS& status, const GPS_FIX& fix, int live,
                        const GpsFixSettings& settings) {
    GPS_INFO& g = m_gpsInfo;
    const uint16_t sats = status.wSatsUsed;

    // 1-2: conversion; without 3 satellites the speed is 0.
    StoreRelaxed(g.wFixStatus, status.wFixType);
    StoreRelaxed(g.nLatitude, SaturateCast<int32_t>(fix.dLatitude * 100000.0));
    StoreRelaxed(g.nLongitude, SaturateCast<int32_t>(fix.dLongitude * 100000.0));
    StoreRelaxed(g.nAltitude, SaturateCast<int32_t>(fix.dAltitude));
    int speed = SaturateCast<uint16_t>(fix.dSpeed);
    // The field thus holds the fix type below 3 satellites and the satellite count from 3 on.
    if (sats >= 3)
        StoreRelaxed(g.wFixStatus, sats);
    else
        speed = 0;

    // 3: compensation never lowers the speed to 0 or below.
    const int comp = settings.nSpeedCompensation;
    const int64_t compensated = static_cast<int64_t>(speed) + comp;
    // When a negative compensation would bring the speed to 0 or less, the measured speed stands:
    // 3 with -5 remains 3.
    if (compensated > 0) speed = compensated > 0xFFFF ? 0xFFFF : static_cast<int>(compensated);

    // 4: standstill keeps the previous course.
    if (speed < static_cast<int64_t>(comp) + 5 && comp >= 0 && comp <= 11)
        speed = 0;
    else
        StoreRelaxed(g.wCourse, SaturateCast<uint16_t>(fix.dCourse));
    // The standstill limit includes the compensation because speed does too: with 3 added, a
    // measured 4 becomes 7, which is below 8 and counts as 0.
    StoreRelaxed(g.wSpeed, speed);

    // 5: local date and time, hour chime.
    UpdateLocalTime(status, fix);

    // 6
    m_host.UpdateDriveStats(status, fix, live);

    // 7-9: gates.
    if (sats < 3) return;
    if (settings.bWarningsOn == 0) {
        m_host.ClearLastShownLimit();
        StoreRelaxed(g.wWarnActive, 0);
        return;
    }
    // Returning before the previous values are stored means the comparison below skips fixes
    // outside 10 to 300.
    if (speed < 10 || speed > 300) return;

    // 10: plausibility against the previous fix that got this far.
    const int course = LoadRelaxed(g.wCourse);
    const int dSpeed = std::abs(speed - m_nPrevSpeed);
    const int dCourse = std::abs(course - m_nPrevCourse);
    // Stored before the test, so a rejected jump becomes the new basis: after 60, a fix at 100 is
    // dropped, but 102 after it passes. Course differences above 334 are small turns across north,
    // such as 350 to 10.
    m_nPrevSpeed = speed;
    m_nPrevCourse = course;
    if (dSpeed > 30 || (dCourse >= 26 && dCourse <= 334)) return;

    // 11
    m_host.MatchWarningPoints(LoadRelaxed(g.nLatitude), LoadRelaxed(g.nLongitude),
                              static_cast<int16_t>(course), static_cast<uint16_t>(speed));

    // 12-14
    const uint16_t voiceMode = LoadRelaxed(g.settings.wVoiceMode);
    // A true result means a point with a limit is in force, even if nothing was spoken, and the
    // section check is then skipped.
    if (!CheckPointOverspeed(static_cast<uint16_t>(speed), voiceMode))
        CheckSectionOverspeed(static_cast<uint16_t>(speed), voiceMode);

    const uint32_t now = m_clock.Tick();
    // This alarm is independent of the two checks above, with its own tick and at least 30 seconds
    // between prompts.
    if (static_cast<uint32_t>(speed) > settings.nMaxSpeedAlarm &&
        platform::TickElapsed(now, m_dwMaxSpeedTick) >= 30000) {
        m_prompts.QueuePrompt(PROMPT_OVERSPEED, 0);
        m_dwMaxSpeedTick = now;
    }
}

void CGpsFixUpdate::SetLocalFields(const platform::LocalTime& t) {
    // The record keeps the year as an offset from 2000, so 2024 is stored as 24.
    StoreRelaxed(m_gpsInfo.wYear, t.year - 2000);
    StoreRelaxed(m_gpsInfo.wMonth, t.month);
    StoreRelaxed(m_gpsInfo.wDay, t.day);
    StoreRelaxed(m_gpsInfo.wHour, t.hour);
    StoreRelaxed(m_gpsInfo.wMinute, t.minute);
    StoreRelaxed(m_gpsInfo.wSecond, t.second);
    m_bLocalTimeSet = true;
}

void CGpsFixUpdate::UpdateLocalTime(const GPS_STATUS& status, const GPS_FIX& fix) {
    // Without satellites the device clock is used, and the return also leaves the chime flag
    // untouched.
    if (status.wSatsUsed == 0) {
        SetLocalFields(m_clock.Now());
        return;
    }

    int dd = 0, mo = 0, yy = 0, hh = 0, mi = 0, ss = 0;
    const bool dateRead = ParsePairs(fix.szDate, sizeof fix.szDate, dd, mo, yy);
    const bool timeRead = ParsePairs(fix.szTime, sizeof fix.szTime, hh, mi, ss);

    // Converted from GPS only when both texts give a real date and time; otherwise the
    // local fields keep the time they hold (the device clock until one was ever set).
    if (dateRead && timeRead && yy >= 0 && platform::IsValidDate(yy + 2000, mo, dd) &&
        platform::IsValidTime(hh, mi, ss)) {
        platform::LocalTime utc;
        utc.year = yy + 2000;
        utc.month = mo;
        utc.day = dd;
        utc.hour = hh;
        utc.minute = mi;
        utc.second = ss;
        // Going through epoch seconds carries the 8 hours over day, month and year: 20:00 on 31
        // December becomes 04:00 on 1 January.
        SetLocalFields(platform::FromEpochSeconds(platform::ToEpochSeconds(utc) + kLocalOffsetSeconds));
    } else if (!m_bLocalTimeSet) {
        SetLocalFields(m_clock.Now());
    }

    // The offset is whole hours, so the UTC minute and second serve for local time. At 15:59:59
    // UTC the local hour is 23, h wraps to 0 and prompt 181 is queued. The flag keeps further
    // fixes within that second from chiming again.
    if (timeRead && mi == 59 && ss == 59) {
        int h = LoadRelaxed(m_gpsInfo.wHour) + 1;
        if (h >= 24) h -= 24;
        if (m_bChimed == 0) {
            m_bChimed = 1;
            m_prompts.QueuePrompt(static_cast<uint16_t>(PROMPT_HOUR_CHIME_0 + h), 0);
        }
    } else {
        m_bChimed = 0;
    }
}

void CGpsFixUpdate::QueueOverspeedText(uint16_t limit, uint16_t speed, uint16_t voiceMode) {
    if (voiceMode == 1)
        m_prompts.QueueText(u"已超速已超速", 0);
    else
        m_prompts.QueueText(platform::Format(u"您已超速限速%d公里车速%s公里", limit, NumberToChineseText(speed)), 0);
}

bool CGpsFixUpdate::CheckPointOverspeed(uint16_t speed, uint16_t voiceMode) {
    const uint16_t limit = LoadRelaxed(m_gpsInfo.wWarnLimit);
    // Returning false here leaves the field to the section check.
    if (LoadRelaxed(m_gpsInfo.wWarnActive) == 0 || limit <= 20) return false;

    const uint16_t type = LoadRelaxed(m_gpsInfo.wWarnType);
    const bool redLight = type <= 11;
    // Types up to 11 get a margin of 20 percent, the others 10: with a limit of 60, prompts start
    // above 72 or above 66.
    const int threshold = static_cast<int>(limit * (redLight ? 1.2 : 1.1));
    const uint32_t interval = limit >= 100 ? 30000 : 15000;
    const uint32_t now = m_clock.Tick();
    if (speed > threshold && platform::TickElapsed(now, m_dwPointAlarmTick) >= interval) {
        if (redLight)
            m_prompts.QueuePrompt(PROMPT_OVERSPEED, 1);
        else
            QueueOverspeedText(limit, speed, voiceMode);
        m_dwPointAlarmTick = now;
    }
    // Returned whether or not a prompt was due, so an active point silences the section warning
    // even between its own prompts.
    return true;
}

void CGpsFixUpdate::CheckSectionOverspeed(uint16_t speed, uint16_t voiceMode) {
    const uint16_t code = LoadRelaxed(m_gpsInfo.wSectionCode);
    if ((code & 1) == 0) return;
    // Only odd codes get here. Code 99 gives 49 - 43 = 6, a limit of 60 and a threshold of 66.
    const int limit = (code / 2 - 43) * 10;
    // A zone without a stated limit (20) never warns.
    if (limit <= 20) return;
    const int threshold = static_cast<int>(limit * 1.1);
    const uint32_t now = m_clock.Tick();
    // The section has its own tick, so a recent point prompt does not delay it.
    if (speed > threshold && platform::TickElapsed(now, m_dwSectionAlarmTick) >= 40000) {
        m_dwSectionAlarmTick = now;
        QueueOverspeedText(static_cast<uint16_t>(limit), speed, voiceMode);
    }
}

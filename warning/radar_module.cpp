/*
 * Turns two-byte codes from a radar-detector module into driver alerts. Bytes arrive from a serial
 * port through OnCommEvent or from a file through ReadVirtualPort, and ParseFrames reduces each
 * chunk to a band, a level and a raised frame count held in atomics. The worker thread reads those
 * in RadarAlertTick, times them against its clock and drives the prompts and the radar fields of
 * GPS_INFO. Start must open the link before it launches the worker, and Stop must join the worker
 * before the virtual port is closed.
 */
#include "warning/radar_module.h"

#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "core/files.h"
#include "core/relaxed.h"
#include "core/settings_text.h"
#include "core/stored_names.h"
#include "platform/base/fs.h"
#include "platform/base/text.h"

namespace {

constexpr uint32_t kQueueSize = 1024;
constexpr uint32_t kVirtualPortWindow = 102400;
constexpr uint32_t kVirtualPortRead = 15;
constexpr size_t kConfigBytes = 100;
constexpr uint32_t kEventChunk = 100;
constexpr uint32_t kPollChunk = 200;

constexpr uint32_t kBandNameQuietMs = 10000;  // a band unseen this long is named again
constexpr uint32_t kBandChangeMs = 1600;      // another band must last this long to be shown
constexpr uint32_t kAlertHoldMs = 1000;       // an alert outlives its band this long
constexpr uint32_t kBandTimeoutMs = 2000;     // no frame this long: the band is gone
constexpr uint32_t kOnlineTimeoutMs = 60000;  // no frame this long: the module is silent


RadarFrame MakeFrame(uint8_t kind, uint16_t a, uint16_t b, uint16_t c) {
    RadarFrame f = {0xBB, 0x31, 0x02, kind, static_cast<uint8_t>(a), static_cast<uint8_t>(b),
                    static_cast<uint8_t>(c), 0x00, 0};
    unsigned sum = 0;
    for (size_t i = 0; i < 8; ++i) sum += f[i];
    // Only the low byte of each value is sent. For the date values 1, 2, 24 the first eight bytes
    // sum to 267, whose low byte 0x0B XOR 0xAA gives the check byte 0xA1.
    f[8] = static_cast<uint8_t>((sum & 0xFF) ^ 0xAA);
    return f;
}

// Band and level of a band code, false for any other code.
bool DecodeBand(uint8_t code, int32_t& band, int32_t& level) {
    using namespace radar_code;
    // The ranges are inclusive, so 0x5A is Ka with level 2, while 0x54 falls just past K and is
    // left to the caller as the query code. On false the outputs are untouched.
    if (code >= kBandK && code <= kBandK + 3) {
        band = RADAR_BAND_K;
        level = code - kBandK;
    } else if (code >= kBandKa && code <= kBandKa + 3) {
        band = RADAR_BAND_KA;
        level = code - kBandKa;
    } else if (code == kLaser) {
        band = RADAR_BAND_LASER;
        level = 3;
    } else {
        return false;
    }
    return true;
}

}  // namespace

RadarFrame MakeRadarDateFrame(const GPS_INFO& info) {
    return MakeFrame(0x02, LoadRelaxed(info.wDay), LoadRelaxed(info.wMonth), LoadRelaxed(info.wYear));
}

RadarFrame MakeRadarTimeFrame(const GPS_INFO& info) {
    return MakeFrame(0x03, LoadRelaxed(info.wSecond), LoadRelaxed(info.wMinute), LoadRelaxed(info.wHour));
}

RADAR_PORT_CONFIG ReadRadarPortConfig() {
    auto bytes = platform::fs::ReadFile(GetAppPath() + u"RFConfig.DAT", kConfigBytes);
    if (!bytes) return {4, 9600};
    std::string raw(bytes->begin(), bytes->end());
    raw = raw.substr(0, raw.find('\0'));
    // Lower-casing the whole text lets the keys be looked up in lower case however the file spells
    // them.
    platform::String text = platform::ToLower(platform::GbkToUtf16(raw));
    return {ParseLeadingInt(GetKeyValue(text, u"port")), ParseLeadingInt(GetKeyValue(text, u"baund"))};
}

CRadarModule::CRadarModule(GPS_INFO& gpsInfo, IPromptSink& prompts, platform::IClock& clock)
    : m_gpsInfo(gpsInfo), m_prompts(prompts), m_clock(clock) {}

CRadarModule::~CRadarModule() { Stop(); }

int CRadarModule::Start() {
    // One worker at a time: the previous one has ended before anything is opened.
    Stop();
    // Stop has just set this flag, so it must be cleared before the worker starts or its loop
    // would end at once.
    m_bStop = false;
    int result = OpenLink();
    // The worker runs whether or not a port opened; without one it only waits.
    m_worker.Start([this] { return WorkerThread(); });
    return result;
}

int CRadarModule::OpenLink() {
    if (m_virtualPort.Open(GetAppPath() + DecodeHiddenString(kNameRadarVirtualPort), 0, kVirtualPortWindow)) {
        m_bRunning = true;
        return 1;
    }
    return OpenSerialPort();
}

int CRadarModule::OpenSerialPort() {
    const RADAR_PORT_CONFIG config = ReadRadarPortConfig();
    platform::String device = platform::Format(u"%s%d:", DecodeHiddenString(kNameComPrefix), config.nPort);
    m_nReadMode = 0;
    // The listener's calls return 0 for success, the reverse of this method's own result.
    if (CCommListener::Open(device, kQueueSize, kQueueSize, 0) != 0) return 0;
    // A negative number would turn into a huge unsigned rate, so anything not positive is passed
    // on as 0.
    const uint32_t baud = config.nBaudRate > 0 ? static_cast<uint32_t>(config.nBaudRate) : 0;
    if (SetLineFormat(baud, 8, 0, 0) != 0) {
        // Not left open: the device would stay locked against every other opener.
        CCommListener::Close();
        return 0;
    }
    Purge();
    if (StartWatchThread() != 0) {
        CCommListener::Close();
        return 0;
    }
    StoreRelaxed(m_gpsInfo.wRadarOnline, 0);
    m_bRunning = true;
    return 1;
}

void CRadarModule::Stop() {
    m_bStop = true;
    // The join may wait out the worker's current sleep. It comes before the closes because the
    // worker reads m_virtualPort without a lock.
    m_worker.Join();
    m_bRunning = false;
    CCommListener::Close();
    m_virtualPort.Close();
    m_nBand = RADAR_BAND_NONE;
    m_dwFrameCount = 0;
}

void CRadarModule::PauseAlerts() {
    if (!m_bRunning) return;
    // Cleared first so that the worker begins no new alert cycle while the fields below are reset.
    m_bRunning = false;
    m_nBand = RADAR_BAND_NONE;
    // IsAlertAllowed looks for a different count, not a larger one, so going from 7 back to 0
    // counts as a change and restarts its quiet timer on the first cycle after resuming.
    m_dwFrameCount = 0;
    StoreRelaxed(m_gpsInfo.wRadarOnline, 0);
    StoreRelaxed(m_gpsInfo.wRadarAlert, 0);
    CancelTone();
}

void CRadarModule::ResumeAlerts() {
    if (!m_bRunning) m_bRunning = true;
}

void CRadarModule::OnCommEvent(uint32_t, uint32_t) {
    const bool eventMode = m_nReadMode == 1;
    const uint32_t chunk = eventMode ? kEventChunk : kPollChunk;
    uint8_t buffer[kPollChunk];
    while (!m_bStopping) {
        for (uint8_t& b : buffer) b = 0;
        uint32_t got = 0;
        uint32_t err = ReadData(buffer, chunk, &got, nullptr, kCommInfinite);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Bytes that did arrive are parsed even when the same read reported an error.
        if (got > 0) ParseFrames(buffer, got);
        // In event mode a short read, say 40 of 100 bytes, ends the loop. In the other mode
        // reading goes on until a read fails or returns nothing.
        if (err != 0 || got == 0 || (eventMode && got < chunk)) break;
    }
}

void CRadarModule::ParseFrames(const uint8_t* bytes, uint32_t count) {
    if (!bytes) return;
    int32_t band = RADAR_BAND_NONE, level = 2;
    bool seen = false;
    // Each 0xAA starts a frame of two bytes. A frame whose code is unknown is skipped from
    // its second byte on, so that a lead byte hidden in garbage does not shift the frames
    // after it; a lead byte at the very end (a torn frame) is not read.
    for (uint32_t i = 0; i + 1 < count;) {
        if (bytes[i] != radar_code::kLead) {
            ++i;
            continue;
        }
        const uint8_t code = bytes[i + 1];
        int32_t b = 0, l = 0;
        if (DecodeBand(code, b, l)) {
            // The last band code of a chunk wins: AA 50 AA 5A leaves Ka with level 2.
            band = b;
            level = l;
        } else if (code == radar_code::kNoSignal || code == radar_code::kQuery) {
            // No signal clears only what no earlier code of this chunk reported.
            if (!seen) band = RADAR_BAND_NONE;
            if (code == radar_code::kQuery) {
                static const uint8_t kAnswer[2] = {radar_code::kLead, radar_code::kQuery};
                WriteData(kAnswer, sizeof kAnswer, nullptr, nullptr, kCommInfinite);
            }
        } else {
            ++i;
            continue;
        }
        seen = true;
        i += 2;
    }
    // A chunk without a known code changes nothing, so the quiet time in IsAlertAllowed keeps
    // running.
    if (!seen) return;
    // Level 0 is raised to 1, so 0x50 and 0x51 act alike. The store order matters: the worker
    // loads count, band, then level, so once it sees a new count or band, the values stored before
    // it are visible too.
    m_nLevel = level == 0 ? 1 : level;
    m_nBand = band;
    // Counts chunks with at least one known code, not single frames.
    ++m_dwFrameCount;
}

uint32_t CRadarModule::WriteData(const void* data, uint32_t count, uint32_t* written, COMM_OVERLAPPED* overlapped,
                                 uint32_t timeout) {
    // The mutex is not recursive, so no caller may already hold m_writeLock.
    std::lock_guard<std::mutex> lock(m_writeLock);
    return CCommListener::WriteData(data, count, written, overlapped, timeout);
}

uint32_t CRadarModule::SendDateFrame() {
    const RadarFrame f = MakeRadarDateFrame(m_gpsInfo);
    return WriteData(f.data(), static_cast<uint32_t>(f.size()), nullptr, nullptr, kCommInfinite);
}

uint32_t CRadarModule::SendTimeFrame() {
    const RadarFrame f = MakeRadarTimeFrame(m_gpsInfo);
    return WriteData(f.data(), static_cast<uint32_t>(f.size()), nullptr, nullptr, kCommInfinite);
}

int CRadarModule::WorkerThread() {
    while (!m_bStop) {
        if (m_bRunning) RadarAlertTick(m_clock.Tick());
        m_clock.Sleep(kCyclePeriod);
    }
    return 1;
}

void CRadarModule::ReadVirtualPort() {
    uint8_t buffer[kVirtualPortRead];
    uint32_t got = m_virtualPort.Read(buffer, kVirtualPortRead);
    // A short read is taken as the end of the file, which then plays again from the start: 40
    // bytes are delivered as 15, 15 and 10, then 15 again.
    if (got < kVirtualPortRead) m_virtualPort.SeekToBegin();
    ParseFrames(buffer, got);
}

int CRadarModule::IsAlertAllowed(uint32_t now) {
    const uint32_t frames = m_dwFrameCount;
    if (frames != m_dwLastFrameCount) {
        m_dwLastFrameCount = frames;
        m_dwFrameCountTick = now;
        return 1;
    }
    const uint32_t quiet = platform::TickElapsed(now, m_dwFrameCountTick);
    // The result stays 1 here, so RadarAlertTick goes on to its no-band branch and lets the alert
    // run out.
    if (quiet > kBandTimeoutMs) m_nBand = RADAR_BAND_NONE;
    return quiet > kOnlineTimeoutMs ? 0 : 1;
}

int CRadarModule::PassesModeGate(int32_t band) const {
    switch (LoadRelaxed(m_gpsInfo.settings.wRadarMode)) {
        case 1:
            // K and X are not announced in the city.
            return band == RADAR_BAND_K || band == RADAR_BAND_X ? 0 : 1;
        case 3: {
            const int section = LoadRelaxed(m_gpsInfo.wSectionCode);
            // An odd section code carries its own limit: 99 gives (49 - 43) * 10 = 60. An even one
            // uses wWarnLimit.
            const int limit = (section & 1) ? (section / 2 - 43) * 10 : LoadRelaxed(m_gpsInfo.wWarnLimit);
            const int speed = LoadRelaxed(m_gpsInfo.wSpeed);
            // With a limit of 60, a speed of 55 is silent and 62 passes. From 100 up the limit no
            // longer matters, so 110 passes even under a limit of 120.
            if (LoadRelaxed(m_gpsInfo.wFixStatus) >= 3 && speed < limit && speed < 100) return 0;
            // Reached without a good enough fix too, where 40 is the sole threshold.
            return speed < 40 ? 0 : 1;
        }
        default:
            return 1;
    }
}

void CRadarModule::SetAlert(int on) { StoreRelaxed(m_gpsInfo.wRadarAlert, on); }

void CRadarModule::CancelTone() { m_prompts.CancelPrompt(kPromptTone); }

void CRadarModule::QueueBandName(int32_t band) {
    m_prompts.QueuePrompt(static_cast<uint16_t>(kPromptBandBase + band), 1);
}

void CRadarModule::QueueTone(int32_t level) {
    // Any level other than 1 or 2 gets the fastest rate; ParseFrames keeps 0 from getting here.
    const uint32_t interval = level == 1 ? 800 : level == 2 ? 400 : 200;
    m_prompts.QueueRepeatingPrompt(kPromptTone, interval, 1);
}

void CRadarModule::RadarAlertTick(uint32_t now) {
    if (LoadRelaxed(m_gpsInfo.settings.wRadarMode) == 0) {
        StoreRelaxed(m_gpsInfo.wRadarOnline, 0);
        CancelTone();
        SetAlert(0);
        return;
    }
    // Read before the check below, so that frames from this cycle already count.
    if (m_virtualPort.IsOpen()) ReadVirtualPort();

    const int allowed = IsAlertAllowed(now);
    StoreRelaxed(m_gpsInfo.wRadarOnline, allowed);
    if (!allowed) {
        SetAlert(0);
        CancelTone();
        return;
    }

    // Copied once, after IsAlertAllowed may have cleared the band, because the watch thread can
    // change both values during the cycle.
    const int32_t band = m_nBand;
    const int32_t level = m_nLevel;
    if (band != RADAR_BAND_NONE) {
        // The gate silences sounds only; the alert, band and level are still published for a gated
        // band.
        const bool gate = PassesModeGate(band) != 0;
        if (LoadRelaxed(m_gpsInfo.wRadarAlert) == 0) {
            // A new alert; its band is named only after a quiet spell.
            SetAlert(1);
            StoreRelaxed(m_gpsInfo.nRadarBand, band);
            StoreRelaxed(m_gpsInfo.nRadarLevel, level);
            m_dwAlertTick = now;
            if (gate && platform::TickElapsed(now, m_dwBandTick) > kBandNameQuietMs) QueueBandName(band);
            if (!gate) CancelTone();
        } else if (band == LoadRelaxed(m_gpsInfo.nRadarBand)) {
            StoreRelaxed(m_gpsInfo.nRadarLevel, level);
            m_dwAlertTick = now;
            // A gate that closes during an alert, for example as the car slows down, stops the
            // tone already repeating.
            if (!gate) CancelTone();
        } else if (platform::TickElapsed(now, m_dwAlertTick) <= kBandChangeMs) {
            // Another band, too soon: the shown band stays, with the new level.
            StoreRelaxed(m_gpsInfo.nRadarLevel, level);
            if (!gate) CancelTone();
        } else {
            // Another band that has lasted: a new alert, always named.
            SetAlert(1);
            m_dwAlertTick = now;
            StoreRelaxed(m_gpsInfo.nRadarBand, band);
            StoreRelaxed(m_gpsInfo.nRadarLevel, level);
            if (gate) QueueBandName(band);
        }
        if (gate) QueueTone(level);
        // Updated even when the gate is closed, so a band that stays in view while gated is not
        // named once the gate opens.
        m_dwBandTick = now;
        return;
    }

    // Bridges short gaps: with the last confirmation at 0, the cycles at 300, 600 and 900 keep the
    // alert and its tone, and the one at 1200 ends both.
    if (LoadRelaxed(m_gpsInfo.wRadarAlert) != 0 && platform::TickElapsed(now, m_dwAlertTick) <= kAlertHoldMs)
        return;
    SetAlert(0);
    m_dwAlertTick = now;
    CancelTone();
}

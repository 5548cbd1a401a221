// The link to the radar-detector module: a serial port (or a virtual port read from a file)
// whose two-byte codes give a band and a signal level, and a worker thread that turns them
// into alerts every 300 ms: the band's name once, then a tone repeated at a rate that
// follows the level, subject to the driver's radar mode. Writes the radar fields of
// GPS_INFO.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/buffered_file.h"
#include "core/gps_info.h"
#include "core/prompt_sink.h"
#include "gps/comm_listener.h"
#include "platform/base/clock.h"
#include "platform/base/sync.h"

// Module codes: 0xAA followed by a code byte.
namespace radar_code {
constexpr uint8_t kLead = 0xAA;
constexpr uint8_t kBandK = 0x50;     // 0x50..0x53: K, level = code - 0x50
constexpr uint8_t kBandKa = 0x58;    // 0x58..0x5B: Ka, level = code - 0x58
constexpr uint8_t kLaser = 0x80;     // laser, level 3
constexpr uint8_t kNoSignal = 0x55;
constexpr uint8_t kQuery = 0x54;     // answered with 0xAA 0x54
}  // namespace radar_code

// Bands as GPS_INFO.nRadarBand holds them.
enum : int32_t { RADAR_BAND_NONE = 0, RADAR_BAND_K = 1, RADAR_BAND_X = 2, RADAR_BAND_KA = 3, RADAR_BAND_KU = 4,
                 RADAR_BAND_LASER = 5 };

// The date and time frames sent to the module: BB 31 02 02|03, three data bytes, 00, and a
// check byte (the low 8 bits of the sum of bytes 0..7, XOR 0xAA).
using RadarFrame = std::array<uint8_t, 9>;
// Day, month, year - 2000 of the live record.
RadarFrame MakeRadarDateFrame(const GPS_INFO& info);
// Second, minute, hour of the live record.
RadarFrame MakeRadarTimeFrame(const GPS_INFO& info);

// The port settings of RFConfig.DAT: `port` and `baund` (a missing key gives 0); without the
// file, port 4 at 9600 baud.
struct RADAR_PORT_CONFIG {
    int nPort;
    int nBaudRate;
};
RADAR_PORT_CONFIG ReadRadarPortConfig();

class CRadarModule : public CCommListener {
public:
    static constexpr uint32_t kCyclePeriod = 300;  // ms between alert cycles
    static constexpr uint16_t kPromptBandBase = 171;  // + band: the band's name
    static constexpr uint16_t kPromptTone = 226;      // "di"

    CRadarModule(GPS_INFO& gpsInfo, IPromptSink& prompts, platform::IClock& clock);
    ~CRadarModule() override;

    // (Re)starts the link: the virtual port when its file is present, else the serial port
    // of RFConfig.DAT. 1 when a port is open, else 0.
    int Start();
    // Stops the link; the worker thread has ended when it returns.
    void Stop();
    // Stops the alerts while the port stays open (clears band, frame count and the alert).
    void PauseAlerts();
    // Lets a paused link run its alert cycles again.
    void ResumeAlerts();

    void OnCommEvent(uint32_t events, uint32_t errors) override;
    // Decodes one received chunk.
    void ParseFrames(const uint8_t* bytes, uint32_t count);
    // One cycle of the alert logic at `now` (the worker's clock tick).
    void RadarAlertTick(uint32_t now);
    // 1 while the module is reporting; clears the band 2000 ms after the last frame and
    // answers 0 once 60000 ms have passed without one.
    int IsAlertAllowed(uint32_t now);
    // The driver's radar mode and the speed gate for `band`.
    int PassesModeGate(int32_t band) const;

    // Writes are serialised: the query answer comes from the watch thread, the date and
    // time frames from the user-interface thread.
    uint32_t WriteData(const void* data, uint32_t count, uint32_t* written, COMM_OVERLAPPED* overlapped,
                       uint32_t timeout) override;
    // The date and the time frame of the live record, each in one write.
    uint32_t SendDateFrame();
    uint32_t SendTimeFrame();

    int32_t GetBand() const { return m_nBand.load(); }
    int32_t GetLevel() const { return m_nLevel.load(); }
    uint32_t GetFrameCount() const { return m_dwFrameCount.load(); }
    bool IsRunning() const { return m_bRunning.load(); }

private:
    int OpenLink();
    int OpenSerialPort();
    int WorkerThread();
    void ReadVirtualPort();
    void SetAlert(int on);
    void CancelTone();
    // The band's name, the tone at the level's rate.
    void QueueBandName(int32_t band);
    void QueueTone(int32_t level);

    GPS_INFO& m_gpsInfo;
    IPromptSink& m_prompts;
    platform::IClock& m_clock;

    std::atomic<bool> m_bStop{false};
    std::atomic<uint32_t> m_dwFrameCount{0};
    std::atomic<int32_t> m_nBand{RADAR_BAND_NONE};
    std::atomic<int32_t> m_nLevel{1};
    std::atomic<bool> m_bRunning{false};
    CBufferedFile m_virtualPort;  // touched by Start/Stop while no worker runs, else by the worker

    platform::Thread m_worker;
    std::mutex m_writeLock;

    // Alert state of the worker (one module per program).
    uint32_t m_dwBandTick = 0;        // last cycle that saw a band
    uint32_t m_dwAlertTick = 0;       // last band change or confirmation
    uint32_t m_dwLastFrameCount = 0;  // frame count seen last
    uint32_t m_dwFrameCountTick = 0;  // when it last changed
};

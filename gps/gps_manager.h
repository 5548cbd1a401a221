// The GPS input: the receiver's port and the NMEA parser, the shared memory through which
// other programs get the stream, the virtual serial ports, the raw log and the simulation
// from a recorded track. Only one manager may exist in a process.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

#include "core/gps_info.h"
#include "core/gps_types.h"
#include "platform/base/clock.h"
#include "platform/io/ipc.h"
#include "platform/base/text.h"
#include "platform/window/window.h"

class CGpsPort;
class CNmeaParser;
class CVirtualComPort;

// Posted to the main window for each published fix: wParam the published GPS_STATUS,
// lParam the published GPS_FIX.
constexpr uint32_t UM_GPS_NEWFIX = 2026;

class CGpsManager {
public:
    // `gpsInfo` gives the local date the raw log is named by; `clock` paces the data path.
    CGpsManager(IGpsFixSink& fixSink, const GPS_INFO& gpsInfo, platform::IClock& clock);
    virtual ~CGpsManager();
    CGpsManager(const CGpsManager&) = delete;
    CGpsManager& operator=(const CGpsManager&) = delete;

    // Stops every input (simulation, serial port), writes what the raw log holds, resets
    // the parser and clears the fix records and the published-fix count. Returns 1.
    int Close();
    // Opens the input: the recorded track when the user takes it, else the port (mode 0
    // event mode, 1 poll mode). 1 when an input runs. The track is offered once in the
    // manager's life; later opens keep the answer. A port that does not open is told of in a
    // box, unless the box last shown told of that same failure (a later try, or the other
    // mode, failing as the one before), and is then a line that failed (see below) until it
    // opens.
    int OpenGps(int mode);

    // The receiver's line, watched every kLineWatchMs by a timer of the thread that opened
    // it, from OpenGps's try of the port to Close. After kSilenceMs without a sentence the
    // fix is reported lost, as a receiver that lost it reports it (once for each silence).
    // A line that failed (a hang-up, a failed read, its path now leading to another device,
    // or no device there when the input was opened) is closed and opened again by its name
    // every kReopenMs, with the settings of the last open asked for, and without a word to
    // the user.
    static constexpr uint32_t kLineWatchMs = 1000;
    static constexpr uint32_t kSilenceMs = 5000;  // a receiver sends at least once a second
    static constexpr uint32_t kReopenMs = 3000;
    void OnLineWatch();
    // The line failed and is waiting to be opened again.
    bool IsLineDown() const { return m_bLineDown; }
    // The receiver's line is open: the input holds its port (the thread that opened it).
    bool IsLineOpen() const;
    // The receiver's local hour (UTC+8) from the next GGA with satellites in use that its
    // open line brings within kHourWaitMs, as the port probe would read it if it could open
    // the port, which the line holds for itself: 1 when read; 0 at once when no line is open
    // (the thread that opened the input).
    static constexpr uint32_t kHourWaitMs = 2700;  // the probe's nine 300 ms passes
    int ReadGpsHour(int& hour);

    // One received block (the port's watch thread, or the simulation timer): parsed at
    // once, copied into the shared block when the pacing of its copies allows, else held
    // for the next copy (see ShareHeldBytes).
    void OnGpsData(const uint8_t* data, int count, int simulated);
    void WriteRawLog(const uint8_t* data, int count);
    // The 300 ms simulation timer.
    void OnSimTimer(platform::WindowId window, uint32_t message, uintptr_t timerId, uint32_t time);

    // Start-up and save points of the main screen; nothing needs doing at either.
    void PrepareStart() {}
    void Checkpoint() {}

    // One whole text line, parsed as a line; published when the parser's sentence count moved.
    void OnGpsLine(platform::StringView line, int simulated);
    // Appends "*", the checksum of the characters after the last "$", CR, LF and a zero to
    // the sentence in `buffer` (of `capacity` bytes); the new length, or -1 when it does
    // not fit.
    static int AppendNmeaChecksum(char* buffer, size_t capacity);

    // Virtual serial ports and the search for the receiver's port (see gps_vports.cpp).
    int SetupVirtualPorts();
    void RemoveVirtualPorts();
    void SetActivePortName(platform::StringView subkey, int port);

    // The raw-log switch (persisted in prevset.dat).
    int GetSaveLog() const { return m_bSaveLog.load(); }
    void SetSaveLog(int on) { m_bSaveLog.store(on); }

    // Bytes held back by the shared block's pacing, or because another program had the
    // block: milliseconds until they may be copied (0: now), or kNothingHeld. The reader of
    // the input asks when its line is quiet, and copies them with ShareHeldBytes when the
    // time has come and no more bytes did. ShareHeldBytes waits at most `waitMs` for the
    // block's mutex; true when nothing is held any more.
    static constexpr uint32_t kNothingHeld = 0xFFFFFFFFu;
    static constexpr uint32_t kShareGapMs = 20;
    uint32_t HeldBytesDueIn();
    bool ShareHeldBytes(uint32_t waitMs = 0);

    platform::IClock& Clock() { return m_clock; }
    CGpsPort* Port() { return m_pPort.get(); }
    const CNmeaParser* Parser() const { return m_pParser.get(); }
    uintptr_t SimTimerId() const { return m_nSimTimer; }
    int IsExternalSource() const { return m_bExternalSource.load(); }
    int GetFixCount() const { return m_nFixCount.load(); }

private:
    // Hands a block to Quintar_Mapping_Memory: copied at once when kShareGapMs have passed
    // since the last copy, nothing is held and the block's mutex is free, else added to the
    // held bytes, of which the newest kVPortMaxData are kept and copied together once the
    // gap has passed and the mutex is had. The block's readers need the gap to take one
    // copy before the next. Never waits for the mutex.
    void ShareBlock(const uint8_t* data, int count);
    void HoldBytes(const uint8_t* data, size_t count);
    // One copy, when the block's mutex is had within `waitMs`; false when another program
    // kept it. A block or mutex that is not there takes nothing and counts as a copy.
    bool WriteSharedBlock(const uint8_t* data, size_t count, uint32_t waitMs);
    // Milliseconds until the next copy may go (0: now).
    uint32_t ShareGapLeft();
    // Builds, publishes and reports the fix of the parser's current record.
    void PublishFix(int simulated);
    // Copies the working records to the published ones and hands them out.
    void HandOutFix(int live);
    void ReportSilence();
    // Opens "COM<port>:" at `baud` with the read mode word `readMode`, purged and watched.
    enum class PortOpen { kOpened, kOpenFailed, kReadModeFailed };
    PortOpen OpenPort(int port, uint32_t baud, int readMode);
    void StartLineWatch();
    void StopLineWatch();
    void FlushRawLog(int year, int month, int day);
    void StopSimulation();

public:
    std::atomic<int32_t> m_bSaveLog{0};
    std::atomic<int32_t> m_nFixCount{0};
    std::unique_ptr<CVirtualComPort> m_hVirtualPorts[4];
    int32_t m_nPort = 1;
    uint32_t m_nBaudRate = 4800;
    GPS_FIX m_fixWork = {};
    GPS_STATUS m_statusWork = {};
    GPS_FIX m_fix = {};
    GPS_STATUS m_status = {};

private:
    IGpsFixSink& m_fixSink;
    const GPS_INFO& m_gpsInfo;
    platform::IClock& m_clock;
    std::atomic<uint32_t> m_dwSharedTick{0};  // when the last block was shared
    std::atomic<bool> m_bShared{false};
    std::unique_ptr<uint8_t[]> m_pHeld;  // bytes waiting for the next copy (kVPortMaxData)
    size_t m_nHeld = 0;

protected:
    // The receiver's port object, made by the constructor.
    std::unique_ptr<CGpsPort> m_pPort;

private:
    std::unique_ptr<CNmeaParser> m_pParser;
    std::unique_ptr<uint8_t[]> m_pLogBuffer;
    int32_t m_nLogFill = 0;
    std::FILE* m_fileTrack = nullptr;
    // The parser and the fix records: the port's watch thread against the line watch. Never
    // held while waiting for another program.
    std::mutex m_dataLock;

    // The line watch (the thread that opened the port).
    uintptr_t m_nLineTimer = 0;
    bool m_bLineDown = false;
    uint32_t m_dwLineOpenTick = 0;  // the last try to open the line
    int m_nLinePort = 1;            // the last open asked for: port, rate and read mode word
    uint32_t m_nLineBaud = 4800;
    int m_nLineMode = 1;
    std::atomic<uint32_t> m_dwSentenceTick{0};  // the last sentence
    bool m_bSilenceReported = true;             // under m_dataLock; nothing to withdraw yet

    // The state the design keeps per process; one manager per process makes it this one's.
    uintptr_t m_nSimTimer = 0;
    int m_nTrackAnswer = 0;       // the answer to the track's offer (0: not yet offered)
    platform::String m_strToldFailure;  // the failure the last box told of (empty: none since an open)
    platform::ipc::SharedMemory m_shmMemory;  // Quintar_Mapping_Memory
    platform::ipc::NamedMutex m_mtxMemory;    // Quintar VPort Mutex
    platform::ipc::SharedMemory m_shmGps;     // Quintar_Mapping_GPS
    platform::ipc::NamedMutex m_mtxGps;       // Quintar_Mutex_GPS
    std::atomic<int32_t> m_bExternalSource{0};
    uint32_t m_dwLastExternalWrite = 0;
    bool m_bLogStarted = false;
    uint32_t m_dwGpsCounter = 0;
    bool m_bGpsCounterTaken = false;
    // The local date of the last block logged: the name of the file the final write goes to.
    int m_nLogYear = 0, m_nLogMonth = 0, m_nLogDay = 0;
};

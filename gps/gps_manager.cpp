#include "gps/gps_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/message_sink.h"
#include "core/relaxed.h"
#include "core/saturate.h"
#include "core/stored_names.h"
#include "gps/gps_port.h"
#include "gps/gps_services.h"
#include "gps/nmea_parser.h"
#include "gps/virtual_com_port.h"
#include "gps/vport_block.h"
#include "platform/base/fs.h"

namespace {

const char kMemoryBlock[] = "Quintar_Mapping_Memory";
const char kMemoryMutex[] = "Quintar VPort Mutex";
const char kGpsBlock[] = "Quintar_Mapping_GPS";
const char kGpsMutex[] = "Quintar_Mutex_GPS";
const char16_t kMainWindowTitle[] = u"Quintar_MainWnd";

constexpr int kLogBufferSize = 8192;
constexpr uint32_t kSimPeriodMs = 300;
constexpr int kSimStep = 100;
constexpr uint32_t kExternalQuietMs = 12000;

std::atomic<CGpsManager*> g_instance{nullptr};

// The shared objects this process made, unlinked when the manager goes, so that a clean
// exit leaves nothing behind, and by an exit handler when the program ends without that (a
// fatal fault at start-up). A program that has one mapped keeps its mapping; objects
// another program made stay.
std::mutex g_createdLock;
std::vector<std::pair<bool, std::string>> g_created;  // (a mutex, name)

void UnlinkCreatedObjects() {
    std::lock_guard<std::mutex> lock(g_createdLock);
    for (const auto& [isMutex, name] : g_created) {
        if (isMutex) platform::ipc::NamedMutex::Unlink(name);
        else platform::ipc::SharedMemory::Unlink(name);
    }
    g_created.clear();
}

void NoteCreated(bool isMutex, const char* name) {
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(UnlinkCreatedObjects); });
    std::lock_guard<std::mutex> lock(g_createdLock);
    g_created.emplace_back(isMutex, name);
}

// Opens a shared block with its mutex and zeroes it; failures leave both closed.
void OpenSharedBlock(platform::ipc::SharedMemory& block, platform::ipc::NamedMutex& mutex, const char* blockName,
                     const char* mutexName) {
    bool created = false, existed = true;
    if (!block.Open(blockName, kVPortBlockSize, &created)) return;
    if (created) NoteCreated(false, blockName);
    if (mutex.Open(mutexName, &existed) && !existed) NoteCreated(true, mutexName);
    std::memset(block.Data(), 0, block.Size());
}

// Copies at most `n` characters of a zero-terminated text into a zero-filled field.
template <size_t N>
void CopyText(char (&field)[N], const char* text, size_t n) {
    size_t len = 0;
    while (len < n && len + 1 < N && text[len]) ++len;
    std::memcpy(field, text, len);
    field[len] = 0;
}

}  // namespace

// ---- Construction and destruction -------------------------------------------------------

CGpsManager::CGpsManager(IGpsFixSink& fixSink, const GPS_INFO& gpsInfo, platform::IClock& clock)
    : m_fixSink(fixSink), m_gpsInfo(gpsInfo), m_clock(clock) {
    // One manager per process: a second one is a fault the program does not survive.
    CGpsManager* expected = nullptr;
    if (!g_instance.compare_exchange_strong(expected, this)) {
        WriteExitMsg(u"InitGPS失败！");
        std::_Exit(1);
    }
    m_nPort = 1;
    m_nBaudRate = 4800;
    m_nFixCount = 0;
    m_pPort = std::make_unique<CGpsPort>(this);
    m_pParser = std::make_unique<CNmeaParser>();
    m_pParser->m_nGsaFixType = 0;
    m_fixWork = GPS_FIX{};
    m_statusWork = GPS_STATUS{};
    m_pLogBuffer = std::make_unique<uint8_t[]>(kLogBufferSize);
    m_nLogFill = 0;
    m_bSaveLog = 0;
    OpenSharedBlock(m_shmMemory, m_mtxMemory, kMemoryBlock, kMemoryMutex);
    OpenSharedBlock(m_shmGps, m_mtxGps, kGpsBlock, kGpsMutex);
}

CGpsManager::~CGpsManager() {
    Close();
    m_pPort.reset();
    m_pParser.reset();
    m_pLogBuffer.reset();
    g_instance = nullptr;
    RemoveVirtualPorts();
    UnlinkCreatedObjects();
}

// ---- Opening and closing ----------------------------------------------------------------

void CGpsManager::StopSimulation() {
    if (m_nSimTimer != 0) platform::KillTimer(0, m_nSimTimer);
    m_nSimTimer = 0;
    if (m_fileTrack) std::fclose(m_fileTrack);
    m_fileTrack = nullptr;
    // The external source only pauses the simulation; with it gone, port data must flow.
    m_bExternalSource = 0;
}

void CGpsManager::StopLineWatch() {
    if (m_nLineTimer != 0) platform::KillTimer(0, m_nLineTimer);
    m_nLineTimer = 0;
    m_bLineDown = false;
}

int CGpsManager::Close() {
    // Both inputs end first: the port's watch thread parses and publishes until it has.
    StopSimulation();
    StopLineWatch();
    if (m_pPort) m_pPort->Close();
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_nFixCount = 0;
    if (m_pParser) m_pParser->Reset();
    m_nHeld = 0;
    m_bSilenceReported = true;  // a new input starts with nothing in force to withdraw
    // The data path is stopped: what the raw log holds goes to the file of its last day.
    if (m_nLogFill > 0) FlushRawLog(m_nLogYear, m_nLogMonth, m_nLogDay);
    m_fixWork = GPS_FIX{};
    m_statusWork = GPS_STATUS{};
    m_fix = GPS_FIX{};
    m_status = GPS_STATUS{};
    return 1;
}

int CGpsManager::OpenGps(int mode) {
    Close();
    const std::string track = platform::fs::ToHost(GetAppPath() + DecodeHiddenString(kNameSimulationTrack));
    // A track declined stays declined: the driver is asked once a run, not at every try.
    if (m_nTrackAnswer != ID_NO) m_fileTrack = std::fopen(track.c_str(), "rb");
    if (m_fileTrack) {
        if (m_nTrackAnswer == 0)
            m_nTrackAnswer = ShowMessage(
                u"发现模拟轨迹文件test_gps.dat。\n是否启动VKR的模拟预警功能？（将无法真实预警）", MB_TYPE_YESNO, 1200);
        if (m_nTrackAnswer == ID_YES) {
            // A thread timer: the replay runs on this thread's message loop.
            m_nSimTimer = platform::SetTimer(0, 0, kSimPeriodMs, [this](platform::WindowId w, uint32_t msg,
                                                                        uintptr_t id, uint32_t t) {
                OnSimTimer(w, msg, id, t);
            });
            if (m_nSimTimer != 0) return 1;
        }
        // Declined: the port.
        std::fclose(m_fileTrack);
        m_fileTrack = nullptr;
    }

    m_pPort->SetNoticeThread(platform::CurrentThreadQueue());
    const int readMode = mode == 0 ? 1 : 0;
    // The line watch opens this port again with these settings whenever it has to.
    m_nLinePort = m_nPort;
    m_nLineBaud = m_nBaudRate;
    m_nLineMode = readMode;
    const PortOpen opened = OpenPort(m_nPort, m_nBaudRate, readMode);
    m_dwSentenceTick = m_dwLineOpenTick;
    if (opened != PortOpen::kOpened) {
        const platform::String shortName = platform::Format(u"COM%d:", m_nPort).substr(0, 4);
        const char16_t* format = opened == PortOpen::kOpenFailed
                                     ? u"ErrorCode:%d\r\n打不开端口%s，请关闭软件重新设置端口号！"
                                     : u"ErrorCode:%d\r\n设置端口%s属性失败！";
        m_pPort->m_strMessage = platform::Format(format, static_cast<int>(m_pPort->GetLastError()), shortName);
        // One box for each failure the driver can do something about: a try after it (the
        // other mode at the start-up, the main screen's later retry) that fails the same way
        // says nothing new, and its box would look as if the tap that closed the first had
        // been lost, while the port waited for it to be closed too.
        if (m_pPort->m_strMessage != m_strToldFailure) {
            m_strToldFailure = m_pPort->m_strMessage;
            ShowMessage(m_pPort->m_strMessage, MB_TYPE_OK, 1200);
        }
        // From here on the port is a line that failed: tried by its path, without a word,
        // until a receiver is there (one plugged in late, or enumerated late).
        if (opened == PortOpen::kReadModeFailed) m_pPort->Close();
        m_bLineDown = true;
        StartLineWatch();
        return 0;
    }
    m_strToldFailure.clear();
    StartLineWatch();
    return 1;
}

void CGpsManager::StartLineWatch() {
    m_nLineTimer = platform::SetTimer(0, 0, kLineWatchMs, [this](platform::WindowId, uint32_t, uintptr_t id, uint32_t) {
        if (id == m_nLineTimer) OnLineWatch();
    });
}

CGpsManager::PortOpen CGpsManager::OpenPort(int port, uint32_t baud, int readMode) {
    m_dwLineOpenTick = m_clock.Tick();
    m_pPort->m_nReadMode = readMode;
    if (m_pPort->Open(platform::Format(u"COM%d:", port), 1024, 1024, 0) != 0) return PortOpen::kOpenFailed;
    m_pPort->SetLineFormat(baud, 8, 0, 0);  // a refused rate leaves the line as it was
    if (m_pPort->SetReadMode(0) != 0) return PortOpen::kReadModeFailed;  // still open
    m_pPort->Purge();
    m_pPort->StartWatchThread();
    return PortOpen::kOpened;
}

void CGpsManager::OnLineWatch() {
    const uint32_t now = m_clock.Tick();
    if (!m_bLineDown && m_pPort->HasLineFailed()) {
        m_pPort->Close();
        m_bLineDown = true;
    }
    if (m_bLineDown && platform::TickElapsed(now, m_dwLineOpenTick) >= kReopenMs) {
        // What the old line left half-read is not the start of the new one's sentences.
        {
            std::lock_guard<std::mutex> lock(m_dataLock);
            m_pParser->Reset();
            m_nHeld = 0;
        }
        const PortOpen opened = OpenPort(m_nLinePort, m_nLineBaud, m_nLineMode);
        if (opened == PortOpen::kOpened)
            m_bLineDown = false;
        else if (opened == PortOpen::kReadModeFailed)
            m_pPort->Close();
    }
    if (platform::TickElapsed(now, m_dwSentenceTick) >= kSilenceMs) ReportSilence();
}

bool CGpsManager::IsLineOpen() const { return !m_bLineDown && m_pPort && m_pPort->IsOpen(); }

int CGpsManager::ReadGpsHour(int& hour) {
    hour = 0;
    if (!IsLineOpen()) return 0;
    int32_t before = 0;
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        before = m_pParser->m_nGgaCount;
    }
    constexpr uint32_t kStepMs = 50;
    for (uint32_t waited = 0; waited < kHourWaitMs; waited += kStepMs) {
        m_clock.Sleep(kStepMs);
        std::lock_guard<std::mutex> lock(m_dataLock);
        if (m_pParser->m_nGgaCount != before) return m_pParser->GgaLocalHour(hour);
    }
    return 0;
}

void CGpsManager::ReportSilence() {
    std::lock_guard<std::mutex> lock(m_dataLock);
    if (m_bSilenceReported) return;
    m_bSilenceReported = true;
    // What a receiver reports when it loses its fix: no satellites used, no fix, standing.
    // Where the car was stays in the record.
    GPS_STATUS& s = m_statusWork;
    s.wSatsUsed = 0;
    s.wFixType = 1;
    s.nPDOP = s.nHDOP = s.nVDOP = 0;
    m_fixWork.dSpeed = 0;
    m_fixSink.OnReceiverSilent();
    HandOutFix(1);
}

// ---- The data path ----------------------------------------------------------------------

bool CGpsManager::WriteSharedBlock(const uint8_t* data, size_t count, uint32_t waitMs) {
    if (m_shmMemory.IsOpen() && m_mtxMemory.IsOpen()) {
        const platform::ipc::NamedMutex::LockResult locked = m_mtxMemory.Lock(waitMs);
        if (locked == platform::ipc::NamedMutex::kTimedOut) return false;  // another program has it
        if (locked != platform::ipc::NamedMutex::kFailed) {
            WriteVPortBlock(m_shmMemory.Data(), data, count);
            m_mtxMemory.Unlock();
        }
    }
    m_dwSharedTick = m_clock.Tick();
    m_bShared = true;
    return true;
}

void CGpsManager::ShareBlock(const uint8_t* data, int count) {
    const size_t n = static_cast<size_t>(count);
    // Never waits for the block's mutex: this runs under m_dataLock, which the line watch
    // takes too, and another program may keep the mutex as long as it likes.
    if (m_nHeld == 0 && ShareGapLeft() == 0 && WriteSharedBlock(data, n, 0))
        return;  // its first kVPortMaxData bytes went
    HoldBytes(data, n);
    if (ShareGapLeft() == 0) ShareHeldBytes(0);
}

void CGpsManager::HoldBytes(const uint8_t* data, size_t n) {
    // Held with what waits already, the newest bytes kept when they are more than one copy
    // takes.
    if (!m_pHeld) m_pHeld = std::make_unique<uint8_t[]>(kVPortMaxData);
    uint8_t* held = m_pHeld.get();
    if (n >= kVPortMaxData) {
        std::memcpy(held, data + n - kVPortMaxData, kVPortMaxData);
        m_nHeld = kVPortMaxData;
    } else {
        const size_t keep = std::min(m_nHeld, kVPortMaxData - n);
        std::memmove(held, held + m_nHeld - keep, keep);
        std::memcpy(held + keep, data, n);
        m_nHeld = keep + n;
    }
}

uint32_t CGpsManager::HeldBytesDueIn() { return m_nHeld == 0 ? kNothingHeld : ShareGapLeft(); }

uint32_t CGpsManager::ShareGapLeft() {
    if (!m_bShared) return 0;
    const uint32_t since = platform::TickElapsed(m_clock.Tick(), m_dwSharedTick);
    return since < kShareGapMs ? kShareGapMs - since : 0;
}

bool CGpsManager::ShareHeldBytes(uint32_t waitMs) {
    if (m_nHeld == 0) return true;
    if (!WriteSharedBlock(m_pHeld.get(), m_nHeld, waitMs)) return false;
    m_nHeld = 0;
    return true;
}

void CGpsManager::OnGpsData(const uint8_t* data, int count, int simulated) {
    if (!simulated && m_bExternalSource) return;
    if (!data || count <= 0) return;
    std::lock_guard<std::mutex> lock(m_dataLock);
    // Parsed and published first; the copy for other programs never waits for its pacing.
    const int rmcBefore = m_pParser->m_nRmcCount;
    const int sentencesBefore = m_pParser->m_nSentenceCount;
    m_pParser->InputData(data, count);
    if (m_pParser->m_nSentenceCount != sentencesBefore) {
        m_dwSentenceTick = m_clock.Tick();
        m_bSilenceReported = false;
    }
    if (m_pParser->m_nRmcCount != rmcBefore) PublishFix(simulated);
    ShareBlock(data, count);
    if (m_bSaveLog) WriteRawLog(data, count);
}

void CGpsManager::OnGpsLine(platform::StringView line, int simulated) {
    if (!simulated && m_bExternalSource) return;
    std::lock_guard<std::mutex> lock(m_dataLock);
    const std::string bytes = platform::Utf16ToGbk(line);
    const int before = m_pParser->m_nSentenceCount;
    m_pParser->ParseLine(line);
    if (m_pParser->m_nSentenceCount != before) PublishFix(simulated);
    if (!bytes.empty()) ShareBlock(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    if (m_bSaveLog && !bytes.empty())
        WriteRawLog(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

void CGpsManager::PublishFix(int simulated) {
    const CNmeaParser& p = *m_pParser;
    ++m_nFixCount;

    GPS_STATUS& s = m_statusWork;
    s.nPDOP = SaturateCast<int32_t>(p.m_dGsaPdop);
    s.nHDOP = SaturateCast<int32_t>(p.m_dGgaHdop);
    s.nVDOP = SaturateCast<int32_t>(p.m_dGsaVdop);
    s.wSelMode = p.m_cGsaMode == 'M' ? 2 : 1;
    // Three satellites or more is a fix: an RMC that does not say "A" has none, whatever GGA
    // counts, and one that says so has one.
    uint16_t used = p.m_nGgaSatsInUse >= 12 ? 12 : p.m_nGgaSatsInUse;
    if (p.m_cRmcStatus != 'A' && used > 2) used = 2;
    if (p.m_cRmcStatus == 'A' && used < 3) used = 3;
    s.wSatsUsed = used;
    s.wFixType = p.m_nGsaFixType;

    GPS_FIX& f = m_fixWork;
    CopyText(f.szDate, p.m_szRmcDate, 6);
    CopyText(f.szTime, p.m_szRmcTime, 6);
    f.dCourse = p.m_dRmcCourse;
    f.dAltitude = p.m_dGgaAltitude;
    f.dSpeed = p.m_dRmcSpeed;
    f.dLongitude = p.m_dRmcLongitude;
    f.dLatitude = p.m_dRmcLatitude;
    HandOutFix(simulated ? 0 : 1);
}

void CGpsManager::HandOutFix(int live) {
    m_status = m_statusWork;
    m_fix = m_fixWork;
    m_fixSink.OnGpsFix(m_status, m_fix, live);

    platform::WindowId main = platform::FindWindow(nullptr, kMainWindowTitle);
    if (main != 0)
        platform::PostMessage(main, UM_GPS_NEWFIX, reinterpret_cast<uintptr_t>(&m_status),
                                    reinterpret_cast<intptr_t>(&m_fix));
}

// ---- Raw log ----------------------------------------------------------------------------

void CGpsManager::WriteRawLog(const uint8_t* data, int count) {
    if (!m_pLogBuffer || count >= kLogBufferSize || count <= 0) return;
    if (m_statusWork.wSatsUsed >= 1) m_bLogStarted = true;
    if (!m_bLogStarted || m_bExternalSource) return;
    const int year = LoadRelaxed(m_gpsInfo.wYear) + 2000;
    const int month = LoadRelaxed(m_gpsInfo.wMonth);
    const int day = LoadRelaxed(m_gpsInfo.wDay);
    if (m_nLogFill + count > kLogBufferSize) {
        FlushRawLog(year, month, day);
        m_nLogFill = 0;
    }
    std::memcpy(m_pLogBuffer.get() + m_nLogFill, data, static_cast<size_t>(count));
    m_nLogFill += count;
    m_nLogYear = year;
    m_nLogMonth = month;
    m_nLogDay = day;
}

void CGpsManager::FlushRawLog(int year, int month, int day) {
    // Appended, never rewritten: a day's log grows all day, and an append that a power cut
    // interrupts leaves what was there before intact.
    const platform::String folder = GetUserFolder();
    platform::fs::CreateDirectory(folder);
    const platform::String name = platform::Format(u"%d%.2d%.2d", year, month, day) + u".LOG";
    const std::string path = platform::fs::ToHost(folder + name);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        size_t done = 0;
        while (done < static_cast<size_t>(m_nLogFill)) {
            ssize_t n = write(fd, m_pLogBuffer.get() + done, static_cast<size_t>(m_nLogFill) - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        fdatasync(fd);
        close(fd);
    }
    // When the file does not open, the buffer's bytes are lost, as on the device.
    m_nLogFill = 0;
}

// ---- Simulation -------------------------------------------------------------------------

void CGpsManager::OnSimTimer(platform::WindowId, uint32_t, uintptr_t timerId, uint32_t time) {
    if (timerId == 0 || timerId != m_nSimTimer) return;
    if (m_shmGps.IsOpen()) {
        const uint32_t counter = ReadVPortCounter(m_shmGps.Data());
        if (!m_bGpsCounterTaken) {
            m_bGpsCounterTaken = true;
            m_dwGpsCounter = counter;
        }
        if (counter != m_dwGpsCounter) {
            bool locked = m_mtxGps.IsOpen() && m_mtxGps.Lock() != platform::ipc::NamedMutex::kFailed;
            m_dwGpsCounter = ReadVPortCounter(m_shmGps.Data());
            if (locked) m_mtxGps.Unlock();
            m_bExternalSource = 1;
            m_dwLastExternalWrite = time;
        }
    }
    if (platform::TickElapsed(time, m_dwLastExternalWrite) > kExternalQuietMs)
        m_bExternalSource = 0;
    else if (m_bExternalSource)
        return;  // another program feeds the stream: the replay waits
    if (!m_fileTrack) return;
    uint8_t buf[120] = {};
    size_t got = std::fread(buf, 1, kSimStep, m_fileTrack);
    // A shorter piece is the end of the track; it is not fed, and the timer runs on.
    if (got == static_cast<size_t>(kSimStep)) OnGpsData(buf, kSimStep, 1);
}

// ---- Checksums --------------------------------------------------------------------------

int CGpsManager::AppendNmeaChecksum(char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return -1;
    size_t len = strnlen(buffer, capacity);
    if (len == capacity) return -1;  // not terminated within the buffer
    size_t start = 0;
    for (size_t i = 0; i < len; ++i)
        if (buffer[i] == '$') start = i + 1;
    unsigned x = 0;
    for (size_t i = start; i < len; ++i) x ^= static_cast<unsigned char>(buffer[i]);
    if (len + 6 > capacity) return -1;  // "*HH\r\n" and the zero
    static const char kHex[] = "0123456789ABCDEF";
    buffer[len++] = '*';
    buffer[len++] = kHex[(x >> 4) & 0xF];
    buffer[len++] = kHex[x & 0xF];
    buffer[len++] = '\r';
    buffer[len++] = '\n';
    buffer[len] = 0;
    return static_cast<int>(len);
}

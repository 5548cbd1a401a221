/*
 * Searches for a GPS receiver by opening COM ports in turn, trying several line speeds on each and
 * looking for "$GP" in the bytes that arrive. FindGpsPort drives the scan through OpenPort,
 * DetectBaudRate and Configure, while ReadGpsHour uses a port already known. They share the one
 * handle m_hPort, so a port is closed before the next is opened. m_bStop starts at 1, so
 * DetectBaudRate returns 0 until FindGpsPort or SetStop clears the flag.
 */
#include "gps/gps_port_probe.h"

#include <algorithm>
#include <cstring>

#include "core/files.h"
#include "core/settings_text.h"
#include "gps/gps_services.h"
#include "gps/nmea_parser.h"
#include "platform/base/fs.h"

using namespace platform::serial_error;

namespace {

constexpr uint32_t kBaudRates[] = {4800, 9600, 38400, 57600};
constexpr uint32_t kPurgeAll =
    platform::kPurgeTxAbort | platform::kPurgeRxAbort | platform::kPurgeTxClear | platform::kPurgeRxClear;

// The tag must lie whole within the `n` bytes given; fewer than three bytes never match.
bool ContainsGp(const uint8_t* bytes, size_t n) {
    static const uint8_t kTag[] = {'$', 'G', 'P'};
    return std::search(bytes, bytes + n, kTag, kTag + 3) != bytes + n;
}

}  // namespace

platform::String ReadPortConfig() {
    auto bytes = platform::fs::ReadFile(GetAppPath() + u"portconfig.txt", 2000);
    if (!bytes) return {};
    std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Text after a zero byte is dropped; without one, find gives npos and substr keeps everything.
    raw = raw.substr(0, raw.find('\0'));
    return platform::ToLower(platform::GbkToUtf16(raw));
}

CGpsPortProbe::CGpsPortProbe(platform::IClock& clock) : m_clock(clock) {}

CGpsPortProbe::~CGpsPortProbe() { ClosePort(); }

int CGpsPortProbe::OpenDevice(platform::StringView device) { return m_hPort.Open(device) == kSuccess ? 1 : 0; }

int CGpsPortProbe::OpenPort(platform::StringView device) {
    if (device.empty()) return 0;
    if (!OpenDevice(device)) return 0;
    m_hPort.Purge(kPurgeAll);
    return 1;
}

// Does nothing on a closed port, so error paths and the destructor can call it freely.
void CGpsPortProbe::ClosePort() {
    if (!IsOpen()) return;
    m_hPort.Purge(kPurgeAll);
    m_hPort.Close();
}

int CGpsPortProbe::Configure(uint32_t baudRate) {
    if (!IsOpen()) return 0;
    m_hPort.SetQueueSizes(1024, 1024);
    m_hPort.Purge(kPurgeAll);
    platform::SerialState state;
    if (m_hPort.GetState(state) != kSuccess) {
        m_hPort.Close();
        return 0;
    }
    const uint32_t previous = state.baudRate;
    state.dtrControl = 1;
    state.baudRate = baudRate;
    state.byteSize = 8;
    state.parity = 0;
    state.stopBits = 0;
    // A refused rate is replaced by the previous one, with the other settings kept. A device at
    // 9600 that refuses 57600 stays at 9600 and Configure still returns 1.
    if (m_hPort.SetState(state) == kInvalidParameter) {
        state.baudRate = previous;
        if (m_hPort.SetState(state) != kSuccess) {
            m_hPort.Close();
            return 0;
        }
    }
    platform::SerialTimeouts t;
    // Read first so that the time-outs not set below keep their values.
    m_hPort.GetTimeouts(t);
    t.readInterval = 5;
    t.readMultiplier = 5;
    t.readConstant = 10;
    m_hPort.SetTimeouts(t);
    m_hPort.SetEventMask(platform::kEventRxChar);
    return 1;
}

// A silent port costs at most 300 + 4 * 300 = 1500 ms of sleep per rate, 6 seconds for all four.
// The stop flag is checked only between rates.
uint32_t CGpsPortProbe::DetectBaudRate() {
    for (uint32_t rate : kBaudRates) {
        if (m_bStop) break;
        // A failed Configure leaves the device closed, so the remaining rates fail at once and the
        // result is 0.
        if (!Configure(rate)) continue;
        m_clock.Sleep(300);
        for (int attempt = 0; attempt < 4; ++attempt) {
            uint32_t errors = 0, waiting = 0;
            size_t got = 0;
            uint8_t buf[1024];
            if (m_hPort.ClearError(errors, waiting) == kSuccess && waiting > 0) {
                std::memset(buf, 0, sizeof buf);
                m_hPort.Read(buf, sizeof buf, got);
            }
            if (got == 0) {
                m_clock.Sleep(300);
                continue;
            }
            // The bytes themselves are searched: receiver noise may hold zeros before "$GP".
            if (ContainsGp(buf, got)) {
                // The rate is read back because Configure may have kept the device's own instead
                // of `rate`.
                platform::SerialState state;
                return m_hPort.GetState(state) == kSuccess ? state.baudRate : rate;
            }
        }
    }
    return 0;
}

int CGpsPortProbe::FindGpsPort(int& port, uint32_t& baudRate) {
    port = 0;
    baudRate = 0;
    const platform::String config = ReadPortConfig();
    const int configuredPort = ParseLeadingInt(GetKeyValue(config, u"comport"));
    const int configuredRate = ParseLeadingInt(GetKeyValue(config, u"baundrate"));
    // One non-zero setting is enough to skip the scan; no device is opened and the other value may
    // be returned as 0.
    if (configuredPort != 0 || configuredRate != 0) {
        port = configuredPort;
        baudRate = static_cast<uint32_t>(configuredRate);
        return 1;
    }
    m_bStop = 0;
    for (int i = 0; i <= 9; ++i) {
        if (std::find(m_skip.begin(), m_skip.end(), i) != m_skip.end()) continue;
        ClosePort();
        if (!OpenPort(platform::Format(u"COM%d:", i))) continue;
        uint32_t rate = DetectBaudRate();
        ClosePort();
        if (rate != 0) {
            port = i;
            baudRate = rate;
            return 1;
        }
    }
    ClosePort();
    return 0;
}

// Waits up to nine passes, 2.7 seconds of sleep, for the parser's GGA count to change. The parser
// keeps its state between passes, so a sentence split over two reads is still completed. UTC hour
// 20 gives (20 + 8) % 24 = 4. On failure `hour` is 0, which is also a valid hour, so check the
// return value.
int CGpsPortProbe::ReadGpsHour(int port, uint32_t baudRate, int& hour) {
    hour = 0;
    if (!OpenPort(platform::Format(u"COM%d:", port))) return 0;
    if (!Configure(baudRate)) {
        ClosePort();
        return 0;
    }
    CNmeaParser parser;
    const int32_t before = parser.m_nGgaCount;
    for (int pass = 0; pass < 9; ++pass) {
        uint32_t errors = 0, waiting = 0;
        if (m_hPort.ClearError(errors, waiting) == kSuccess && waiting > 0) {
            uint8_t buf[1024];
            size_t got = 0;
            m_hPort.Read(buf, sizeof buf, got);
            parser.InputData(buf, static_cast<int>(got));
        }
        if (parser.m_nGgaCount != before) break;
        m_clock.Sleep(300);
    }
    ClosePort();
    return parser.m_nGgaCount != before ? parser.GgaLocalHour(hour) : 0;
}

int CGpsPortProbe::FindFreePortNumber() {
    const int configured = ParseLeadingInt(GetKeyValue(ReadPortConfig(), u"nouseport"));
    if (configured != 0) return configured;
    const std::vector<platform::String> names = ActiveDriverNames();
    // All ten numbers are compared, COM9 included.
    for (int i = 0; i <= 9; ++i) {
        const platform::String name = platform::Format(u"COM%d:", i);
        if (std::find(names.begin(), names.end(), name) == names.end()) return i;
    }
    // All ten names are taken: 10 is the first number beyond those compared.
    return 10;
}

// Returns the device's error code, not the 1 or 0 of OpenPort; `got` may be null.
uint32_t CGpsPortProbe::ReadBytes(void* buffer, uint32_t count, uint32_t* got) {
    size_t n = 0;
    uint32_t err = m_hPort.Read(buffer, count, n);
    if (got) *got = static_cast<uint32_t>(n);
    return err;
}

uint32_t CGpsPortProbe::WriteBytes(const void* data, uint32_t count, uint32_t* written) {
    size_t n = 0;
    uint32_t err = m_hPort.Write(data, count, n);
    if (written) *written = static_cast<uint32_t>(n);
    return err;
}

uint32_t CGpsPortProbe::Purge() { return m_hPort.Purge(kPurgeAll); }

uint32_t CGpsPortProbe::GetLineState(uint32_t& errors, uint32_t& bytesWaiting) {
    return m_hPort.ClearError(errors, bytesWaiting);
}

/*
 * Wraps one platform serial device behind calls that return an error code and also keep it as the
 * last error. Operations that change or use the line pass CheckOpen first, while the getters read
 * the device's state directly and leave the last error alone. Line settings are changed by reading
 * the whole state, altering some fields and writing it back. A wait stores its event bits in
 * m_dwEvents, and TakeEvents later collects them through the mask, so the two calls belong
 * together in that order.
 */
#include "gps/comm_port.h"

#include <cstdio>
#include <cstring>
#include <thread>

using namespace platform::serial_error;

namespace {

// The mask a newly opened port starts with; SetEventCharacter adds the flag event to it only on
// request.
constexpr uint32_t kOpenEventMask = platform::kEventRxChar | platform::kEventBreak | platform::kEventError;

// The port classes have no user interface of their own: their refusal notice goes to the
// program's error output, from whatever thread made the call.
void ReportUnsupported() {
    std::fprintf(stderr, "vkr: Serial library: %s\n",
                 "Overlapped I/O and time-outs are not supported, when overlapped I/O is disabled.");
}

}  // namespace

CCommPort::CCommPort() = default;

// Closes the device directly, without touching the last error. A derived class whose thread waits
// on m_hPort must have ended that thread before this runs.
CCommPort::~CCommPort() { m_hPort.Close(); }

// Clears the last error even when the port is open, so a caller that wants an earlier failure must
// read it before the next operation.
bool CCommPort::CheckOpen() {
    SetError(kSuccess);
    if (!m_hPort.IsOpen()) {
        SetError(kInvalidHandle);
        return false;
    }
    return true;
}

// Only a null overlapped pointer together with kCommInfinite passes. A time-out of 2000, for
// instance, prints the notice and leaves kInvalidParameter as the last error.
bool CCommPort::RefuseUnsupported(COMM_OVERLAPPED* overlapped, uint32_t timeout) {
    if (!overlapped && timeout == kCommInfinite) return false;
    ReportUnsupported();
    SetError(kInvalidParameter);
    return true;
}

// An open port is refused before anything changes, so its kept name stays that of the device in
// use. The name is stored for SetEventMask, which may have to open the device again.
uint32_t CCommPort::Open(platform::StringView device, uint32_t rxQueue, uint32_t txQueue, int overlapped) {
    SetError(kSuccess);
    if (m_hPort.IsOpen()) return SetError(kAlreadyOpen);
    m_strDevice = platform::String(device);
    if (overlapped) return SetError(kInvalidParameter);
    uint32_t err = m_hPort.Open(device);
    if (err != kSuccess) return SetError(err);
    SetEventMask(kOpenEventMask);
    // Two zero sizes leave the queues alone. A failure here or in the mask step is returned
    // without closing the device, so a caller should not take an error to mean the port is shut.
    if (m_dwLastError == kSuccess && (rxQueue != 0 || txQueue != 0))
        SetError(m_hPort.SetQueueSizes(rxQueue, txQueue));
    return m_dwLastError;
}

uint32_t CCommPort::Close() {
    m_hPort.Close();
    return SetError(kSuccess);
}

// Starts from the current state so that flow control and the event character survive a change of
// rate or format.
uint32_t CCommPort::SetLineFormat(uint32_t baudRate, uint8_t dataBits, uint8_t parity, uint8_t stopBits) {
    if (!CheckOpen()) return m_dwLastError;
    platform::SerialState s;
    uint32_t err = m_hPort.GetState(s);
    if (err != kSuccess) return SetError(err);
    s.baudRate = baudRate;
    s.byteSize = dataBits;
    s.parity = parity;
    s.stopBits = stopBits;
    // Checking follows the parity kind: 0 switches it off, any other value on. GetParity relies on
    // this flag and answers 0 when it is off.
    s.parityCheck = parity != 0;
    return SetError(m_hPort.SetState(s));
}

uint32_t CCommPort::SetEventCharacter(uint8_t ch, int adjustMask) {
    if (!CheckOpen()) return m_dwLastError;
    platform::SerialState s;
    uint32_t err = m_hPort.GetState(s);
    if (err != kSuccess) return SetError(err);
    s.eventChar = static_cast<char>(ch);
    if (adjustMask) {
        // Adds to the mask in force instead of replacing it, and a failure stops the call before
        // the character is written.
        SetEventMask(GetEventMask() | platform::kEventRxFlag);
        if (m_dwLastError != kSuccess) return m_dwLastError;
    }
    return SetError(m_hPort.SetState(s));
}

uint32_t CCommPort::SetEventMask(uint32_t mask) {
    if (!CheckOpen()) return m_dwLastError;
    uint32_t err = m_hPort.SetEventMask(mask);
    if (err != kSuccess) {
        // Repair by reopening the kept name with a blocking read mode and the data mask;
        // the failure itself is not reported. (The Linux layer's mask set does not fail on
        // an open device, so this path is kept for the shape only.)
        m_hPort.Close();
        SetError(m_hPort.Open(m_strDevice));
        if (m_dwLastError == kSuccess) {
            m_hPort.SetEventMask(platform::kEventRxChar);
            SetReadMode(1);
        }
    }
    // GetEventMask and TakeEvents work from this copy and do not ask the device.
    m_dwEventMask = mask;
    return m_dwLastError;
}

uint32_t CCommPort::WaitForEvent(COMM_OVERLAPPED* overlapped, uint32_t timeout) {
    if (!CheckOpen()) return m_dwLastError;
    if (RefuseUnsupported(overlapped, timeout)) return m_dwLastError;
    // The owner's m_nReadMode decides here, not the time-outs that SetReadMode sets; that method
    // never changes this member.
    if (m_nReadMode == 1) {
        uint32_t events = 0;
        uint32_t err = m_hPort.WaitEvent(events);
        // Stored even when the wait fails, replacing bits nobody took; the error is returned
        // separately.
        m_dwEvents = events;
        return SetError(err);
    }
    // Poll mode: 50 ms, then "data received" whether or not anything came. A stop's wake
    // cuts the pause short.
    m_hPort.WaitWake(50);
    m_dwEvents = platform::kEventRxChar;
    return m_dwLastError;
}

uint32_t CCommPort::SetFlowControl(int kind) {
    if (!CheckOpen()) return m_dwLastError;
    if (kind < 0 || kind > 2) return SetError(kInvalidArg);
    platform::SerialState s;
    uint32_t err = m_hPort.GetState(s);
    if (err != kSuccess) return SetError(err);
    const bool hardware = kind == 1, xon = kind == 2;
    s.outxCtsFlow = hardware;
    s.outxDsrFlow = hardware;
    // The value 2 on both control lines is what GetFlowControl looks for to report hardware flow
    // control. Kinds 0 and 2 put them back to 0, so a switch from hardware to XON/XOFF reads back
    // as 2.
    s.dtrControl = hardware ? 2 : 0;
    s.rtsControl = hardware ? 2 : 0;
    s.outX = xon;
    s.inX = xon;
    return SetError(m_hPort.SetState(s));
}

uint32_t CCommPort::SetReadMode(int mode) {
    if (!CheckOpen()) return m_dwLastError;
    platform::SerialTimeouts t;
    uint32_t err = m_hPort.GetTimeouts(t);
    if (err != kSuccess) return SetError(err);
    if (mode == 0) {
        t.readInterval = platform::kMaxTimeout;
        t.readMultiplier = 0;
        t.readConstant = 0;
    } else if (mode == 1) {
        t.readInterval = 0;
        t.readMultiplier = 0;
        t.readConstant = 0;
    } else {
        t.readInterval = 5;
        t.readMultiplier = 5;
        t.readConstant = 5;
    }
    return SetError(m_hPort.SetTimeouts(t));
}

int CCommPort::GetBaudRate() {
    platform::SerialState s;
    if (!m_hPort.IsOpen() || m_hPort.GetState(s) != kSuccess) return -1;
    return static_cast<int>(s.baudRate);
}

int CCommPort::GetByteSize() {
    platform::SerialState s;
    if (!m_hPort.IsOpen() || m_hPort.GetState(s) != kSuccess) return -1;
    return s.byteSize;
}

// Answers 0 when checking is off, whatever kind the state still holds, and -1 when the state
// cannot be read.
int CCommPort::GetParity() {
    platform::SerialState s;
    if (!m_hPort.IsOpen() || m_hPort.GetState(s) != kSuccess) return -1;
    return s.parityCheck ? s.parity : 0;
}

int CCommPort::GetStopBits() {
    platform::SerialState s;
    if (!m_hPort.IsOpen() || m_hPort.GetState(s) != kSuccess) return -1;
    return s.stopBits;
}

int CCommPort::GetFlowControl() {
    platform::SerialState s;
    if (!m_hPort.IsOpen() || m_hPort.GetState(s) != kSuccess) return -1;
    if (s.dtrControl == 2 && s.rtsControl == 2) return 1;
    if (s.outX && s.inX) return 2;
    return 0;
}

// A closed port answers 0, although the mask last set stays in the member.
uint32_t CCommPort::GetEventMask() { return m_hPort.IsOpen() ? m_dwEventMask.load() : 0; }

// A result of 0 can mean a closed port, a failed read or a character that really is 0.
uint8_t CCommPort::GetEventCharacter() {
    platform::SerialState s;
    if (!m_hPort.IsOpen() || m_hPort.GetState(s) != kSuccess) return 0;
    return static_cast<uint8_t>(s.eventChar);
}

uint32_t CCommPort::WriteText(const char* text, uint32_t* written, COMM_OVERLAPPED* overlapped, uint32_t timeout) {
    if (!CheckOpen()) return m_dwLastError;
    if (RefuseUnsupported(overlapped, timeout)) return m_dwLastError;
    if (!text) return SetError(kInvalidArg);
    // The length stops before the terminating zero, which is not sent: "AB" writes 2 bytes.
    return WriteData(text, static_cast<uint32_t>(std::strlen(text)), written, overlapped, timeout);
}

uint32_t CCommPort::WriteData(const void* data, uint32_t count, uint32_t* written, COMM_OVERLAPPED* overlapped,
                              uint32_t timeout) {
    if (!CheckOpen()) return m_dwLastError;
    if (RefuseUnsupported(overlapped, timeout)) return m_dwLastError;
    // Reached only after the checks above, so on a closed port or a refused time-out the caller's
    // count is left untouched.
    if (written) *written = 0;
    if (!data && count != 0) return SetError(kInvalidArg);
    size_t n = 0;
    uint32_t err = m_hPort.Write(data, count, n);
    // Set before the error is returned, so a write that fails part way still tells how many bytes
    // the device reported.
    if (written) *written = static_cast<uint32_t>(n);
    return SetError(err);
}

// The last two arguments are ignored, so a finite time-out is not refused as it is in WriteData;
// how long a read waits is set through SetReadMode. The count is zeroed before the open check, so
// a closed port reports 0 bytes.
uint32_t CCommPort::ReadData(void* buffer, uint32_t count, uint32_t* read, COMM_OVERLAPPED*, uint32_t) {
    if (read) *read = 0;
    if (!CheckOpen()) return m_dwLastError;
    if (!buffer && count != 0) return SetError(kInvalidArg);
    size_t n = 0;
    uint32_t err = m_hPort.Read(buffer, count, n);
    if (read) *read = static_cast<uint32_t>(n);
    return SetError(err);
}

uint32_t CCommPort::Purge() {
    if (!CheckOpen()) return m_dwLastError;
    return SetError(m_hPort.Purge(platform::kPurgeRxClear | platform::kPurgeTxClear));
}

// Fetching and clearing are one atomic step, so bits stored by a wait on another thread are not
// wiped between the two. Bits outside the mask are dropped, not kept for a later call.
uint32_t CCommPort::TakeEvents() { return m_dwEvents.exchange(0) & m_dwEventMask.load(); }

// Tries the name on a device object of its own, so no port's state or last error changes.
int CCommPort::ProbePort(platform::StringView device) {
    platform::SerialDevice probe;
    uint32_t err = probe.Open(device);
    if (err == kSuccess) return 0;
    if (err == kFileNotFound) return 1;
    if (err == kAccessDenied) return 2;
    return -1;
}

uint32_t CCommPort::SendBreak() {
    if (!CheckOpen()) return m_dwLastError;
    uint32_t err = m_hPort.SetBreak(true);
    if (err != kSuccess) return SetError(err);
    // The calling thread sleeps through the break. If starting it failed, the method has already
    // returned without the pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return SetError(m_hPort.SetBreak(false));
}

// Turns a nonzero masked bit into exactly 1. The last error is not set, so a 0 does not show
// whether the line is off or could not be read.
int CCommPort::ModemLine(uint32_t bit) {
    uint32_t bits = 0;
    if (!m_hPort.IsOpen() || m_hPort.GetModemStatus(bits) != kSuccess) return 0;
    return (bits & bit) ? 1 : 0;
}

int CCommPort::IsCtsOn() { return ModemLine(platform::kModemCts); }
int CCommPort::IsDsrOn() { return ModemLine(platform::kModemDsr); }
int CCommPort::IsRingOn() { return ModemLine(platform::kModemRing); }
int CCommPort::IsCarrierOn() { return ModemLine(platform::kModemCarrier); }

// Serial devices in the shape the system's port classes expect: a device opened by its
// "COM<n>:" name, a device state (line format and flow control), read time-outs, an event
// mask with a wait that can always be woken, reads, writes, purges and modem lines. Every
// call returns the system's error code (0 success, see the constants below).
//
// "COM<n>:" opens $VKR_DEV_DIR/COM<n> (default: dev/ in the program folder), normally a
// symbolic link to the real device (ln -s /dev/ttyUSB0 dev/COM1) or to a pseudo-terminal.
// At open the line is put in raw mode (no echo, no CR/LF translation, no line editing), the
// fd is non-blocking, the read time-outs are "return at once with what is there", and the
// device is locked with flock so that a second opener gets kAccessDenied.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/base/text.h"

namespace platform {

// Error codes as the system reports them.
namespace serial_error {
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kInvalidFunction = 1;   // not a serial device, or the call is not offered
constexpr uint32_t kFileNotFound = 2;      // no such device
constexpr uint32_t kAccessDenied = 5;      // in use by another opener, or no permission
constexpr uint32_t kInvalidHandle = 6;     // not open
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kIoDevice = 1117;
constexpr uint32_t kDeviceNotConnected = 1167;  // hang-up
constexpr uint32_t kAlreadyOpen = 1247;
constexpr uint32_t kInvalidArg = 0x80070057u;  // E_INVALIDARG
// Any other errno e is reported as kSystemBase | e.
constexpr uint32_t kSystemBase = 0x20000000u;
}  // namespace serial_error

// The system's code for an errno value.
uint32_t SerialErrorFromErrno(int e);

// Comm event bits.
constexpr uint32_t kEventRxChar = 0x01;
constexpr uint32_t kEventRxFlag = 0x02;  // event character (not generated on Linux)
constexpr uint32_t kEventBreak = 0x40;   // not generated on Linux
constexpr uint32_t kEventError = 0x80;   // not generated on Linux

// Purge flags.
constexpr uint32_t kPurgeTxAbort = 0x01;
constexpr uint32_t kPurgeRxAbort = 0x02;
constexpr uint32_t kPurgeTxClear = 0x04;
constexpr uint32_t kPurgeRxClear = 0x08;

// Modem status bits.
constexpr uint32_t kModemCts = 0x10;
constexpr uint32_t kModemDsr = 0x20;
constexpr uint32_t kModemRing = 0x40;
constexpr uint32_t kModemCarrier = 0x80;

constexpr uint32_t kMaxTimeout = 0xFFFFFFFFu;

// Device state. Parity: 0 none, 1 odd, 2 even, 3 mark, 4 space. Stop bits: 0 one, 1 one
// and a half (five data bits only), 2 two. DTR control: 0 off, 1 on, 2 handshake. RTS
// control: 0 off, 1 on, 2 handshake, 3 toggle.
struct SerialState {
    uint32_t baudRate = 0;
    uint8_t byteSize = 8;
    uint8_t parity = 0;
    uint8_t stopBits = 0;
    bool parityCheck = false;
    bool outxCtsFlow = false;
    bool outxDsrFlow = false;
    uint8_t dtrControl = 1;
    uint8_t rtsControl = 1;
    bool outX = false;
    bool inX = false;
    char eventChar = 0;
};

// Read and write time-outs in milliseconds, with the system's rules:
//   (kMaxTimeout, 0, 0): a read returns at once with what is there;
//   (kMaxTimeout, kMaxTimeout, c), 0 < c < kMaxTimeout: at once when bytes wait, else the
//     first byte within c ms;
//   otherwise: total limit multiplier x count + constant (0 and 0: none), and after the
//     first byte a gap longer than the interval (0: none) ends the read.
struct SerialTimeouts {
    uint32_t readInterval = kMaxTimeout;
    uint32_t readMultiplier = 0;
    uint32_t readConstant = 0;
    uint32_t writeMultiplier = 0;
    uint32_t writeConstant = 0;
};

// Host path of a "COM<n>:" name: $VKR_DEV_DIR/COM<n>, or dev/COM<n> in the program folder.
// Empty when the name is not of that form (COM-1: included).
std::string SerialDevicePath(StringView comName);
// The folder of the COM nodes ($VKR_DEV_DIR or dev/ in the program folder).
std::string SerialDeviceFolder();

// One open serial device. Configuration calls come from the owner's thread; WaitEvent and
// Read may run on another thread at the same time as SetEventMask and Wake.
class SerialDevice {
public:
    SerialDevice();
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens a "COM<n>:" name (or, with OpenPath, a host path): existing only, read and
    // write, exclusive. kAlreadyOpen when this object is open.
    uint32_t Open(StringView comName);
    uint32_t OpenPath(const std::string& hostPath);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Whether the path the device was opened by now names another device (a link pointed
    // elsewhere, a node made anew for a device plugged in again). False while the path is
    // missing, and when the device is not open.
    bool PathLeadsElsewhere() const;

    uint32_t GetState(SerialState& state);
    // A rate outside the supported table (0 included) is refused with kInvalidParameter
    // and nothing is changed.
    uint32_t SetState(const SerialState& state);
    uint32_t GetTimeouts(SerialTimeouts& timeouts);
    uint32_t SetTimeouts(const SerialTimeouts& timeouts);
    // Queue sizes are fixed by the kernel; accepted and ignored.
    uint32_t SetQueueSizes(uint32_t rx, uint32_t tx);

    // Sets the event mask and wakes a thread waiting in WaitEvent (which returns with no
    // events). A wake sent while nobody waits is kept for the next wait.
    uint32_t SetEventMask(uint32_t mask);
    uint32_t GetEventMask(uint32_t& mask);
    // Waits for an event of the mask, for a wake, or for a hang-up (kDeviceNotConnected).
    uint32_t WaitEvent(uint32_t& events);
    // Waits up to `ms` for a wake only (poll mode); true when woken.
    bool WaitWake(uint32_t ms);
    void Wake();
    // Until ResumeWaits, every wait (events, wakes, reads) returns at once: how an owner
    // gets a thread that works on the device out of any wait before joining it.
    void CancelWaits();
    void ResumeWaits();

    // Reads up to `count` bytes under the read time-outs; a cancel ends a waiting read
    // with what came.
    uint32_t Read(void* buffer, size_t count, size_t& got);
    uint32_t Write(const void* data, size_t count, size_t& written);
    uint32_t Purge(uint32_t flags);
    // Bytes waiting in the receive queue; line errors are not reported on Linux (0).
    uint32_t ClearError(uint32_t& errors, uint32_t& bytesWaiting);

    uint32_t SetBreak(bool on);
    uint32_t GetModemStatus(uint32_t& bits);
    uint32_t SetDtr(bool on);

    // Supported rates.
    static bool IsSupportedBaudRate(uint32_t rate);

private:
    uint32_t ApplyState(const SerialState& state);
    uint32_t ReadAtOnce(void* buffer, size_t count, size_t& got);
    // Waits until the device is readable, waits are cancelled, or `ms` pass (kMaxTimeout: no
    // limit). One of the kWait values, or the error code negated.
    enum : int64_t { kWaitReadable = 1, kWaitTimedOut = 2, kWaitCancelled = 3, kWaitInterrupted = 4 };
    int64_t WaitReadable(uint32_t ms);

    int m_fd = -1;
    std::string m_path;  // the host path it was opened by
    int m_wakeFd = -1;
    int m_cancelFd = -1;  // readable while waits are cancelled
    std::atomic<uint32_t> m_mask{0};
    std::mutex m_lock;  // guards the fields below
    SerialTimeouts m_timeouts;
    SerialState m_shadow;  // the fields termios cannot hold (flow kinds, event character)
};

}  // namespace platform

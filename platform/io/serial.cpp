/*
 * Maps the serial calls onto Linux termios, poll and two eventfds. A COM name becomes a host path,
 * OpenPath locks that device and puts it in raw mode, and the calls that follow work on the
 * descriptor in m_fd. Line settings live in the kernel's termios, while m_shadow keeps those that
 * have no place there; GetState merges the two. Reads poll the device together with m_cancelFd,
 * and event waits add m_wakeFd, so another thread can end them. Failed system calls come back as
 * errno values translated by SerialErrorFromErrno.
 */
#include "platform/io/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/base/fs.h"

namespace platform {

using namespace serial_error;

// Several errno values share one code. EWOULDBLOCK is among the access errors because a refused
// flock reports it when the device is in use. Unlisted values keep their number in the low bits:
// ENOMEM, 12 on Linux, comes back as 0x2000000C.
uint32_t SerialErrorFromErrno(int e) {
    switch (e) {
        case 0: return kSuccess;
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR: return kFileNotFound;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EWOULDBLOCK: return kAccessDenied;
        case EINVAL: return kInvalidParameter;
        case ENOTTY: return kInvalidFunction;
        case EIO: return kIoDevice;
        case EBADF: return kInvalidHandle;
        default: return kSystemBase | static_cast<uint32_t>(e);
    }
}

// ---- Names ------------------------------------------------------------------------------

std::string SerialDeviceFolder() {
    const char* dir = std::getenv("VKR_DEV_DIR");
    if (dir && *dir) {
        // Trailing slashes go because SerialDevicePath adds its own: "/tmp/dev//" becomes
        // "/tmp/dev". A lone "/" stays, since the loop stops at one character.
        std::string d = dir;
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        return d;
    }
    return fs::ProgramFolderHost() + "/dev";
}

// Rebuilds the name from its number, so different spellings of one port meet in one path: "com07:"
// gives n = 7 and ends in "/COM7". Open reports an empty result as kFileNotFound.
std::string SerialDevicePath(StringView comName) {
    // "COM" + decimal number + optional ":", any case; nothing else.
    if (comName.size() < 4) return {};
    if (ToUpper(comName.substr(0, 3)) != u"COM") return {};
    StringView rest = comName.substr(3);
    if (!rest.empty() && rest.back() == u':') rest.remove_suffix(1);
    // At most three digits keeps n within 999. "COM:" passes the length check above and is refused
    // here, because nothing is left once the colon is gone.
    if (rest.empty() || rest.size() > 3) return {};
    int n = 0;
    for (char16_t c : rest) {
        if (c < u'0' || c > u'9') return {};
        n = n * 10 + (c - u'0');
    }
    return SerialDeviceFolder() + "/COM" + std::to_string(n);
}

// ---- Baud rates -------------------------------------------------------------------------

namespace {

struct BaudEntry {
    uint32_t rate;
    speed_t code;
};

const BaudEntry kBaudTable[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

bool CodeForRate(uint32_t rate, speed_t& code) {
    for (const BaudEntry& e : kBaudTable)
        if (e.rate == rate) {
            code = e.code;
            return true;
        }
    return false;
}

// Gives 0 for a code outside the table, such as one another program left on the line. GetState
// passes that 0 on, and SetState would refuse it.
uint32_t RateForCode(speed_t code) {
    for (const BaudEntry& e : kBaudTable)
        if (e.code == code) return e.rate;
    return 0;
}

// Must run before any call that can change errno, which is why the error paths in OpenPath store
// its result before closing descriptors.
uint32_t LastError() { return SerialErrorFromErrno(errno); }

uint32_t ElapsedMs(std::chrono::steady_clock::time_point since) {
    auto d = std::chrono::steady_clock::now() - since;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Reading an eventfd resets its counter to zero, so any number of earlier writes vanish together.
// The descriptor has to be non-blocking: the loop ends when the next read fails with EAGAIN.
void DrainWake(int fd) {
    uint64_t v;
    while (read(fd, &v, sizeof v) > 0) {
    }
}

}  // namespace

bool SerialDevice::IsSupportedBaudRate(uint32_t rate) {
    speed_t code;
    return CodeForRate(rate, code);
}

// ---- Open and close ---------------------------------------------------------------------

SerialDevice::SerialDevice() = default;

SerialDevice::~SerialDevice() { Close(); }

uint32_t SerialDevice::Open(StringView comName) {
    if (IsOpen()) return kAlreadyOpen;
    std::string path = SerialDevicePath(comName);
    if (path.empty()) return kFileNotFound;
    return OpenPath(path);
}

// Takes the lock before touching the line settings, so a refused opener leaves the current owner's
// line as it was. Each failure closes what was opened so far, and the members are filled only at
// the end, so a failed call leaves the object closed.
uint32_t SerialDevice::OpenPath(const std::string& hostPath) {
    if (IsOpen()) return kAlreadyOpen;
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps open
    // itself from waiting for a carrier.
    int fd = open(hostPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return LastError();
    // flock is what keeps a second opener out, root included (TIOCEXCL does not bind root).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        uint32_t err = LastError();
        close(fd);
        return err;
    }
    termios t{};
    // This also tests that the path is a terminal at all: a regular file fails with ENOTTY, which
    // becomes kInvalidFunction.
    if (tcgetattr(fd, &t) != 0) {
        uint32_t err = LastError();
        close(fd);
        return err;
    }
    // Raw at once: a fresh terminal echoes and turns CR into LF, which would send the
    // receiver's own sentences back to it and break sentences ended by CR.
    speed_t ispeed = cfgetispeed(&t), ospeed = cfgetospeed(&t);
    cfmakeraw(&t);
    // CLOCAL makes the line ignore the carrier signal, and CREAD turns the receiver on. With VMIN
    // and VTIME at 0 the driver does not wait for bytes, so time-outs are wholly the work of Read
    // and WaitReadable.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, ispeed);
    cfsetospeed(&t, ospeed);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        uint32_t err = LastError();
        close(fd);
        return err;
    }
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int cancel = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0 || cancel < 0) {
        uint32_t err = LastError();
        close(fd);
        if (wake >= 0) close(wake);
        if (cancel >= 0) close(cancel);
        return err;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_fd = fd;
    m_path = hostPath;
    m_wakeFd = wake;
    m_cancelFd = cancel;
    // The object may have served another device before, so its mask, time-outs and shadow start
    // afresh.
    m_mask = 0;
    m_timeouts = SerialTimeouts{};
    m_shadow = SerialState{};
    return kSuccess;
}

// A second call finds the descriptors at -1 and does nothing, so the destructor may follow an
// explicit Close. Nothing here wakes a waiting thread: the owner has to call CancelWaits and join
// that thread first, or it could go on using a descriptor number the system has handed out again.
void SerialDevice::Close() {
    if (m_fd >= 0) {
        close(m_fd);  // also releases the flock
        m_fd = -1;
    }
    for (int* fd : {&m_wakeFd, &m_cancelFd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

bool SerialDevice::PathLeadsElsewhere() const {
    if (!IsOpen()) return false;
    struct stat now{}, open{};
    if (stat(m_path.c_str(), &now) != 0 || fstat(m_fd, &open) != 0) return false;
    // The inode tells a replaced node apart, and st_rdev a node that now stands for another
    // device. stat follows links, so a redirected link shows up too.
    return now.st_dev != open.st_dev || now.st_ino != open.st_ino || now.st_rdev != open.st_rdev;
}

// ---- State ------------------------------------------------------------------------------

uint32_t SerialDevice::GetState(SerialState& state) {
    if (!IsOpen()) return kInvalidHandle;
    termios t{};
    if (tcgetattr(m_fd, &t) != 0) return LastError();
    std::lock_guard<std::mutex> lock(m_lock);
    // Start from the stored state, then overwrite what termios knows, so a rate or format changed
    // from outside this object is seen.
    state = m_shadow;
    state.baudRate = RateForCode(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
        case CS5: state.byteSize = 5; break;
        case CS6: state.byteSize = 6; break;
        case CS7: state.byteSize = 7; break;
        default: state.byteSize = 8; break;
    }
    // CMSPAR changes the meaning of PARODD from odd or even to mark or space: with both bits set
    // the result is 3, with CMSPAR alone 4.
    if (!(t.c_cflag & PARENB))
        state.parity = 0;
    else if (t.c_cflag & CMSPAR)
        state.parity = (t.c_cflag & PARODD) ? 3 : 4;
    else
        state.parity = (t.c_cflag & PARODD) ? 1 : 2;
    state.parityCheck = (t.c_iflag & INPCK) != 0;
    if (t.c_cflag & CSTOPB)
        state.stopBits = state.byteSize == 5 ? 1 : 2;
    else
        state.stopBits = 0;
    state.outX = (t.c_iflag & IXON) != 0;
    state.inX = (t.c_iflag & IXOFF) != 0;
    return kSuccess;
}

uint32_t SerialDevice::SetState(const SerialState& state) {
    if (!IsOpen()) return kInvalidHandle;
    return ApplyState(state);
}

// Checks rate, data bits, parity and stop bits before touching the device, then edits the termios
// just read, so that the raw mode set at open survives. The shadow is replaced only after the
// kernel took the settings.
uint32_t SerialDevice::ApplyState(const SerialState& s) {
    speed_t code;
    // Rate 0 would be B0, a hang-up on a real line: refused like any unsupported rate.
    if (!CodeForRate(s.baudRate, code)) return kInvalidParameter;
    if (s.byteSize < 5 || s.byteSize > 8 || s.parity > 4 || s.stopBits > 2) return kInvalidParameter;
    if (s.stopBits == 1 && s.byteSize != 5) return kInvalidParameter;
    termios t{};
    if (tcgetattr(m_fd, &t) != 0) return LastError();
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // The range check above keeps the index within 0 to 3: seven data bits pick kSizes[2], which
    // is CS7.
    t.c_cflag = (t.c_cflag & ~CSIZE) | kSizes[s.byteSize - 5];
    // Clear first, because the lines below only add bits; otherwise a change from odd to even
    // parity would leave PARODD set.
    t.c_cflag &= ~(PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    if (s.parity == 1) t.c_cflag |= PARENB | PARODD;
    if (s.parity == 2) t.c_cflag |= PARENB;
    if (s.parity == 3) t.c_cflag |= PARENB | CMSPAR | PARODD;
    if (s.parity == 4) t.c_cflag |= PARENB | CMSPAR;
    if (s.stopBits != 0) t.c_cflag |= CSTOPB;
    // Linux has one hardware handshake (RTS/CTS); the DSR and DTR kinds are kept as set.
    if (s.outxCtsFlow || s.rtsControl == 2) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(INPCK | IXON | IXOFF);
    if (s.parityCheck) t.c_iflag |= INPCK;
    if (s.outX) t.c_iflag |= IXON;
    if (s.inX) t.c_iflag |= IXOFF;
    if (tcsetattr(m_fd, TCSANOW, &t) != 0) return LastError();
    // DTR follows its control kind where the device has the line (pseudo-terminals have
    // none: ignored).
    int dtr = TIOCM_DTR;
    ioctl(m_fd, s.dtrControl == 0 ? TIOCMBIC : TIOCMBIS, &dtr);
    std::lock_guard<std::mutex> lock(m_lock);
    m_shadow = s;
    return kSuccess;
}

uint32_t SerialDevice::GetTimeouts(SerialTimeouts& timeouts) {
    if (!IsOpen()) return kInvalidHandle;
    std::lock_guard<std::mutex> lock(m_lock);
    timeouts = m_timeouts;
    return kSuccess;
}

uint32_t SerialDevice::SetTimeouts(const SerialTimeouts& timeouts) {
    if (!IsOpen()) return kInvalidHandle;
    std::lock_guard<std::mutex> lock(m_lock);
    m_timeouts = timeouts;
    return kSuccess;
}

uint32_t SerialDevice::SetQueueSizes(uint32_t, uint32_t) { return IsOpen() ? kSuccess : kInvalidHandle; }

// ---- Events -----------------------------------------------------------------------------

void SerialDevice::Wake() {
    // Wakes add up in the eventfd's counter until a waiter drains it, so several sent before the
    // next wait merge into one.
    if (m_wakeFd < 0) return;
    uint64_t one = 1;
    ssize_t n = write(m_wakeFd, &one, sizeof one);
    (void)n;
}

// Works like Wake, but on a descriptor that no waiter drains, so one call ends present and later
// waits alike until ResumeWaits empties it.
void SerialDevice::CancelWaits() {
    if (m_cancelFd < 0) return;
    uint64_t one = 1;
    ssize_t n = write(m_cancelFd, &one, sizeof one);
    (void)n;
}

void SerialDevice::ResumeWaits() {
    if (m_cancelFd >= 0) DrainWake(m_cancelFd);
}

uint32_t SerialDevice::SetEventMask(uint32_t mask) {
    if (!IsOpen()) return kInvalidHandle;
    // The mask is stored before the wake, so a waiter that returns and calls WaitEvent again polls
    // by the new one.
    m_mask = mask;
    Wake();
    return kSuccess;
}

uint32_t SerialDevice::GetEventMask(uint32_t& mask) {
    if (!IsOpen()) return kInvalidHandle;
    mask = m_mask;
    return kSuccess;
}

uint32_t SerialDevice::WaitEvent(uint32_t& events) {
    events = 0;
    if (!IsOpen()) return kInvalidHandle;
    for (;;) {
        // With events at 0 poll still reports hang-ups and errors, so a mask without kEventRxChar
        // notices a lost device but ignores data.
        pollfd fds[3] = {{m_fd, 0, 0}, {m_wakeFd, POLLIN, 0}, {m_cancelFd, POLLIN, 0}};
        if (m_mask & kEventRxChar) fds[0].events = POLLIN;
        int r = poll(fds, 3, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (fds[1].revents & POLLIN) DrainWake(m_wakeFd);
        // A wake or cancel goes ahead of data. No bytes are lost, as unread ones make the next
        // poll return at once.
        if ((fds[1].revents | fds[2].revents) & POLLIN) return kSuccess;  // woken: no events
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return kDeviceNotConnected;
        if (fds[0].revents & POLLIN) {
            events = kEventRxChar;
            return kSuccess;
        }
    }
}

// A cancel also counts as woken, but only the wake descriptor is drained. False covers a poll cut
// short by a signal too, so it does not prove that the full time has passed.
bool SerialDevice::WaitWake(uint32_t ms) {
    if (m_wakeFd < 0) return false;
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_cancelFd, POLLIN, 0}};
    int r = poll(fds, 2, static_cast<int>(ms));
    if (r <= 0) return false;
    if (fds[0].revents & POLLIN) DrainWake(m_wakeFd);
    return true;
}

// ---- Reads and writes -------------------------------------------------------------------

int64_t SerialDevice::WaitReadable(uint32_t ms) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_cancelFd, POLLIN, 0}};
    // poll takes a signed int in which a negative value means no limit, so longer waits are capped
    // at 0x7FFFFFFF ms, about 24.8 days.
    int timeout = ms == kMaxTimeout ? -1 : static_cast<int>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms);
    int r = poll(fds, 2, timeout);
    // Errors are negated to share the return value with the positive kWait results; Read tests for
    // a negative value and flips the sign back.
    if (r < 0) return errno == EINTR ? kWaitInterrupted : -static_cast<int64_t>(LastError());
    if (r == 0) return kWaitTimedOut;
    // The order matters: a cancel beats data, and data beats a hang-up, so bytes that arrived
    // before the line dropped can still be read.
    if (fds[1].revents & POLLIN) return kWaitCancelled;
    if (fds[0].revents & POLLIN) return kWaitReadable;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return -static_cast<int64_t>(kDeviceNotConnected);
    return kWaitInterrupted;
}

uint32_t SerialDevice::ReadAtOnce(void* buffer, size_t count, size_t& got) {
    ssize_t n = read(m_fd, buffer, count);
    if (n > 0) {
        got = static_cast<size_t>(n);
        return kSuccess;
    }
    got = 0;
    if (n == 0) {
        // A raw line reads 0 both when nothing waits and after a hang-up; poll tells which.
        pollfd fd = {m_fd, POLLIN, 0};
        if (poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) return kDeviceNotConnected;
        return kSuccess;
    }
    // An empty line or a signal is no failure: the caller sees success with `got` at 0 and decides
    // whether to wait.
    if (errno == EAGAIN || errno == EINTR) return kSuccess;
    return LastError();
}

uint32_t SerialDevice::Read(void* buffer, size_t count, size_t& got) {
    got = 0;
    if (!IsOpen()) return kInvalidHandle;
    if (count == 0) return kSuccess;
    SerialTimeouts to;
    {
        // Work on a copy, so that the lock is not held while waiting; SetTimeouts during a long
        // read takes effect with the next one.
        std::lock_guard<std::mutex> lock(m_lock);
        to = m_timeouts;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (to.readInterval == kMaxTimeout && to.readMultiplier == 0 && to.readConstant == 0)
        return ReadAtOnce(out, count, got);

    const auto start = std::chrono::steady_clock::now();
    if (to.readInterval == kMaxTimeout && to.readMultiplier == kMaxTimeout && to.readConstant != 0 &&
        to.readConstant != kMaxTimeout) {
        uint32_t err = ReadAtOnce(out, count, got);
        if (err != kSuccess || got > 0) return err;
        int64_t w = WaitReadable(to.readConstant);
        if (w < 0) return static_cast<uint32_t>(-w);
        return w == kWaitReadable ? ReadAtOnce(out, count, got) : kSuccess;
    }

    // Total limit (none when both parts are 0) and the interval rule after the first byte.
    const uint64_t total64 = static_cast<uint64_t>(to.readMultiplier) * count + to.readConstant;
    const bool hasTotal = total64 != 0;
    // Multiplier 2, count 50 and constant 100 give 200 ms. The sum is made in 64 bits because the
    // product can exceed 32, and large values stop one below kMaxTimeout, which WaitReadable would
    // take as no limit.
    const uint32_t total = total64 >= kMaxTimeout ? kMaxTimeout - 1 : static_cast<uint32_t>(total64);
    const bool hasInterval = to.readInterval != 0 && to.readInterval != kMaxTimeout;
    while (got < count) {
        size_t n = 0;
        uint32_t err = ReadAtOnce(out + got, count - got, n);
        if (err != kSuccess) return err;
        got += n;
        if (got >= count) break;
        uint32_t wait = kMaxTimeout;
        if (hasTotal) {
            uint32_t used = ElapsedMs(start);
            if (used >= total) break;
            wait = total - used;
        }
        // The gap limit applies only once a byte has arrived, and starts again with each wait.
        // With 150 ms of the total left and an interval of 20, the wait is 20.
        if (hasInterval && got > 0 && to.readInterval < wait) wait = to.readInterval;
        int64_t w = WaitReadable(wait);
        if (w < 0) return static_cast<uint32_t>(-w);
        // The wait was exactly the limit that applies: a time-out or a wake ends the read
        // with what came.
        if (w == kWaitTimedOut || w == kWaitCancelled) break;
    }
    return kSuccess;
}

uint32_t SerialDevice::Write(const void* data, size_t count, size_t& written) {
    written = 0;
    if (!IsOpen()) return kInvalidHandle;
    SerialTimeouts to;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        to = m_timeouts;
    }
    // A sum of 0 means no limit. Running out of time is no error: the call returns kSuccess and
    // `written` shows how much was taken.
    const uint64_t total64 = static_cast<uint64_t>(to.writeMultiplier) * count + to.writeConstant;
    const auto start = std::chrono::steady_clock::now();
    const uint8_t* in = static_cast<const uint8_t*>(data);
    while (written < count) {
        ssize_t n = write(m_fd, in + written, count - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return LastError();
        int timeout = -1;
        if (total64 != 0) {
            uint64_t used = ElapsedMs(start);
            if (used >= total64) break;
            timeout = static_cast<int>(std::min<uint64_t>(total64 - used, 0x7FFFFFFF));
        }
        // Only the device is polled here, so CancelWaits does not end a write that waits for room.
        pollfd fd = {m_fd, POLLOUT, 0};
        int r = poll(&fd, 1, timeout);
        if (r < 0 && errno != EINTR) return LastError();
        if (r > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) return kDeviceNotConnected;
    }
    return kSuccess;
}

uint32_t SerialDevice::Purge(uint32_t flags) {
    if (!IsOpen()) return kInvalidHandle;
    bool rx = flags & (kPurgeRxClear | kPurgeRxAbort);
    bool tx = flags & (kPurgeTxClear | kPurgeTxAbort);
    // The abort flags flush just as the clear flags do: 0x02 and 0x08 both give TCIFLUSH, and
    // adding 0x04 gives TCIOFLUSH. Without any of the four flags, -1 skips the flush and the call
    // succeeds.
    int which = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : tx ? TCOFLUSH : -1;
    if (which >= 0 && tcflush(m_fd, which) != 0) return LastError();
    return kSuccess;
}

uint32_t SerialDevice::ClearError(uint32_t& errors, uint32_t& bytesWaiting) {
    errors = 0;
    bytesWaiting = 0;
    if (!IsOpen()) return kInvalidHandle;
    int n = 0;
    if (ioctl(m_fd, FIONREAD, &n) != 0) return LastError();
    bytesWaiting = n > 0 ? static_cast<uint32_t>(n) : 0;
    return kSuccess;
}

// The length of the break is left to the caller: the line stays in that condition until a call
// with false.
uint32_t SerialDevice::SetBreak(bool on) {
    if (!IsOpen()) return kInvalidHandle;
    if (ioctl(m_fd, on ? TIOCSBRK : TIOCCBRK) != 0) return LastError();
    return kSuccess;
}

uint32_t SerialDevice::GetModemStatus(uint32_t& bits) {
    bits = 0;
    if (!IsOpen()) return kInvalidHandle;
    int lines = 0;
    if (ioctl(m_fd, TIOCMGET, &lines) != 0) return LastError();
    // Translated bit by bit, because the kernel numbers its modem flags differently from the
    // kModem constants.
    if (lines & TIOCM_CTS) bits |= kModemCts;
    if (lines & TIOCM_DSR) bits |= kModemDsr;
    if (lines & TIOCM_RNG) bits |= kModemRing;
    if (lines & TIOCM_CAR) bits |= kModemCarrier;
    return kSuccess;
}

uint32_t SerialDevice::SetDtr(bool on) {
    if (!IsOpen()) return kInvalidHandle;
    int dtr = TIOCM_DTR;
    // Unlike the DTR step in ApplyState, a failure is reported here.
    if (ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &dtr) != 0) return LastError();
    return kSuccess;
}

}  // namespace platform

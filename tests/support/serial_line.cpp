/*
 * Plays a serial device for tests. A pseudo-terminal is linked under a COM node's name, the
 * program opens that node, and the test reads and writes the master end, either by hand through
 * FakeLine or with StreamingReceiver's thread. The receiver keeps a reference to the
 * pseudo-terminal, so the line must outlive it. Its counters are atomics because the test reads
 * them while the thread runs.
 */
#include "support/serial_line.h"

#include "support/nmea_builder.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDevDir::TempDevDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vkr-dev-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
    // The old value is copied, as the pointer from getenv may not survive the setenv below.
    // m_hadEnv tells an unset variable from an empty one, so the destructor can restore either.
    if (const char* old = std::getenv("VKR_DEV_DIR")) {
        m_hadEnv = true;
        m_oldEnv = old;
    }
    setenv("VKR_DEV_DIR", m_path.c_str(), 1);
}

TempDevDir::~TempDevDir() {
    if (m_hadEnv)
        setenv("VKR_DEV_DIR", m_oldEnv.c_str(), 1);
    else
        unsetenv("VKR_DEV_DIR");
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

FakeLine::FakeLine(const TempDevDir& dir, int com) : m_node(dir.Node(com)) {
    if (!m_pty.Open()) throw std::runtime_error("no pseudo-terminal");
    if (!platform::CreateDeviceLink(m_node, m_pty.SlavePath())) throw std::runtime_error("cannot link " + m_node);
}

FakeLine::FakeLine(const std::string& node) : m_node(node) {
    if (!m_pty.Open()) throw std::runtime_error("no pseudo-terminal");
    if (!platform::CreateDeviceLink(m_node, m_pty.SlavePath())) throw std::runtime_error("cannot link " + m_node);
}

FakeLine::~FakeLine() { platform::RemoveDeviceLink(m_node, m_pty.SlavePath()); }

void FakeLine::Send(std::string_view bytes) {
    size_t done = 0;
    // A write may take part of the bytes, so the loop goes on from `done`. When nothing is taken
    // it waits up to a second for room, then throws.
    while (done < bytes.size()) {
        ssize_t n = write(m_pty.Master(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        pollfd fd = {m_pty.Master(), POLLOUT, 0};
        if (poll(&fd, 1, 1000) <= 0) throw std::runtime_error("line does not take bytes");
    }
}

std::string FakeLine::Receive(int ms, size_t untilBytes) {
    std::string out;
    // One deadline for the whole call: bytes that arrive shorten the wait that is left and do not
    // start it again.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Checked between reads, so the result can be longer than asked: with untilBytes 10 and 40
    // bytes waiting, all 40 come back.
    while (out.size() < untilBytes) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd fd = {m_pty.Master(), POLLIN, 0};
        if (poll(&fd, 1, left) <= 0) break;
        char buf[4096];
        ssize_t n = read(m_pty.Master(), buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Both ends of a pseudo-terminal share one set of line settings, so the master sees the rate set
// on the slave. 0 means the settings could not be read, 1 a rate not listed here.
uint32_t FakeLine::Baud() const {
    termios t{};
    if (tcgetattr(m_pty.Master(), &t) != 0) return 0;
    switch (cfgetospeed(&t)) {
        case B4800: return 4800;
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B57600: return 57600;
        case B115200: return 115200;
        default: return 1;
    }
}

// ---- A receiver that never pauses -------------------------------------------------------

namespace {

constexpr int kBaseDegrees = 22;
constexpr double kMinutesPerEpoch = 0.0001;

// Degrees in two digits, then minutes as mm.mmmm: epoch 12345 is 1.2345 minutes and gives
// "2201.2345". The minutes wrap at 60, so latitudes repeat after 600000 epochs.
std::string EpochLatitude(int i) {
    char field[16];
    std::snprintf(field, sizeof field, "%02d%07.4f", kBaseDegrees, std::fmod(i * kMinutesPerEpoch, 60.0));
    return field;
}

std::string EpochTime(int i) {
    // Time of day in hundredths of a second, wrapping at midnight: epoch 605 is 6050, which prints
    // as "000100.50".
    const int cs = (i * 10) % (24 * 3600 * 100);  // 10 epochs a second
    char field[16];
    std::snprintf(field, sizeof field, "%02d%02d%02d.%02d", cs / 360000, cs / 6000 % 60, cs / 100 % 60, cs % 100);
    return field;
}

}  // namespace

StreamingReceiver::StreamingReceiver(platform::Pty& line, uint32_t bytesPerSecond) : m_line(line) {
    m_thread = std::thread([this, bytesPerSecond] { Run(bytesPerSecond); });
}

// May be called more than once: the joinable test lets the destructor call it again after a test
// has stopped the thread itself.
void StreamingReceiver::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

// Time and latitude are the same in GGA and RMC; the rest is constant. The eight satellites of the
// GSA are those the two GSV sentences describe.
std::string StreamingReceiver::Epoch(int i) {
    const std::string time = EpochTime(i), lat = EpochLatitude(i);
    return NmeaFields("GPGGA", {time, lat, "N", "11356.0000", "E", "1", "08", "0.9", "12.5", "M", "8.0", "M", "", ""}) +
           NmeaFields("GPGSA", {"A", "3", "03", "06", "11", "14", "19", "22", "24", "31", "", "", "", "", "1.6", "0.9", "1.3"}) +
           NmeaFields("GPGSV", {"2", "1", "08", "03", "45", "120", "40", "06", "30", "060", "38", "11", "60", "200", "42",
                                "14", "20", "300", "35"}) +
           NmeaFields("GPGSV", {"2", "2", "08", "19", "50", "010", "41", "22", "15", "250", "30", "24", "70", "150", "44",
                                "31", "25", "330", "33"}) +
           NmeaFields("GPRMC", {time, "A", lat, "N", "11356.0000", "E", "10.0", "45.0", "151226", "", ""});
}

int StreamingReceiver::EpochOf(double latitude) {
    // Undoes EpochLatitude: 22.5 degrees is 30 minutes past the base, so epoch 300000. Rounding
    // absorbs the floating-point error of the division.
    return static_cast<int>(std::lround((latitude - kBaseDegrees) * 60.0 / kMinutesPerEpoch));
}

// Skips the two degree digits and counts minutes alone: "2201.2345" gives 1.2345, epoch 12345. A
// field too short to hold minutes gives -1.
int StreamingReceiver::EpochOfField(std::string_view ddmm) {
    if (ddmm.size() < 4) return -1;
    const double minutes = std::atof(std::string(ddmm.substr(2)).c_str());
    return static_cast<int>(std::lround(minutes / kMinutesPerEpoch));
}

int StreamingReceiver::LastEpochIn(std::string_view text) {
    size_t end = text.size();
    for (;;) {
        const size_t at = text.rfind("$GPRMC,", end);
        if (at == std::string_view::npos) return -1;
        // The comma search starts at 7, the length of "$GPRMC,": the first comma found ends the
        // time, the second ends the status, and the latitude begins right after it.
        const std::string_view rmc = text.substr(at);
        // $GPRMC,time,A,lat,...; one cut off at the end does not count.
        size_t lat = rmc.find(',', rmc.find(',', 7) + 1);
        if (rmc.find("\r\n") != std::string_view::npos && lat != std::string_view::npos)
            return EpochOfField(rmc.substr(lat + 1, rmc.find(',', lat + 1) - lat - 1));
        // At position 0 nothing lies before, and at - 1 would wrap round to the largest size_t,
        // making rfind start from the end again.
        if (at == 0) return -1;
        end = at - 1;
    }
}

void StreamingReceiver::Run(uint32_t bytesPerSecond) {
    const auto start = std::chrono::steady_clock::now();
    // Dropped epochs count too, so the timetable does not slip when the reader is slow.
    uint64_t offered = 0;  // bytes of the epochs sent or dropped
    for (int i = 0; !m_stop; ++i) {
        const std::string epoch = Epoch(i);
        // Counted before the wait, so an epoch leaves once its own bytes fit the rate: at 5000
        // bytes a second, a 500-byte first epoch goes after 0.1 s.
        offered += epoch.size();
        // Paced: the epoch goes when the rate has room for it.
        while (!m_stop && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                                  bytesPerSecond < static_cast<double>(offered))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (m_stop) break;
        size_t done = 0;
        while (done < epoch.size()) {
            const ssize_t n = write(m_line.Master(), epoch.data() + done, epoch.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            // No room: a line that is not read fast enough loses what comes.
            pollfd fd = {m_line.Master(), POLLOUT, 0};
            // After 20 ms without room the rest of this epoch is given up; what was already
            // written stays in the line as a cut sentence.
            if (poll(&fd, 1, 20) <= 0) break;
        }
        // Includes the part of a dropped epoch that got through, so the bytes can exceed those of
        // the epochs in m_sent.
        m_bytes += done;
        if (done == epoch.size()) {
            ++m_sent;
            m_last = i;
        } else
            ++m_dropped;
    }
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

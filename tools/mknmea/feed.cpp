/*
 * Splits a receiver log into timed pieces and plays them to a serial line at the pace of the log.
 * PlanFeed groups the lines by the time they carry and gives each piece the pause that comes
 * before it; Feed waits out that pause, then sends the bytes. The target is an existing character
 * device, or else a pseudo-terminal that Feed links at the path and removes again at the end.
 * Waits and writes poll the shared stop flag, so a feed can be ended early, which counts as
 * success.
 */
#include "tools/mknmea/feed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/io/pty.h"

namespace mknmea {

namespace {

// Seconds of the day of an hhmmss[.ss] field, or -1.
double TimeOfDay(std::string_view field) {
    if (field.size() < 6) return -1;
    for (int i = 0; i < 6; ++i)
        if (field[i] < '0' || field[i] > '9') return -1;
    auto two = [&](int at) { return (field[at] - '0') * 10 + (field[at + 1] - '0'); };
    // For example "160000.50" gives 16 * 3600 = 57600, and the fraction below makes it 57600.5.
    double s = two(0) * 3600.0 + two(2) * 60.0 + two(4);
    if (field.size() > 7 && field[6] == '.') {
        double scale = 0.1;
        for (size_t i = 7; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i, scale /= 10)
            s += (field[i] - '0') * scale;
    }
    return s;
}

// The time of a line that carries one, or -1.
double LineTime(std::string_view line) {
    // Eight characters at least, so that the fixed positions below exist: '$', two characters that
    // are skipped, the three-letter kind, a comma at 6 and the time from 7.
    if (line.size() < 8 || line[0] != '$') return -1;
    std::string_view kind = line.substr(3, 3);
    if (kind != "RMC" && kind != "GGA" && kind != "ZDA") return -1;
    if (line[6] != ',') return -1;
    std::string_view rest = line.substr(7);
    return TimeOfDay(rest.substr(0, rest.find_first_of(",*")));
}

// Sleeps in slices of 10 ms so that a stop is noticed soon even within a long pause.
void SleepMs(uint32_t ms, const std::atomic<bool>& stop) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Carries on after partial writes. Being stopped returns true with bytes left over; false means a
// real write error.
bool WriteAll(int fd, const std::string& bytes, const std::atomic<bool>& stop) {
    size_t done = 0;
    while (done < bytes.size() && !stop) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        // No room or interrupted: waits up to 100 ms for space, then looks at stop again.
        pollfd p = {fd, POLLOUT, 0};
        poll(&p, 1, 100);
    }
    return true;
}

}  // namespace

std::vector<FeedPiece> PlanFeed(std::string_view file) {
    std::vector<FeedPiece> pieces;
    bool timed = false;
    double current = -1;
    std::string_view rest = file;
    while (!rest.empty()) {
        size_t eol = rest.find('\n');
        size_t len = eol == std::string_view::npos ? rest.size() : eol + 1;
        std::string_view line = rest.substr(0, len);
        rest.remove_prefix(len);
        double t = LineTime(line);
        // Only a changed time opens a new piece; lines with the same time or none join the current
        // one, so an epoch goes out as one burst.
        if (t >= 0 && t != current) {
            uint32_t pause = 0;
            if (current >= 0) {
                // From 23:59:59 to 00:00:00 the difference is -86399, and adding a day makes it 1
                // s. A small step backwards becomes nearly a day in the same way and is then cut
                // to one second.
                double d = t - current;
                if (d < 0) d += 86400;        // past midnight
                if (d > 10) d = 1;            // a jump in the log: one second
                pause = static_cast<uint32_t>(d * 1000 + 0.5);
            }
            pieces.push_back({pause, {}});
            current = t;
            timed = true;
        }
        // Lines ahead of the first timed one need a piece to go into; it is sent without a pause.
        if (pieces.empty()) pieces.push_back({0, {}});
        pieces.back().bytes.append(line);
    }
    if (!timed) {
        // No times: slices of 48 bytes every 100 ms.
        std::string all(file);
        pieces.clear();
        // 100 bytes become slices of 48, 48 and 4 with pauses of 0, 100 and 100 ms. An empty file
        // gives no pieces.
        for (size_t at = 0; at < all.size(); at += 48) pieces.push_back({at == 0 ? 0u : 100u, all.substr(at, 48)});
    }
    return pieces;
}

int Feed(const std::vector<FeedPiece>& pieces, const std::string& port, const std::atomic<bool>& stop) {
    struct stat st{};
    if (stat(port.c_str(), &st) == 0) {
        if (!S_ISCHR(st.st_mode)) {
            std::fprintf(stderr, "mknmea: %s is not a serial device\n", port.c_str());
            return 1;
        }
        // O_NOCTTY keeps the port from becoming the controlling terminal of this process.
        int fd = open(port.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "mknmea: cannot open %s: %s\n", port.c_str(), std::strerror(errno));
            return 1;
        }
        termios t{};
        if (tcgetattr(fd, &t) == 0) {
            // Raw mode stops the terminal layer from altering the bytes, such as line ends. The
            // speed is left as it was found.
            cfmakeraw(&t);
            t.c_cflag |= CLOCAL | CREAD;
            tcsetattr(fd, TCSANOW, &t);
        }
        bool ok = true;
        for (const FeedPiece& p : pieces) {
            SleepMs(p.pauseMs, stop);
            // A stop leaves ok true, so only a failed write leads to the message and status 1.
            if (stop || !(ok = WriteAll(fd, p.bytes, stop))) break;
        }
        close(fd);
        if (!ok) std::fprintf(stderr, "mknmea: writing to %s failed\n", port.c_str());
        return ok ? 0 : 1;
    }

    // Nothing there: a receiver of our own, on a pseudo-terminal linked at the path.
    platform::Pty pty;
    // The link makes the pseudo-terminal reachable under the name the reader expects. It must
    // exist before the first piece is fed.
    if (!pty.Open() || !platform::CreateDeviceLink(port, pty.SlavePath())) {
        std::fprintf(stderr, "mknmea: cannot make a line at %s\n", port.c_str());
        return 1;
    }
    std::fprintf(stderr, "mknmea: %s -> %s\n", port.c_str(), pty.SlavePath().c_str());
    for (const FeedPiece& p : pieces) {
        SleepMs(p.pauseMs, stop);
        if (stop) break;
        pty.Feed(p.bytes.data(), p.bytes.size());
    }
    // Give a reader the time to take the last epoch before the line goes away.
    SleepMs(1000, stop);
    platform::RemoveDeviceLink(port, pty.SlavePath());
    return 0;
}

}  // namespace mknmea

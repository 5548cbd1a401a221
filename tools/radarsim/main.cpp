// radarsim: plays the radar-detector module on a serial line from a script.
//   radarsim SCRIPT|-e COMMANDS [--port PATH] [--baud RATE] [--listen SECONDS]
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/io/pty.h"
#include "tools/radarsim/radar_script.h"
#include "tools/radarsim/radar_sim.h"

namespace {

// OnSignal sets nothing but this flag. Simulator::Run and Listen hold a reference to it and check
// it while they wait, so Ctrl-C ends the script early and main still reaches the cleanup of the
// line.
std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

const char kUsage[] =
    "usage: radarsim SCRIPT [--port PATH] [--baud RATE] [--listen SECONDS]\n"
    "       radarsim -e 'COMMANDS' [--port PATH] [--baud RATE] [--listen SECONDS]\n"
    "SCRIPT is a file, - for standard input. Commands: band k|ka LEVEL [SECONDS],\n"
    "band laser [SECONDS], clear [SECONDS], query, silence SECONDS, raw HEX..., every MS.\n";

// Status 2 marks a bad command line or rate; an unreadable script, a script error or a failed run
// gives 1.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// False only when the file cannot be opened. An empty file gives true and an empty text, which
// parses to no steps.
bool ReadScript(const std::string& path, std::string& out) {
    std::ostringstream s;
    if (path == "-") {
        s << std::cin.rdbuf();
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        s << in.rdbuf();
    }
    out = s.str();
    return true;
}

// termios takes rates as B constants, not as numbers, so a rate outside this table is refused and
// `speed` stays unset.
bool SpeedOf(long rate, speed_t& speed) {
    switch (rate) {
        case 4800: speed = B4800; return true;
        case 9600: speed = B9600; return true;
        case 19200: speed = B19200; return true;
        case 38400: speed = B38400; return true;
        case 57600: speed = B57600; return true;
        case 115200: speed = B115200; return true;
        default: return false;
    }
}

// A serial device (or a link to one) in raw mode at `speed`; -1 with a message.
int OpenDevice(const std::string& path, speed_t speed) {
    // O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK keeps open from
    // waiting for a carrier and lets a full line return EAGAIN, which Simulator::Send waits out
    // with poll.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "radarsim: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    termios t{};
    // This fails on anything that is not a terminal, so it also refuses a plain file given as the
    // port.
    if (tcgetattr(fd, &t) != 0) {
        std::fprintf(stderr, "radarsim: %s is not a serial device\n", path.c_str());
        close(fd);
        return -1;
    }
    // Without raw mode the terminal layer could echo, translate or hold back bytes of the binary
    // codes. CLOCAL ignores the modem lines and CREAD turns the receiver on.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetspeed(&t, speed);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::string scriptPath, commands, port;
    long baud = 9600;
    double listen = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that stands last has no value, fails its test and falls through to Usage.
        if (a == "-e" && i + 1 < argc) {
            commands = argv[++i];
        } else if (a == "--port" && i + 1 < argc) {
            port = argv[++i];
        } else if (a == "--baud" && i + 1 < argc) {
            baud = std::strtol(argv[++i], nullptr, 10);
        } else if (a == "--listen" && i + 1 < argc) {
            char* end = nullptr;
            listen = std::strtod(argv[++i], &end);
            // The range is written as a negation so that NaN is refused too. The upper limit of
            // one day keeps the later product, 86,400,000 ms, within uint32_t.
            if (!end || *end || !(listen >= 0 && listen <= 86400)) return Usage();
        } else if (scriptPath.empty() && commands.empty() && (a == "-" || a[0] != '-')) {
            scriptPath = a;
        } else {
            return Usage();
        }
    }
    // Exactly one source is needed. SCRIPT followed by -e gets through the loop and is caught
    // here.
    if (scriptPath.empty() == commands.empty()) return Usage();
    speed_t speed;
    if (!SpeedOf(baud, speed)) {
        std::fprintf(stderr, "radarsim: unsupported rate %ld\n", baud);
        return 2;
    }

    std::string text = commands, error;
    if (!scriptPath.empty() && !ReadScript(scriptPath, text)) {
        std::fprintf(stderr, "radarsim: cannot read %s\n", scriptPath.c_str());
        return 1;
    }
    // The whole script is parsed before the line is opened, so an error on its last line means
    // that nothing is sent.
    std::vector<radarsim::Step> steps;
    if (!radarsim::ParseScript(text, steps, error)) {
        std::fprintf(stderr, "radarsim: %s: %s\n", scriptPath.empty() ? "-e" : scriptPath.c_str(), error.c_str());
        return 1;
    }

    // Set before the link is made, so that a signal does not kill the process and leave the link
    // behind.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // The line: a device that exists at the path, else a pseudo-terminal of our own whose
    // slave end is linked there (or only printed) while the script runs.
    platform::Pty pty;
    int fd = -1;
    struct stat st{};
    // stat follows links: a link to a live device counts as present, while a dangling one takes
    // the pseudo-terminal branch.
    if (!port.empty() && stat(port.c_str(), &st) == 0) {
        if ((fd = OpenDevice(port, speed)) < 0) return 1;
    } else {
        if (!pty.Open() || (!port.empty() && !platform::CreateDeviceLink(port, pty.SlavePath()))) {
            std::fprintf(stderr, "radarsim: cannot make a line%s%s\n", port.empty() ? "" : " at ", port.c_str());
            return 1;
        }
        std::fprintf(stderr, "radarsim: %s%s%s\n", port.c_str(), port.empty() ? "" : " -> ", pty.SlavePath().c_str());
        fd = pty.Master();
    }

    const auto start = std::chrono::steady_clock::now();
    // Each line is stamped with the seconds since `start` and flushed, so that a reader on a pipe
    // sees it at once.
    radarsim::Simulator sim(fd, [&](std::string_view line) {
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("[%8.3f] %.*s\n", t, static_cast<int>(line.size()), line.data());
        std::fflush(stdout);
    });
    int result = sim.Run(steps, g_stop);
    // Listening also follows a failed run and does not change the result; after a stop it returns
    // immediately.
    if (listen > 0) sim.Listen(static_cast<uint32_t>(listen * 1000), g_stop);

    if (pty.IsOpen() && !port.empty()) platform::RemoveDeviceLink(port, pty.SlavePath());
    // Only a descriptor from OpenDevice is closed here; the master stays with `pty`, and the
    // simulator closes neither.
    if (!pty.IsOpen()) close(fd);
    return result;
}

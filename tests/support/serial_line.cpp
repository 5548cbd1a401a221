#include "support/serial_line.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDevDir::TempDevDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vkr-dev-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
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

FakeLine::~FakeLine() { platform::RemoveDeviceLink(m_node, m_pty.SlavePath()); }

void FakeLine::Send(std::string_view bytes) {
    size_t done = 0;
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
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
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

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/*
 * Runs an X server as a child process for the life of the object, and points DISPLAY and SDL at it
 * through the environment. SDL must therefore be started after the constructor.
 */
#include "support/xvfb_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/base/process.h"

namespace {

const char* kXvfb = "/usr/bin/Xvfb";

}  // namespace

bool XvfbServer::Installed() { return access(kXvfb, X_OK) == 0; }

XvfbServer::XvfbServer(const std::string& screen) {
    if (!Installed()) return;
    // Apart from the other suites' servers: numbers from 300 up by process id.
    const int number = 300 + static_cast<int>(getpid() % 400);
    // Process id 1234 gives 300 + 34, so ":334"; the numbers run from 300 to 699.
    m_display = std::string(":").append(std::to_string(number));
    m_pid = platform::StartProcess(kXvfb, {m_display, "-screen", "0", screen, "-nolisten", "tcp"});
    if (m_pid <= 0) return;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    struct stat st{};
    // The socket appears once the server listens; the wait ends after 500 tries of 10 ms, about 5
    // s.
    for (int i = 0; i < 500 && stat(socket.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_ready = stat(socket.c_str(), &st) == 0;
    setenv("DISPLAY", m_display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
}

XvfbServer::~XvfbServer() {
    if (m_pid > 0) {
        kill(static_cast<pid_t>(m_pid), SIGTERM);
        platform::WaitProcess(m_pid);
    }
    unsetenv("SDL_VIDEODRIVER");
}

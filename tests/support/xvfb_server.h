// A private Xvfb server for tests of the SDL display: started on a display number of its
// own, named in DISPLAY (with the x11 video driver) while it lives, stopped afterwards.
#pragma once

#include <cstdint>
#include <string>

class XvfbServer {
public:
    // Starts the server; Ok() tells whether it runs (false too when Xvfb is not installed).
    explicit XvfbServer(const std::string& screen = "800x480x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool Installed();
    bool Ok() const { return m_pid > 0 && m_ready; }
    const std::string& Name() const { return m_display; }  // ":N"

private:
    std::string m_display;
    int64_t m_pid = 0;
    bool m_ready = false;
};

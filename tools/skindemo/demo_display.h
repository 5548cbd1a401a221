// The display the sample screen runs on: the headless one (timers on a fake clock, so the
// run takes no time) or the SDL one, and a picture of the screen saved once it shows
// (headless: the composed screen; SDL: the X server's screen, read back through it).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/clock.h"
#include "platform/window/window_headless.h"
#include "platform/window/window_sdl.h"

class DemoDisplay {
public:
    explicit DemoDisplay(bool headless);
    ~DemoDisplay();

    // False (with a message printed) when the SDL display cannot start.
    bool Ok() const { return m_ok; }
    // Saves the screen as PNG once a window of the program is visible and painted.
    void SaveWhenShown(const std::string& pngPath);
    // Whether the picture was saved (waits for a pending save).
    bool Saved();

private:
    std::unique_ptr<platform::FakeClock> m_clock;
    std::unique_ptr<platform::HeadlessDisplay> m_headless;
    std::unique_ptr<platform::SdlDisplay> m_sdl;
    std::thread m_shot;
    std::atomic<bool> m_saved{false};
    bool m_ok = true;
};

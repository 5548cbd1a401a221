// The display the sample screen runs on: the headless one (timers on a fake clock, so the
// run takes no time) or the real one, and a picture of the screen saved once it shows.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/window_headless.h"

class DemoDisplay {
public:
    explicit DemoDisplay(bool headless);
    ~DemoDisplay();

    // Saves the screen as PNG once a window of the program is visible and painted.
    void SaveWhenShown(const std::string& pngPath);
    bool Saved() const { return m_saved; }

private:
    std::unique_ptr<platform::FakeClock> m_clock;
    std::unique_ptr<platform::HeadlessDisplay> m_headless;
    bool m_saved = false;
};

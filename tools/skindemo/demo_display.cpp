#include "tools/skindemo/demo_display.h"

#include <cstdio>

#include "platform/window.h"

namespace {

bool AnyWindowShown() {
    bool shown = false;
    platform::EnumWindows([&](platform::WindowId w) {
        shown = platform::IsWindowVisible(w);
        return !shown;
    });
    return shown;
}

}  // namespace

DemoDisplay::DemoDisplay(bool) {
    m_clock = std::make_unique<platform::FakeClock>(1000);
    m_headless = std::make_unique<platform::HeadlessDisplay>(platform::HeadlessOptions{m_clock.get()});
}

DemoDisplay::~DemoDisplay() = default;

void DemoDisplay::SaveWhenShown(const std::string& pngPath) {
    m_headless->AddIdleAction([this, pngPath] {
        if (!AnyWindowShown()) return false;
        m_saved = m_headless->SaveSnapshot(pngPath);
        if (!m_saved) std::fprintf(stderr, "skindemo: cannot write %s\n", pngPath.c_str());
        return true;
    });
}

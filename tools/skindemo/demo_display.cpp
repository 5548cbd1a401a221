/*
 * Sets up a headless or an SDL display and saves one picture of it. The headless save runs as an
 * idle action of the display, the SDL one on a thread of its own that watches for a shown window.
 * Saved and the destructor join that thread, which uses this object's members.
 */
#include "tools/skindemo/demo_display.h"

#include <chrono>
#include <cstdio>

#include "platform/window/window.h"
#include "tools/skindemo/x_shot.h"

namespace {

// The callback stops at the first visible window, so a hidden one after it cannot reset `shown`.
bool AnyWindowShown() {
    bool shown = false;
    platform::EnumWindows([&](platform::WindowId w) {
        shown = platform::IsWindowVisible(w);
        return !shown;
    });
    return shown;
}

}  // namespace

DemoDisplay::DemoDisplay(bool headless) {
    if (headless) {
        // Made first because the display keeps a pointer to it.
        m_clock = std::make_unique<platform::FakeClock>(1000);
        m_headless = std::make_unique<platform::HeadlessDisplay>(platform::HeadlessOptions{m_clock.get()});
        return;
    }
    m_sdl = std::make_unique<platform::SdlDisplay>();
    if (!m_sdl->Start()) {
        std::fprintf(stderr, "skindemo: no display: %s\n", m_sdl->Error().c_str());
        m_ok = false;
    }
}

DemoDisplay::~DemoDisplay() {
    // Destroying a thread that is still joinable would end the program.
    if (m_shot.joinable()) m_shot.join();
}

void DemoDisplay::SaveWhenShown(const std::string& pngPath) {
    if (m_headless) {
        m_headless->AddIdleAction([this, pngPath] {
            if (!AnyWindowShown()) return false;
            m_saved = m_headless->SaveSnapshot(pngPath);
            if (!m_saved) std::fprintf(stderr, "skindemo: cannot write %s\n", pngPath.c_str());
            return true;
        });
        return;
    }
    // The display thread presents at its own pace: wait for a shown window and a few frames.
    m_shot = std::thread([this, pngPath] {
        using namespace std::chrono_literals;
        // After ten seconds the picture is taken anyway.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end && !(AnyWindowShown() && m_sdl->Presented() >= 2))
            std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(700ms);
        m_saved = SaveXScreenshot(pngPath);
        if (!m_saved) std::fprintf(stderr, "skindemo: cannot read the X screen into %s\n", pngPath.c_str());
    });
}

bool DemoDisplay::Saved() {
    if (m_shot.joinable()) m_shot.join();
    return m_saved;
}

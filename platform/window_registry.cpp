/*
 * Keeps a mutex-guarded list of top-level windows that can be found by class or title and posted
 * to through a hook. A window is registered first, which gives it an id; its hook is installed
 * separately, and until then posts to it return false. Searches run in registration order, and
 * calls with an unknown id change nothing.
 */
#include "platform/window_registry.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {

struct Entry {
    WindowId id;
    String className;
    String title;
    bool visible;
    WindowPostHook post;
};

std::mutex g_lock;
std::vector<Entry> g_windows;
// Starts at 1 because 0 means no window; ids are not reused after a window is unregistered.
WindowId g_nextId = 1;

}  // namespace

WindowId RegisterTopLevelWindow(StringView className, StringView title, bool visible) {
    std::lock_guard<std::mutex> lock(g_lock);
    WindowId id = g_nextId++;
    g_windows.push_back({id, String(className), String(title), visible, {}});
    return id;
}

void UnregisterTopLevelWindow(WindowId id) {
    std::lock_guard<std::mutex> lock(g_lock);
    std::erase_if(g_windows, [id](const Entry& e) { return e.id == id; });
}

void SetTopLevelWindowVisible(WindowId id, bool visible) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (Entry& e : g_windows)
        if (e.id == id) e.visible = visible;
}

WindowId FindTopLevelWindow(StringView className, const StringView* title) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (const Entry& e : g_windows)
        if (e.className == className && (!title || e.title == *title)) return e.id;
    return 0;
}

bool IsTopLevelWindowVisible(WindowId id) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (const Entry& e : g_windows)
        if (e.id == id) return e.visible;
    return false;
}

WindowId FindTopLevelWindowByTitle(StringView title) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (const Entry& e : g_windows)
        if (e.title == title) return e.id;
    return 0;
}

void SetTopLevelWindowPostHook(WindowId id, WindowPostHook hook) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (Entry& e : g_windows)
        if (e.id == id) e.post = hook;
}

bool PostWindowMessage(WindowId id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // The hook is copied and called after the lock is released, so it may call back into this
    // registry without deadlock, and it stays callable even if the window is unregistered
    // meanwhile.
    WindowPostHook hook;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (const Entry& e : g_windows)
            if (e.id == id) hook = e.post;
    }
    return hook ? hook(id, message, wParam, lParam) : false;
}

}  // namespace platform

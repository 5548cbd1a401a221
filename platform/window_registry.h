// Top-level windows by class and title: the program's own windows, and in tests stand-ins
// for other programs' windows.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/text.h"

namespace platform {

using WindowId = uintptr_t;  // 0 = none

// Registers a top-level window; returns its id.
WindowId RegisterTopLevelWindow(StringView className, StringView title, bool visible);
void UnregisterTopLevelWindow(WindowId id);
void SetTopLevelWindowVisible(WindowId id, bool visible);

// The first registered window whose class (and title, when given) matches exactly.
WindowId FindTopLevelWindow(StringView className, const StringView* title = nullptr);
bool IsTopLevelWindowVisible(WindowId id);
// The first registered window with this title, whatever its class.
WindowId FindTopLevelWindowByTitle(StringView title);

// Posting to a window: the window's owner installs how a message reaches its thread (the
// window system's queue, or a test's recorder). False when the window is not registered
// or has no hook.
using WindowPostHook = std::function<bool(WindowId, uint32_t, uintptr_t, intptr_t)>;
void SetTopLevelWindowPostHook(WindowId id, WindowPostHook hook);
bool PostWindowMessage(WindowId id, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace platform

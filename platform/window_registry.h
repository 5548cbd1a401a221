// Top-level windows by class and title: the program's own windows, and in tests stand-ins
// for other programs' windows.
#pragma once

#include <cstdint>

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

}  // namespace platform

// Reads of the skin package's items and the skin folder.
#pragma once

#include "core/win_types.h"
#include "platform/text.h"

// The item's value text; empty when the item is missing.
platform::String GetSkinItem(platform::StringView name);
// The item as a point "{x,y}"; (-1, -1) where the fields did not parse. 1 when found.
int GetSkinPoint(POINT& out, platform::StringView name);
// Scales a design point to the screen.
void ScalePoint(POINT& point);
// The skin folder, ending in "\day\" or "\night\".
platform::String GetSkinPath();
// Frees the item reader's two buffers (program exit).
void FreeSkinReaderBuffers();

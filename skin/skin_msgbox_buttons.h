// The buttons of the skinned message box by box type: images, position item and result.
#pragma once

#include <vector>

#include "platform/base/text.h"

struct MsgBoxButtonSpec {
    unsigned id;                       // 1, 2, 3
    platform::StringView position;     // skin point item
    platform::StringView normalImage;  // skin image items
    platform::StringView pressedImage;
    int result;                        // the box's answer when this button is released
};

// Type 0 OK, 1 OK/Cancel, 3 Yes/No/Cancel, 4 Yes/No, 15 OK closing itself (its button
// answers Yes); any other type has no buttons.
std::vector<MsgBoxButtonSpec> MessageBoxButtons(int type);

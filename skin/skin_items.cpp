#include "skin/skin_items.h"

#include "platform/fs.h"

platform::String GetSkinItem(platform::StringView) { return {}; }

int GetSkinPoint(POINT& out, platform::StringView) {
    out = {-1, -1};
    return 0;
}

void ScalePoint(POINT&) {}

platform::String GetSkinPath() { return platform::fs::ProgramFolder() + u"day\\"; }

void FreeSkinReaderBuffers() {}

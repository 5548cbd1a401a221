// The process's font table: font files registered by the program, looked up by family.
#pragma once

#include <string>
#include <vector>

#include "platform/base/text.h"

namespace platform {

// One face of a font file (a collection file holds several).
struct FontFaceInfo {
    std::string path;
    int index = 0;
    std::string family;          // FreeType's family name
    std::vector<String> names;   // the family name, then its Simplified Chinese names
    bool bold = false;
    bool italic = false;
    bool coversChinese = false;  // has a glyph for 中
};

// Every face of a font file; empty when FreeType cannot open it.
std::vector<FontFaceInfo> ReadFontFaces(const std::string& hostPath);

// Adds a font file (host path) with all its faces; false when the file is not a font
// FreeType can open. A file added twice is counted twice, as the device's font table does.
bool AddFontResource(const std::string& hostPath);
// Removes one registration of the file; false when it was not registered.
bool RemoveFontResource(const std::string& hostPath);
// Family names of the registered faces, in order of registration.
std::vector<std::string> RegisteredFontFamilies();
// The registered faces, in order of registration.
std::vector<FontFaceInfo> RegisteredFontFaces();
// Host path of a registered font with this family name (case-insensitive), else empty.
std::string FindRegisteredFont(const std::string& family);

// Tells the program's windows that the font table changed.
void BroadcastFontChange();
// Number of font-change notices sent so far (for tests).
int FontChangeCount();

}  // namespace platform

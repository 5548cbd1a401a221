// The process's font table: font files registered by the program, looked up by family.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Adds a font file (host path); false when the file is not a font FreeType can open.
// A file added twice is counted twice, as the device's font table does.
bool AddFontResource(const std::string& hostPath);
// Removes one registration of the file; false when it was not registered.
bool RemoveFontResource(const std::string& hostPath);
// Family names of the registered fonts, in order of registration.
std::vector<std::string> RegisteredFontFamilies();
// Host path of a registered font with this family name (case-insensitive), else empty.
std::string FindRegisteredFont(const std::string& family);

// Tells the program's windows that the font table changed.
void BroadcastFontChange();
// Number of font-change notices sent so far (for tests).
int FontChangeCount();

}  // namespace platform

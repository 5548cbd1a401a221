// A picture of the X server's screen (the root window), read back through the server.
#pragma once

#include <string>

// Writes the root window of $DISPLAY as PNG; false when there is no X server or the
// picture cannot be read or written.
bool SaveXScreenshot(const std::string& pngPath);

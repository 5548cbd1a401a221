// The packaging tool's input: a UTF-8 manifest of one item per line,
//
//   name = value             a text item, both sides trimmed
//   name = @path/to/a.png    an image item, the path relative to the manifest's folder
//
// Blank lines and lines starting with '#' are skipped. A text value cannot start with '@'.
#pragma once

#include <string>
#include <vector>

#include "platform/base/text.h"
#include "tools/mkskin/skin_package_writer.h"

struct SkinManifestItem {
    platform::String name;
    platform::String value;   // a text item's value
    std::string imagePath;    // an image item's file (host path); empty for a text item
    int line = 0;
};

// Parses a manifest text; `folder` is the host folder image paths are relative to. False
// with the reason ("line N: ...") on the first malformed line.
bool ParseSkinManifest(const std::string& text, const std::string& folder, std::vector<SkinManifestItem>& items,
                       std::string* error);
bool LoadSkinManifest(const std::string& hostPath, std::vector<SkinManifestItem>& items, std::string* error);

// Adds every item to the writer, reading the image files. False with the reason
// ("line N: ...") on the first item the writer refuses or image that cannot be read.
bool AddSkinManifestItems(const std::vector<SkinManifestItem>& items, SkinPackageWriter& writer, std::string* error);

/*
 * Reads the text form of a skin package and feeds it to a writer. LoadSkinManifest reads the file
 * and works out the folder that image paths start from, ParseSkinManifest turns the text into
 * items without opening the images, and AddSkinManifestItems later loads them and hands each item
 * on. Items carry their line number, so an error in that last step can still point into the
 * manifest.
 */
#include "tools/mkskin/skin_manifest.h"

#include <optional>
#include <sstream>

#include "platform/base/fs.h"

using platform::String;

namespace {

bool Fail(std::string* error, int line, const std::string& reason) {
    if (error) *error = "line " + std::to_string(line) + ": " + reason;
    return false;
}

}  // namespace

bool ParseSkinManifest(const std::string& text, const std::string& folder, std::vector<SkinManifestItem>& items,
                       std::string* error) {
    items.clear();
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        // A UTF-8 byte order mark would otherwise end up in the first name, or hide a '#' at the
        // start of the line.
        if (number == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        bool complete = true;
        const String line = platform::Trim(platform::Utf8ToUtf16(raw, &complete));
        if (!complete) return Fail(error, number, "not UTF-8");
        if (line.empty() || line[0] == u'#') continue;
        // The first '=' splits the line, so "a = b=c" gives the name "a" and the value "b=c". An
        // empty name passes here and is refused by the writer.
        const size_t eq = line.find(u'=');
        if (eq == String::npos) return Fail(error, number, "no '=' between name and value");
        SkinManifestItem item;
        item.name = platform::Trim(line.substr(0, eq));
        item.line = number;
        const String value = platform::Trim(line.substr(eq + 1));
        if (!value.empty() && value[0] == u'@') {
            const std::string path = platform::Utf16ToUtf8(platform::Trim(value.substr(1)));
            if (path.empty()) return Fail(error, number, "an image item without a file");
            item.imagePath = !path.empty() && path[0] == '/' ? path : folder + "/" + path;
        } else {
            item.value = value;
        }
        items.push_back(std::move(item));
    }
    return true;
}

bool LoadSkinManifest(const std::string& hostPath, std::vector<SkinManifestItem>& items, std::string* error) {
    const std::optional<std::vector<uint8_t>> bytes = platform::fs::ReadFile(hostPath);
    if (!bytes) {
        if (error) *error = "cannot read " + hostPath;
        return false;
    }
    const size_t slash = hostPath.rfind('/');
    // For "/m.txt" the folder comes out empty, and joining it with "/" still gives a path from the
    // root.
    const std::string folder = slash == std::string::npos ? "." : hostPath.substr(0, slash);
    return ParseSkinManifest(std::string(bytes->begin(), bytes->end()), folder, items, error);
}

// Items added before a failure stay in the writer.
bool AddSkinManifestItems(const std::vector<SkinManifestItem>& items, SkinPackageWriter& writer, std::string* error) {
    std::string reason;
    for (const SkinManifestItem& item : items) {
        if (item.imagePath.empty()) {
            if (!writer.AddText(item.name, item.value, &reason)) return Fail(error, item.line, reason);
            continue;
        }
        const int type = SkinImageTypeOfFile(platform::Utf8ToUtf16(item.imagePath));
        if (type < 0) return Fail(error, item.line, "not a BMP, JPEG, PNG, ICO or WBMP file: " + item.imagePath);
        std::optional<std::vector<uint8_t>> bytes = platform::fs::ReadFile(item.imagePath);
        if (!bytes) return Fail(error, item.line, "cannot read " + item.imagePath);
        if (!writer.AddImage(item.name, type, std::move(*bytes), &reason)) return Fail(error, item.line, reason);
    }
    return true;
}

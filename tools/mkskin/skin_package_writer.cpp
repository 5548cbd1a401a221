/*
 * Builds a skin package in memory: a little-endian record count, a table of fixed-size scrambled
 * records, then the masked image bytes back to back. AddText and AddImage check an item as it
 * arrives and keep it in m_items, with m_keys catching index keys that collide. Build then lays
 * everything out, because an image's offset depends on the final number of items. WriteFile stores
 * the result of Build on disk.
 */
#include "tools/mkskin/skin_package_writer.h"

#include <algorithm>

#include "core/byte_order.h"
#include "platform/base/fs.h"
#include "skin/skin_package.h"

using platform::String;
using platform::StringView;

namespace {

bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

std::string Quoted(StringView text) {
    std::string quoted(1, '"');
    quoted.append(platform::Utf16ToUtf8(text)).append(1, '"');
    return quoted;
}

bool HasZero(StringView text) { return text.find(char16_t(0)) != StringView::npos; }

// Writes exactly kSkinFieldUnits units, each XORed with the key, padding included. With key 0x0141
// the letter 'A' (0x41) is stored as 0x0100 and each unused unit as 0x0141.
void AppendField(std::vector<uint8_t>& out, uint16_t key, StringView text) {
    for (size_t i = 0; i < kSkinFieldUnits; ++i)
        AppendLe16(out, static_cast<uint16_t>((i < text.size() ? text[i] : 0) ^ key));
}

}  // namespace

void AppendSkinRecord(std::vector<uint8_t>& out, uint16_t key, StringView name, StringView value) {
    AppendLe16(out, key);
    AppendField(out, key, name);
    AppendField(out, key, value);
}

int SkinImageTypeOfFile(StringView fileName) {
    // The last dot counts. A dot that is only in a folder name, as in "a.b/c", gives the extension
    // "b/c", which matches nothing.
    const size_t dot = fileName.rfind(u'.');
    if (dot == StringView::npos) return -1;
    const String ext = platform::ToLower(fileName.substr(dot + 1));
    if (ext == u"bmp") return SKIN_IMAGE_BMP;
    if (ext == u"jpg" || ext == u"jpeg") return SKIN_IMAGE_JPEG;
    if (ext == u"png") return SKIN_IMAGE_PNG;
    if (ext == u"ico") return SKIN_IMAGE_ICO;
    if (ext == u"wbmp") return SKIN_IMAGE_WBMP;
    return -1;
}

std::string SkinImageExtension(int type) {
    switch (type) {
        case SKIN_IMAGE_BMP: return "bmp";
        case SKIN_IMAGE_JPEG: return "jpg";
        case SKIN_IMAGE_PNG: return "png";
        case SKIN_IMAGE_ICO: return "ico";
        case SKIN_IMAGE_WBMP: return "wbmp";
        default: return {};
    }
}

bool SkinPackageWriter::CheckName(StringView name, std::string* error) const {
    if (name.empty()) return Fail(error, "an item name is empty");
    if (name.size() > kSkinTextUnits) return Fail(error, "item name " + Quoted(name) + " is longer than 32 units");
    if (HasZero(name)) return Fail(error, "item name " + Quoted(name) + " holds U+0000");
    const uint32_t key = GetSkinIndexKey(name);
    if (key == 0) return Fail(error, "item name " + Quoted(name) + " has index key 0");
    // The lookup goes by index key, so a hit is either the same name again or another name with an
    // equal key; the two cases get different messages.
    const auto taken = m_keys.find(key);
    if (taken != m_keys.end()) {
        const String& other = m_items[taken->second].name;
        if (other == name) return Fail(error, "item name " + Quoted(name) + " is given twice");
        return Fail(error, "item names " + Quoted(other) + " and " + Quoted(name) + " share index key " +
                               std::to_string(key));
    }
    return true;
}

bool SkinPackageWriter::AddText(StringView name, StringView value, std::string* error) {
    if (!CheckName(name, error)) return false;
    if (value.size() > kSkinTextUnits)
        return Fail(error, "value of " + Quoted(name) + " is longer than 32 units");
    if (HasZero(value)) return Fail(error, "value of " + Quoted(name) + " holds U+0000");
    // Size() is the index the new item is about to get, so the key must be entered before
    // push_back. All checks come earlier, so a refused item leaves the writer unchanged.
    m_keys[GetSkinIndexKey(name)] = m_items.size();
    m_items.push_back({String(name), String(value), -1, {}});
    return true;
}

bool SkinPackageWriter::AddImage(StringView name, int type, std::vector<uint8_t> bytes, std::string* error) {
    if (!CheckName(name, error)) return false;
    if (!IsSkinImageType(type)) return Fail(error, "image " + Quoted(name) + " has a type the package cannot hold");
    if (bytes.empty()) return Fail(error, "image " + Quoted(name) + " is empty");
    m_keys[GetSkinIndexKey(name)] = m_items.size();
    m_items.push_back({String(name), {}, type, std::move(bytes)});
    return true;
}

std::vector<uint8_t> SkinPackageWriter::Build(std::string* error) const {
    if (m_items.size() > kMaxSkinRecords) {
        Fail(error, "more than 102400 items");
        return {};
    }
    // Offsets count from the start of the package, so the first image begins right behind the
    // table. The sum is 64-bit so that the limit check below sees the true value.
    const uint64_t tableEnd = 4 + uint64_t(kSkinRecordSize) * m_items.size();
    std::vector<uint8_t> out;
    AppendLe32(out, static_cast<uint32_t>(m_items.size()));
    std::vector<uint8_t> blobs;
    for (const Item& item : m_items) {
        String value = item.value;
        if (item.type >= 0) {
            const uint64_t offset = tableEnd + blobs.size();
            // DumpSkinPackage scans offset and size back into ints, so an image has to end within
            // the range of a signed 32-bit number.
            if (offset + item.bytes.size() > uint64_t(INT32_MAX)) {
                Fail(error, "image " + Quoted(item.name) + " would end past 2^31 - 1 bytes");
                return {};
            }
            value = platform::Format(u"%d|%d|%d", item.type, static_cast<int64_t>(offset),
                                     static_cast<int64_t>(item.bytes.size()));
            if (value.size() > kSkinTextUnits) {
                Fail(error, "value of image " + Quoted(item.name) + " is longer than 32 units");
                return {};
            }
            // A position is kept instead of a pointer because insert may move the buffer. The mask
            // is applied to each image separately, just as DumpSkinPackage removes it.
            const size_t at = blobs.size();
            blobs.insert(blobs.end(), item.bytes.begin(), item.bytes.end());
            ApplySkinBlobMask(blobs.data() + at, item.bytes.size());
        }
        // The record is scrambled with the character sum of its name, which is not the index key
        // used in m_keys.
        AppendSkinRecord(out, GetSkinNameSums(item.name).sum, item.name, value);
    }
    out.insert(out.end(), blobs.begin(), blobs.end());
    return out;
}

bool SkinPackageWriter::WriteFile(const std::string& hostPath, std::string* error) const {
    const std::vector<uint8_t> bytes = Build(error);
    // A successful Build holds at least the four count bytes, even without items, so an empty
    // result can only mean failure.
    if (bytes.empty()) return false;
    if (!platform::fs::WriteFileAtomic(hostPath, bytes.data(), bytes.size()))
        return Fail(error, "cannot write " + hostPath);
    return true;
}

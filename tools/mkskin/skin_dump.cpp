/*
 * Turns the bytes of a skin package into manifest text and, on request, its images into files.
 * DumpSkinPackage checks the record count, walks the fixed-size records behind it, decodes name
 * and value with the key stored in the record, and appends a line for each named one. Odd data
 * becomes a '#' remark and the walk goes on, while a bad count or a failed image write ends it
 * with false. Two sets filled during the walk catch repeated names and clashing file names.
 */
#include "tools/mkskin/skin_dump.h"

#include <set>

#include "core/byte_order.h"
#include "platform/base/fs.h"
#include "platform/base/text.h"
#include "skin/skin_package.h"
#include "tools/mkskin/skin_package_writer.h"

using platform::String;

namespace {

// A file name for an item: characters a path cannot hold become '_'.
std::string FileNameOf(const String& name) {
    String safe;
    for (char16_t c : name) safe.push_back(c < 0x20 || c == u'/' || c == u'\\' || c == u':' ? u'_' : c);
    // With '_' in front, a name such as ".." cannot climb out of the images folder, and an empty
    // name still gives a file name.
    if (safe.empty() || safe[0] == u'.') safe.insert(safe.begin(), u'_');
    return platform::Utf16ToUtf8(safe);
}

}  // namespace

bool DumpSkinPackage(const std::vector<uint8_t>& package, const std::string& imagesFolder, std::string& listing,
                     std::string* error) {
    listing.clear();
    if (package.size() < 4) {
        if (error) *error = "no record count";
        return false;
    }
    const uint32_t count = ReadLe32(package.data());
    if (count > kMaxSkinRecords) {
        if (error) *error = "the package announces " + std::to_string(count) + " records, more than 102400";
        return false;
    }
    // Counting the records that fit behind the four count bytes keeps each read in the loop inside
    // the package, even when the count promises more.
    const size_t whole = std::min<size_t>(count, (package.size() - 4) / kSkinRecordSize);
    listing += "# " + std::to_string(count) + " records, " + std::to_string(package.size()) + " bytes\n";
    if (whole < count) listing += "# only " + std::to_string(whole) + " records are whole\n";

    std::set<String> names;
    std::set<std::string> files;
    for (size_t i = 0; i < whole; ++i) {
        const uint8_t* record = package.data() + 4 + i * kSkinRecordSize;
        const uint16_t key = ReadLe16(record);
        const String name = DescrambleSkinString(record + kSkinNameOffset, key);
        String value = DescrambleSkinString(record + kSkinValueOffset, key);
        const std::string where = "# record " + std::to_string(i) + ": ";
        if (name.empty()) {
            listing += where + "empty name, not indexed\n";
            continue;
        }
        if (GetSkinNameSums(name).sum != key)
            listing += where + "key " + std::to_string(key) + " is not the character sum of its name\n";
        if (!names.insert(name).second) listing += where + "the name is given again\n";

        int f[3];
        std::string line = platform::Utf16ToUtf8(name) + " = " + platform::Utf16ToUtf8(value);
        if (ScanSkinValue(value, "%d|%d|%d", f, 3) == 3 && IsSkinImageType(f[0])) {
            const int64_t offset = f[1], size = f[2];
            // The offset is checked first, so the subtraction cannot go negative: in a package of
            // 100 bytes, offset 90 allows a size of up to 10.
            if (size <= 0 || offset < 0 || offset > int64_t(package.size()) || size > int64_t(package.size()) - offset) {
                listing += where + "image outside the package\n";
            } else if (!imagesFolder.empty()) {
                std::vector<uint8_t> blob(package.begin() + offset, package.begin() + offset + size);
                ApplySkinBlobMask(blob.data(), blob.size());
                std::string file = FileNameOf(name) + "." + SkinImageExtension(f[0]);
                // Different names can give one file name: "a/b" and "a:b" both become "a_b". The
                // later one gets its record index, as in "a_b_7.png", so it does not overwrite the
                // first.
                if (!files.insert(file).second) {
                    file = FileNameOf(name) + "_" + std::to_string(i) + "." + SkinImageExtension(f[0]);
                    files.insert(file);
                }
                const std::string path = imagesFolder + "/" + file;
                if (!platform::fs::WriteFileAtomic(path, blob.data(), blob.size())) {
                    if (error) *error = "cannot write " + path;
                    return false;
                }
                line = platform::Utf16ToUtf8(name) + " = @" + path;
            }
        }
        listing += line + "\n";
    }
    return true;
}

/*
 * Decodes the skin package's texts and picture blobs, computes index keys and parses item values.
 * The functions keep no state. A reader decodes a record's name with the record key, derives the
 * index key from the name's sums and scans the decoded value into integers.
 */
#include "skin/skin_package.h"

#include "core/byte_order.h"

bool IsSkinImageType(int type) {
    return type == SKIN_IMAGE_BMP || type == SKIN_IMAGE_JPEG || type == SKIN_IMAGE_PNG || type == SKIN_IMAGE_ICO ||
           type == SKIN_IMAGE_WBMP;
}

SkinNameSums GetSkinNameSums(platform::StringView name) {
    uint16_t alternating = 0, sum = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const uint16_t c = name[i];
        alternating = static_cast<uint16_t>(i % 2 == 0 ? alternating - c : alternating + c);
        sum = static_cast<uint16_t>(sum + c);
    }
    return {alternating, sum};
}

uint32_t GetSkinIndexKey(platform::StringView name) {
    const SkinNameSums sums = GetSkinNameSums(name);
    // Both sums are widened first: as uint16_t they would promote to int, which a large product
    // overflows. For "AB" (65, 66) the sums are 1 and 131, so the key is 131.
    return static_cast<uint32_t>(sums.alternating) * static_cast<uint32_t>(sums.sum);
}

platform::String DescrambleSkinString(const uint8_t* stored, uint16_t key) {
    platform::String text;
    for (size_t i = 0; i < kSkinTextUnits; ++i) {
        const char16_t unit = static_cast<char16_t>(ReadLe16(stored + 2 * i) ^ key);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

void ApplySkinBlobMask(uint8_t* data, size_t size) {
    if (size <= kSkinBlobMaskSize) return;
    const uint8_t* mask = data + size - kSkinBlobMaskSize;
    // Stops short of the mask, so a second call finds it unchanged and restores the data. With 100
    // bytes, bytes 0 to 35 are XORed with bytes 36 to 71.
    for (size_t i = 0; i < size - kSkinBlobMaskSize; ++i) data[i] ^= mask[i % kSkinBlobMaskSize];
}

namespace {

bool IsScanSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// One "%d" at `at`: blanks, a sign, at least one digit, within the int range.
bool ScanInt(platform::StringView text, size_t& at, int& out) {
    size_t i = at;
    while (i < text.size() && IsScanSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    const size_t digits = i;
    int64_t value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i++] - u'0');
        // Keeps value * 10 inside int64_t however many digits follow. 2147483648 still passes, as
        // a minus sign makes it INT32_MIN; without one the check below refuses it.
        if (value > int64_t(INT32_MAX) + 1) return false;
    }
    if (i == digits) return false;
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    out = static_cast<int>(value);
    at = i;
    return true;
}

}  // namespace

int ScanSkinValue(platform::StringView value, const char* pattern, int* fields, int maxFields) {
    int count = 0;
    size_t at = 0;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            // A failed ScanInt leaves its field and the position untouched. "3|40" against
            // "%d|%d|%d" yields 2; text left after the pattern's end is ignored.
            if (count >= maxFields || !ScanInt(value, at, fields[count])) break;
            ++count;
            ++p;
        } else {
            if (at >= value.size() || value[at] != static_cast<char16_t>(*p)) break;
            ++at;
        }
    }
    return count;
}

/*
 * Supplies the database signature, the two file names and the scrambling key part, which comes
 * from the user's registry setting or, failing that, from the built-in default.
 */
#include "warning/point_db_config.h"

#include "core/app_registry.h"
#include "core/stored_names.h"
#include "platform/base/registry.h"

const uint8_t kDbSignature[kDbSignatureSize] = {'V', 'K', 'R', '-', 'P', 'O', 'I', 'N', 'T', 'S'};

const DbKeyPart kDefaultDbKeyPart = {0x3D, 0x8A, 0x51, 0xE2, 0x07, 0xB9, 0x6C,
                                     0xF4, 0x1E, 0x93, 0x48, 0xD5, 0x2A};

platform::String PointDbScrambledName() { return DecodeHiddenString(kNamePointDb); }
platform::String PointDbPlainName() { return DecodeHiddenString(kNamePointDbPlain); }

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Decodes into a local first, so `key` is unchanged when a digit is bad.
bool ParseDbKeyPart(std::string_view text, DbKeyPart& key) {
    if (text.size() != 2 * kDbKeyPartSize) return false;
    DbKeyPart parsed;
    for (size_t i = 0; i < kDbKeyPartSize; ++i) {
        int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // Two digits make a byte, the high one first: "3D" gives 3 * 16 + 13 = 61.
        parsed[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    key = parsed;
    return true;
}

// A missing registry key, a missing value or malformed text ends the chain of tests and leads to
// the default, without an error.
DbKeyPart LoadDbKeyPart() {
    DbKeyPart key;
    platform::RegistryKey settings;
    platform::String value;
    if (settings.Open(platform::RegistryHive::CurrentUser, kAppRegistryKey) &&
        settings.QueryString(kDbKeySetting, value, 64) && ParseDbKeyPart(platform::Utf16ToUtf8(value), key))
        return key;
    return kDefaultDbKeyPart;
}

// Writes skin packages: the packaging tool's writer, and the tests' fixtures.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/text.h"

class SkinPackageWriter {
public:
    // Adds a text item. False, with the reason, when the name is empty, longer than 32
    // units or holds U+0000, when the value is longer than 32 units or holds U+0000, or
    // when the name or its index key (which must not be 0) is already taken.
    bool AddText(platform::StringView name, platform::StringView value, std::string* error = nullptr);
    // Adds an image item of a package type code (BMP 0, JPEG 2, PNG 3, ICO 5, WBMP 9)
    // holding the bytes of an image file; its value "type|offset|size" is made by Build.
    bool AddImage(platform::StringView name, int type, std::vector<uint8_t> bytes, std::string* error = nullptr);

    // The package bytes; empty, with the reason, when there are more than 102400 items or
    // an image value or offset does not fit the format.
    std::vector<uint8_t> Build(std::string* error = nullptr) const;
    bool WriteFile(const std::string& hostPath, std::string* error = nullptr) const;

    size_t Size() const { return m_items.size(); }

private:
    struct Item {
        platform::String name;
        platform::String value;
        int type = -1;  // an image when >= 0
        std::vector<uint8_t> bytes;
    };
    bool CheckName(platform::StringView name, std::string* error) const;

    std::vector<Item> m_items;
    std::map<uint32_t, size_t> m_keys;  // index key -> item
};

// One record as the format stores it, with whatever key is given (the fixtures of damaged
// packages); up to 64 units of each text are stored, the rest of a field decodes to 0.
void AppendSkinRecord(std::vector<uint8_t>& out, uint16_t key, platform::StringView name,
                      platform::StringView value);

// The package type code of an image file by its extension (bmp, jpg/jpeg, png, ico, wbmp);
// -1 for any other (gif included).
int SkinImageTypeOfFile(platform::StringView fileName);
// The usual extension of a package type code ("png"); empty for an unknown code.
std::string SkinImageExtension(int type);

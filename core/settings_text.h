// The settings text (GBK key=value lines in the program folder, read once, lower-cased and
// kept), the key=value lookup used on it and on the port configuration texts, and the
// conversions through the text-conversion library.
#pragma once

#include <cstddef>

#include "platform/base/text.h"

// The cached settings text; a flag of 1 reads the file again first. Only the file's first
// 2000 bytes count. Empty when the file cannot be read (and the next call tries again).
platform::String LoadSettingsText(int reload);

// The value of `key` in a key=value text: the first occurrence of the key anywhere in the
// text (as a plain substring), then the next '=' after it (possibly on a later line), then
// the text up to the next line feed, trimmed. Empty when not found or when the key is empty.
platform::String GetKeyValue(platform::StringView text, platform::StringView key);

// The leading decimal number of a value, as the C library's atoi reads it: blanks, a sign
// and digits; 0 when there are none; saturated to the int range.
int ParseLeadingInt(platform::StringView value);

// One conversion through the text-conversion library, loaded for it and released again.
// The output is zero-filled first. Returns the library's result (the count of
// irreversible conversions), or 0 when the library, its entries or the conversion are not
// available; a failed conversion leaves the output zero. A character cut off at the end
// of the input is dropped and the rest kept.
size_t ConvertEncoding(const char* from, const char* to, const void* in, size_t inLength, void* out,
                       size_t outSize);
// GBK bytes -> UTF-16 ("ucs-2"), and back; sizes in bytes.
size_t GbkToUnicode(const void* bytes, size_t length, void* out, size_t outSize);
size_t UnicodeToGbk(const void* text, size_t lengthInBytes, void* out, size_t outSize);

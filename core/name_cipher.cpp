#include "core/name_cipher.h"

#include <cstring>

#include "core/stored_names.h"  // every stored name is enciphered, and checked, here

platform::String DecodeHiddenString(const char* stored) {
    uint8_t buf[1024] = {};
    size_t n = 0;
    if (stored)
        while (n < 1023 && stored[n] != 0) {
            buf[n] = static_cast<uint8_t>(stored[n]);
            ++n;
        }
    XteaDecrypt(buf, n);  // without a key the stored bytes stay as they are
    const size_t len = strnlen(reinterpret_cast<const char*>(buf), sizeof buf);
    return platform::GbkToUtf16(std::string_view(reinterpret_cast<const char*>(buf), len));
}

// The cipher of the program's stored names: XTEA over 8-byte blocks with the block index
// mixed into the first word, a keystream tail for the last n mod 8 bytes, and a 16-byte key
// derived from a key text. The key text is a build option; it hides file and object names
// from a casual look at the program file and protects no data.
//
// Everything here is constexpr, so that the stored forms are enciphered while the program
// is compiled (core/stored_names.h) with the same code that deciphers them at run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/byte_order.h"
#include "core/name_key.h"
#include "platform/base/text.h"

// The 38 characters a key text is made of, in the order that gives each its key value.
inline constexpr char kNameKeyAlphabet[] = "3zq6vdh9psa yc8jwotfk5xmb0rue_gl421n7i";
static_assert(sizeof(kNameKeyAlphabet) == 39);

namespace name_cipher_detail {

constexpr uint32_t kDelta = 0x9E3779B9u;

constexpr int AlphabetIndex(uint8_t c) {
    for (int i = 0; i < 38; ++i)
        if (uint8_t(kNameKeyAlphabet[i]) == c) return i;
    return -1;
}

constexpr size_t TextLength(const char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace name_cipher_detail

// Derives the 16-byte key from a key text of `length` bytes (0 or less: up to its zero).
// Letters are folded to lower case, a run of blanks (bytes 1 to 32) counts as one space and
// characters outside the alphabet are skipped. Returns the number of characters used.
constexpr int MakeKeyFromText(uint8_t key[16], const char* text, int length) {
    using namespace name_cipher_detail;
    const size_t n = length > 0 ? size_t(length) : TextLength(text);
    for (int i = 0; i < 16; ++i) key[i] = 0;
    int j = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = uint8_t(text[i]);
        if (c >= 'A' && c <= 'Z') c = uint8_t(c + 32);
        if (c >= 1 && c <= 32) {
            c = ' ';
            while (i + 1 < n && uint8_t(text[i + 1]) >= 1 && uint8_t(text[i + 1]) <= 32) ++i;
        }
        const int p = AlphabetIndex(c);
        if (p < 0) continue;
        const uint8_t k = key[j % 16];
        key[j % 16] = uint8_t(p ^ (k << 1) ^ (k >> 1));
        ++j;
    }
    return j;
}

// One block: y and z are the two little-endian words of `in`, the key four little-endian
// words. Enciphering XORs the block index into y first; deciphering XORs it in last.
constexpr void XteaEncryptBlock(const uint8_t in[8], uint8_t out[8], const uint8_t key[16], uint32_t b) {
    using namespace name_cipher_detail;
    const uint32_t k[4] = {ReadLe32(key), ReadLe32(key + 4), ReadLe32(key + 8), ReadLe32(key + 12)};
    uint32_t y = ReadLe32(in) ^ b, z = ReadLe32(in + 4), sum = 0;
    for (int i = 0; i < 32; ++i) {
        y += (((z << 4) ^ (z >> 5)) + z) ^ (sum + k[sum & 3]);
        sum += kDelta;
        z += (((y << 4) ^ (y >> 5)) + y) ^ (sum + k[(sum >> 11) & 3]);
    }
    WriteLe32(out, y);
    WriteLe32(out + 4, z);
}

constexpr void XteaDecryptBlock(const uint8_t in[8], uint8_t out[8], const uint8_t key[16], uint32_t b) {
    using namespace name_cipher_detail;
    const uint32_t k[4] = {ReadLe32(key), ReadLe32(key + 4), ReadLe32(key + 8), ReadLe32(key + 12)};
    uint32_t y = ReadLe32(in), z = ReadLe32(in + 4), sum = kDelta * 32u;
    for (int i = 0; i < 32; ++i) {
        z -= (((y << 4) ^ (y >> 5)) + y) ^ (sum + k[(sum >> 11) & 3]);
        sum -= kDelta;
        y -= (((z << 4) ^ (z >> 5)) + z) ^ (sum + k[sum & 3]);
    }
    WriteLe32(out, y ^ b);
    WriteLe32(out + 4, z);
}

namespace name_cipher_detail {

constexpr int Transform(uint8_t* buf, size_t n, const char* keyText, bool encrypt) {
    if (keyText[0] == 0) return 0;
    uint8_t key[16] = {};
    if (MakeKeyFromText(key, keyText, 0) == 0) return 0;
    for (size_t b = 0; b < n / 8; ++b) {
        uint8_t block[8] = {};
        for (int i = 0; i < 8; ++i) block[i] = buf[8 * b + i];
        if (encrypt)
            XteaEncryptBlock(block, buf + 8 * b, key, uint32_t(b));
        else
            XteaDecryptBlock(block, buf + 8 * b, key, uint32_t(b));
    }
    if (n % 8 != 0) {
        const uint8_t zero[8] = {};
        uint8_t t[8] = {};
        XteaEncryptBlock(zero, t, key, 0);
        for (size_t i = 0; i < n % 8; ++i) buf[n - n % 8 + i] ^= t[i];
    }
    return 1;
}

}  // namespace name_cipher_detail

// In place over `n` bytes with the key of `keyText`. 1 on success; 0 when the key text
// gives no key, and then the buffer is unchanged.
constexpr int XteaEncrypt(uint8_t* buf, size_t n, const char* keyText = kNameKeyText) {
    return name_cipher_detail::Transform(buf, n, keyText, true);
}
constexpr int XteaDecrypt(uint8_t* buf, size_t n, const char* keyText = kNameKeyText) {
    return name_cipher_detail::Transform(buf, n, keyText, false);
}

// The stored form of a name, enciphered while compiling: the name's bytes enciphered, then
// a terminating zero. A name whose stored form would hold a zero byte, or a key text that
// gives no key, stops the build: choose another name or key text.
template <size_t N>
consteval std::array<char, N> EncipherName(const char (&plain)[N]) {
    static_assert(N >= 2 && N <= 1024, "a stored name has 1 to 1023 bytes");
    uint8_t buf[N] = {};
    for (size_t i = 0; i + 1 < N; ++i) {
        if (uint8_t(plain[i]) >= 0x80) throw "stored names are ASCII";
        buf[i] = uint8_t(plain[i]);
    }
    if (!XteaEncrypt(buf, N - 1)) throw "the name key text gives no key";
    std::array<char, N> out{};
    for (size_t i = 0; i + 1 < N; ++i) {
        if (buf[i] == 0) throw "this name enciphers to a zero byte under this key text";
        out[i] = char(buf[i]);
    }
    return out;
}

// Deciphers a stored form (up to its first zero byte, at most 1023 bytes) and converts the
// result, up to its first zero, from the ANSI code page.
platform::String DecodeHiddenString(const char* stored);

template <size_t N>
platform::String DecodeHiddenString(const std::array<char, N>& stored) {
    return DecodeHiddenString(stored.data());
}

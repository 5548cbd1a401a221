// vkrname: enciphers a name into its stored form, or deciphers a stored form, with the
// key text the program was built with.
//   vkrname encode TEXT   prints the stored form as hex
//   vkrname decode HEX    prints the name
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/name_cipher.h"
#include "platform/base/text.h"

namespace {

// Returns 2, so that a bad command line can be told from a failed conversion, which exits with 1.
int Usage() {
    std::fprintf(stderr, "usage: vkrname encode TEXT | vkrname decode HEX\n");
    return 2;
}

// The text goes from UTF-8 through UTF-16 to GBK and is enciphered in place, so the hex stands for
// as many bytes as the GBK form has.
int Encode(const char* text) {
    bool complete = false;
    const platform::String wide = platform::Utf8ToUtf16(text, &complete);
    bool gbk = false;
    std::string bytes = platform::Utf16ToGbk(wide, &gbk);
    if (!complete || !gbk) {
        std::fprintf(stderr, "vkrname: the text has characters outside GBK\n");
        return 1;
    }
    // The limit counts GBK bytes, not characters: 511 two-byte characters make 1022 bytes and
    // pass, 512 make 1024 and are refused.
    if (bytes.empty() || bytes.size() > 1023) {
        std::fprintf(stderr, "vkrname: a name has 1 to 1023 bytes\n");
        return 1;
    }
    std::vector<uint8_t> buf(bytes.begin(), bytes.end());
    if (!XteaEncrypt(buf.data(), buf.size())) {
        std::fprintf(stderr, "vkrname: the key text gives no key\n");
        return 1;
    }
    // Decode hands the stored form on as a zero-terminated string, so a zero byte inside would cut
    // the name short. The whole buffer is checked before the first digit is printed.
    for (uint8_t b : buf) {
        if (b == 0) {
            std::fprintf(stderr, "vkrname: this name enciphers to a zero byte; choose another name or key text\n");
            return 1;
        }
    }
    for (uint8_t b : buf) std::printf("%02x", b);
    std::printf("\n");
    return 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int Decode(const char* hex) {
    const size_t n = std::strlen(hex);
    if (n == 0 || n % 2 != 0 || n / 2 > 1023) {
        std::fprintf(stderr, "vkrname: expected 2 to 2046 hex digits\n");
        return 1;
    }
    std::string stored;
    for (size_t i = 0; i < n; i += 2) {
        const int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
        // A zero byte would end the string early. The position printed counts hex digits, so
        // "4a00" is reported at 2.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
            std::fprintf(stderr, "vkrname: bad hex digits or a zero byte at %zu\n", i);
            return 1;
        }
        // The first digit is the high half: "4a" gives 4 << 4 | 10, which is 0x4a.
        stored.push_back(static_cast<char>(hi << 4 | lo));
    }
    std::printf("%s\n", platform::Utf16ToUtf8(DecodeHiddenString(stored.c_str())).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs("usage: vkrname encode TEXT | vkrname decode HEX\n"
                   "Enciphers a stored name as the build does, or deciphers one.\n",
                   stdout);
        return 0;
    }
    if (argc != 3) return Usage();
    if (std::strcmp(argv[1], "encode") == 0) return Encode(argv[2]);
    if (std::strcmp(argv[1], "decode") == 0) return Decode(argv[2]);
    return Usage();
}

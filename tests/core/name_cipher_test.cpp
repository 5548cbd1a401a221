/*
 * Checks the code that turns enciphered names stored in the program back into text, along with the
 * MD5 and record-scrambling helpers. The cipher is tested from the bottom up: single XTEA blocks,
 * the key made from a text, whole buffers of any length, then the table of stored names. Buffers
 * are changed in place and keep their length, and the position of a block takes part in the
 * result, so both directions must use the same index.
 */
#include "core/name_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/md5.h"
#include "core/record_scrambler.h"
#include "core/stored_names.h"

namespace {

using Block = std::vector<uint8_t>;

// Both digits of a pair are checked before they are read, so an odd last digit is dropped and the
// loop never passes the terminator.
Block Hex(const char* hex) {
    Block out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

TEST(NameCipher, XteaKnownAnswersInLittleEndianWords) {
    // The published vectors, with each 32-bit word's bytes reversed.
    struct Case {
        const char *key, *plain, *cipher;
    };
    const Case cases[] = {
        {"03020100070605040b0a09080f0e0d0c", "4443424148474645", "d0f37d49b52c6172"},
        {"00000000000000000000000000000000", "0000000000000000", "d8d4e9ded91e13f7"},
    };
    for (const Case& c : cases) {
        Block key = Hex(c.key), plain = Hex(c.plain), out(8), back(8);
        XteaEncryptBlock(plain.data(), out.data(), key.data(), 0);
        EXPECT_EQ(out, Hex(c.cipher)) << c.cipher;
        XteaDecryptBlock(out.data(), back.data(), key.data(), 0);
        EXPECT_EQ(back, plain);
    }
    // The block index is mixed into the first word.
    Block key = Hex(cases[0].key), plain = Hex(cases[0].plain), out0(8), out1(8), back(8);
    XteaEncryptBlock(plain.data(), out0.data(), key.data(), 0);
    XteaEncryptBlock(plain.data(), out1.data(), key.data(), 1);
    EXPECT_NE(out0, out1);
    // Decryption must be given the index used for encryption, here 1, or the first word comes out
    // wrong.
    XteaDecryptBlock(out1.data(), back.data(), key.data(), 1);
    EXPECT_EQ(back, plain);
}

// The return value is the number of characters used, and a length of 0 means the whole text.
// Letter case is ignored. A run of white space counts as one character, so vkr, the run and hidden
// make 3 + 1 + 6 = 10.
TEST(NameCipher, KeyFromText) {
    uint8_t key[16], other[16];
    // 'a' stands at position 10 of the alphabet, 'i' at 37.
    EXPECT_EQ(MakeKeyFromText(key, "a", 0), 1);
    EXPECT_EQ(key[0], 10);
    // The array starts uninitialised, so these zeros show that the function clears the unused part
    // of the key.
    EXPECT_EQ(std::vector<uint8_t>(key + 1, key + 16), std::vector<uint8_t>(15, 0));
    // The seventeenth character folds into the first byte: 10 ^ 20 ^ 5.
    EXPECT_EQ(MakeKeyFromText(key, "aaaaaaaaaaaaaaaaa", 0), 17);
    // 10 ^ 20 is 30, and 30 ^ 5 is 27. The second byte received one character only and stays 10.
    EXPECT_EQ(key[0], 27);
    EXPECT_EQ(key[1], 10);

    struct Same {
        const char *a, *b;
        int used;
    };
    const Same same[] = {
        {"Vkr Hidden", "vkr hidden", 10},
        {"vkr \t\r\n  hidden", "vkr hidden", 10},
        {"vkr-hidden!", "vkrhidden", 9},  // characters outside the alphabet are skipped
        {"\xC4\xE3vkr", "vkr", 3},
    };
    for (const Same& s : same) {
        EXPECT_EQ(MakeKeyFromText(key, s.a, 0), s.used) << s.a;
        MakeKeyFromText(other, s.b, 0);
        EXPECT_EQ(0, std::memcmp(key, other, 16)) << s.a;
    }
    // An explicit length stops early.
    EXPECT_EQ(MakeKeyFromText(key, "abcdef", 3), 3);
}

TEST(NameCipher, RoundTripsBlocksAndTails) {
    // The lengths cover one whole block, a block with a 3-byte tail, a tail alone and two blocks.
    for (const char* name : {"abcdefgh", "config.ini!", "abc", "abcdefghabcdefgh"}) {
        const size_t n = std::strlen(name);
        std::vector<uint8_t> buf(name, name + n);
        ASSERT_EQ(XteaEncrypt(buf.data(), n), 1);
        EXPECT_EQ(buf.size(), n);
        EXPECT_NE(std::memcmp(buf.data(), name, n), 0) << name;
        ASSERT_EQ(XteaDecrypt(buf.data(), n), 1);
        EXPECT_EQ(std::string(buf.begin(), buf.end()), name);
    }
    // Equal blocks at positions 0 and 1 encipher differently.
    std::vector<uint8_t> twice{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    XteaEncrypt(twice.data(), twice.size());
    EXPECT_NE(std::memcmp(twice.data(), twice.data() + 8, 8), 0);
}

TEST(NameCipher, UnusableKeyTextLeavesTheBufferAlone) {
    std::vector<uint8_t> buf{'n', 'a', 'm', 'e', 'x'};
    const auto before = buf;
    // No character of this text belongs to the alphabet, so there is no key. The result 0 is the
    // caller's only sign that the bytes were left as they were.
    EXPECT_EQ(XteaDecrypt(buf.data(), buf.size(), "!!--??"), 0);
    EXPECT_EQ(XteaEncrypt(buf.data(), buf.size(), ""), 0);
    EXPECT_EQ(buf, before);
}

TEST(NameCipher, EveryStoredNameDeciphersToItsValue) {
    struct Entry {
        const char* id;
        const char* stored;
        size_t storedLength;
        std::string plain;
    };
    std::vector<Entry> entries;
// Both sizes leave out the terminator. The plain text is copied with an explicit length because it
// may hold zero bytes of its own.
#define VKR_ENTRY(id, plain) entries.push_back({#id, id.data(), id.size() - 1, std::string(plain, sizeof(plain) - 1)});
    VKR_STORED_NAMES(VKR_ENTRY)
#undef VKR_ENTRY
    ASSERT_GE(entries.size(), 15u);
    for (const Entry& e : entries) {
        // DecodeHiddenString receives a bare pointer and no length, so a zero byte inside the
        // stored form would cut the name short. A new entry has to meet this as well.
        EXPECT_EQ(std::strlen(e.stored), e.storedLength) << e.id << " holds a zero byte";
        EXPECT_EQ(e.storedLength, e.plain.size()) << e.id;
        EXPECT_NE(std::string(e.stored), e.plain) << e.id << " is not enciphered";
        // What follows the first zero of the plain text is not part of the decoded name.
        const std::string visible = e.plain.substr(0, e.plain.find('\0'));
        EXPECT_EQ(platform::Utf16ToUtf8(DecodeHiddenString(e.stored)), visible) << e.id;
    }
    EXPECT_EQ(DecodeHiddenString(kNameFuelTag), u"oilinfo.bin");
    // 23 stored bytes stand for a name of 11 visible characters.
    EXPECT_EQ(kNameFuelTag.size() - 1, 23u);
}

TEST(NameCipher, DecodeTakesAtMost1023Bytes) {
    std::string stored(1500, 'Q');
    const platform::String name = DecodeHiddenString(stored.c_str());
    // The deciphered filler may contain a zero and end earlier, so only the upper bound is fixed.
    EXPECT_LE(name.size(), 1023u);
    EXPECT_EQ(DecodeHiddenString(static_cast<const char*>(nullptr)), u"");
}

TEST(Md5, PublishedDigests) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    CMd5 md5;
    for (const Case& c : cases) {
        // Added in two uneven pieces; Final starts the next digest.
        const size_t half = c.text.size() / 3;
        md5.Update(c.text.data(), half);
        md5.Update(c.text.data() + half, c.text.size() - half);
        uint8_t out[16];
        md5.Final(out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), Hex(c.digest)) << c.text;
    }
}

TEST(RecordScrambler, DependsOnItsParametersAndGivesTheFirstWords) {
    uint8_t a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t b[16], c[16];
    std::memcpy(b, a, 16);
    std::memcpy(c, a, 16);
    CRecordScrambler s;
    uint32_t w0, w1, v0, v1;
    s.SetParameters(1103515245, 12345, 5);
    s.Scramble(a, w0, w1);
    s.Scramble(b, v0, v1);
    EXPECT_EQ(0, std::memcmp(a, b, 16));  // deterministic
    // The words are the first eight bytes after scrambling, read in big-endian order. The cast
    // keeps a shift by 24 out of the sign bit of int.
    EXPECT_EQ(w0, uint32_t(a[0]) << 24 | a[1] << 16 | a[2] << 8 | a[3]);
    EXPECT_EQ(w1, uint32_t(a[4]) << 24 | a[5] << 16 | a[6] << 8 | a[7]);
    // Changing the second parameter by 1 must change the result for the same input, which c still
    // holds.
    s.SetParameters(1103515245, 12346, 5);
    s.Scramble(c, v0, v1);
    EXPECT_NE(0, std::memcmp(a, c, 16));
}

}  // namespace

// Fixed known answers for the database codec, so that the writer and the reader cannot
// agree on a wrong format.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "known_point_db.h"
#include "warning/point_codec.h"
#include "warning/point_db_config.h"
#include "warning/point_db_writer.h"

namespace {

std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

}  // namespace

TEST(Crc16, XmodemKnownAnswerAndChaining) {
    std::vector<uint8_t> check = Bytes("123456789");
    EXPECT_EQ(Crc16(check.data(), check.size()), 0x31C3);
    EXPECT_EQ(Crc16(check.data(), 0), 0);
    // Any split gives the same CRC as one pass.
    for (size_t split = 0; split <= check.size(); ++split)
        EXPECT_EQ(Crc16Update(Crc16(check.data(), split), check.data() + split, check.size() - split), 0x31C3);
}

TEST(Rc4, PublishedKeystreams) {
    // Key 01 02 ... 10: the 16-byte key as the database builds it, 3 bytes then 13.
    uint8_t key[16];
    std::iota(key, key + 16, uint8_t{1});
    RC4_STATE state;
    Rc4Setup(state, key, key + 3);
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);  // replaced, not XORed
    Rc4Crypt(state, out, sizeof out);
    const uint8_t expected16[] = {0x9a, 0xc7, 0xcc, 0x9a, 0x60, 0x9d, 0x1e, 0xf7,
                                  0xb2, 0x93, 0x28, 0x99, 0xcd, 0xe4, 0x1b, 0x97};
    EXPECT_EQ(0, std::memcmp(out, expected16, sizeof out));

    std::vector<uint8_t> shortKey = Bytes("Key");
    Rc4SetupKey(state, shortKey.data(), shortKey.size());
    uint8_t out3[10];
    Rc4Crypt(state, out3, sizeof out3);
    const uint8_t expected3[] = {0xeb, 0x9f, 0x77, 0x81, 0xb7, 0x34, 0xca, 0x72, 0xa7, 0x19};
    EXPECT_EQ(0, std::memcmp(out3, expected3, sizeof out3));
}

TEST(RecordScramble, TableIndexSequence) {
    // With T[x] = x the scrambled zero record shows the table index of each byte.
    uint8_t table[256];
    std::iota(table, table + 256, uint8_t{0});
    struct Case {
        uint32_t n;
        uint8_t indices[16];
    };
    const Case cases[] = {
        {0, {4, 4, 5, 7, 10, 14, 19, 25, 32, 40, 49, 59, 70, 82, 95, 109}},
        {1, {8, 8, 9, 11, 14, 18, 23, 29, 36, 44, 53, 63, 74, 86, 99, 113}},
        {63, {0, 0, 1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 66, 78, 91, 105}},  // 4 x 64 wraps to 0
        {100, {148, 148, 149, 151, 154, 158, 163, 169, 176, 184, 193, 203, 214, 226, 239, 253}},
    };
    for (const Case& c : cases) {
        uint8_t bytes[16] = {};
        ScrambleRecordBytes(table, bytes, c.n);
        EXPECT_EQ(0, std::memcmp(bytes, c.indices, 16)) << "record " << c.n;
    }
}

TEST(DbHeader, KnownHeaderDecodesAndEncodesBack) {
    DB_HEADER header;
    DecodeDbHeader(kKnownPointDb, header);
    EXPECT_EQ(0, std::memcmp(header.bySignature, kDbSignature, kDbSignatureSize));
    EXPECT_EQ(header.dwMask, kKnownMask);
    EXPECT_EQ(0, std::memcmp(header.byVersion, "0042", 4));
    EXPECT_EQ(header.wVersionEnd, 0);
    EXPECT_EQ(header.dwCount, 3u);
    EXPECT_EQ(header.wExtra16, 0);
    EXPECT_EQ(header.dwExtra32, 0u);
    EXPECT_EQ(header.wCrc, 0xE940);

    uint8_t stored[kDbHeaderSize];
    EncodeDbHeader(header, stored);
    EXPECT_EQ(0, std::memcmp(stored, kKnownPointDb, kDbHeaderSize));
}

TEST(PointDbWriter, WritesTheKnownFile) {
    PointDbOptions options;
    options.mask = kKnownMask;
    options.version = "0042";
    // Given out of order: the writer sorts by latitude and keeps equal latitudes in order.
    std::vector<DB_RECORD> records = {kKnownRecords[1], kKnownRecords[0], kKnownRecords[2]};
    std::vector<uint8_t> file = BuildPointDb(options, records);
    ASSERT_EQ(file.size(), sizeof kKnownPointDb);
    EXPECT_EQ(0, std::memcmp(file.data(), kKnownPointDb, file.size()));
}

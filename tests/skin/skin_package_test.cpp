// The package format's arithmetic against fixed known answers, and the writer against a
// package written out byte by byte, so that the writer and the reader cannot agree on a
// wrong format.
#include <gtest/gtest.h>

#include <vector>

#include "core/byte_order.h"
#include "skin/skin_package.h"
#include "tools/mkskin/skin_package_writer.h"

namespace {

TEST(SkinPackageFormat, NameSumsAndIndexKeys) {
    struct Row {
        const char16_t* name;
        uint16_t alternating, sum;
        uint32_t key, hash, bucket;
    };
    const Row rows[] = {
        {u"abc", 65438, 294, 19238772, 1202423, 23},
        {u"", 0, 0, 0, 0, 0},
        {u"aa", 0, 194, 0, 0, 0},
        {u"对话框_底图", 49254, 1550, 76343700, 4771481, 81},
        {u"启动_背景", 6263, 36465, 228380295, 14273768, 68},
    };
    for (const Row& r : rows) {
        const SkinNameSums sums = GetSkinNameSums(r.name);
        EXPECT_EQ(sums.alternating, r.alternating) << platform::Utf16ToUtf8(r.name);
        EXPECT_EQ(sums.sum, r.sum);
        EXPECT_EQ(GetSkinIndexKey(r.name), r.key);
        EXPECT_EQ(GetSkinItemHash(r.key), r.hash);
        EXPECT_EQ(GetSkinBucket(r.key), r.bucket);
    }
    // Different names, one index key: what a lookup must tell apart by the name.
    EXPECT_EQ(GetSkinIndexKey(u"aab"), GetSkinIndexKey(u"baa"));
}

TEST(SkinPackageFormat, WriterMatchesAHandWrittenPackage) {
    // "abc" = "x": key 294 (0x0126); every stored unit is the plain unit XOR the key, and the
    // rest of each 64-unit field decodes to 0.
    std::vector<uint8_t> expected = {1, 0, 0, 0, 0x26, 0x01};
    auto field = [&](std::initializer_list<uint16_t> stored) {
        for (uint16_t u : stored) AppendLe16(expected, u);
        for (size_t i = stored.size(); i < 64; ++i) AppendLe16(expected, 0x0126);
    };
    field({0x0147, 0x0144, 0x0145});
    field({0x015E});
    ASSERT_EQ(expected.size(), 4 + kSkinRecordSize);

    SkinPackageWriter writer;
    ASSERT_TRUE(writer.AddText(u"abc", u"x"));
    EXPECT_EQ(writer.Build(), expected);
    EXPECT_EQ(DescrambleSkinString(expected.data() + 4 + kSkinNameOffset, 0x0126), u"abc");
    EXPECT_EQ(DescrambleSkinString(expected.data() + 4 + kSkinValueOffset, 0x0126), u"x");
}

TEST(SkinPackageFormat, StringsStopAtZeroOrAfter32Units) {
    std::vector<uint8_t> stored;
    for (int i = 0; i < 64; ++i) AppendLe16(stored, static_cast<uint16_t>(u'a' ^ 7));  // 64 'a', no end
    EXPECT_EQ(DescrambleSkinString(stored.data(), 7), platform::String(32, u'a'));
    stored[2 * 3] = 7;  // unit 3 decodes to 0
    stored[2 * 3 + 1] = 0;
    EXPECT_EQ(DescrambleSkinString(stored.data(), 7), u"aaa");
}

TEST(SkinPackageFormat, BlobMaskIsItsOwnInverseAndSparesSmallBlobs) {
    std::vector<uint8_t> plain(200);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> blob = plain;
    ApplySkinBlobMask(blob.data(), blob.size());
    EXPECT_EQ(blob[0], plain[0] ^ plain[136]);       // mask = the last 64 bytes
    EXPECT_EQ(blob[70], plain[70] ^ plain[136 + 6]);  // mask index i mod 64
    EXPECT_TRUE(std::equal(blob.begin() + 136, blob.end(), plain.begin() + 136));
    ApplySkinBlobMask(blob.data(), blob.size());
    EXPECT_EQ(blob, plain);

    std::vector<uint8_t> small(plain.begin(), plain.begin() + 64);
    ApplySkinBlobMask(small.data(), small.size());
    EXPECT_TRUE(std::equal(small.begin(), small.end(), plain.begin()));
}

TEST(SkinPackageFormat, ValueScanning) {
    struct Row {
        const char16_t* value;
        const char* pattern;
        int count;
        std::vector<int> fields;
    };
    const Row rows[] = {
        {u"{5,-6}", "{%d,%d}", 2, {5, -6}},
        {u"{ 5, +6}junk", "{%d,%d}", 2, {5, 6}},  // blanks before a number, a sign
        {u"{5}", "{%d,%d}", 1, {5}},
        {u"{5 ,6}", "{%d,%d}", 1, {5}},  // a blank where ',' is due
        {u"", "{%d,%d}", 0, {}},
        {u"3|100", "%d|%d|%d", 2, {3, 100}},
        {u"3|2147483647|-2147483648", "%d|%d|%d", 3, {3, 2147483647, -2147483648}},
        {u"3|2147483648|1", "%d|%d|%d", 1, {3}},  // outside the int range: no field
        {u"3|99999999999999999999|1", "%d|%d|%d", 1, {3}},
        {u"{-}", "{%d}", 0, {}},
    };
    for (const Row& r : rows) {
        int f[4] = {};
        ASSERT_EQ(ScanSkinValue(r.value, r.pattern, f, 4), r.count) << platform::Utf16ToUtf8(r.value);
        EXPECT_EQ(std::vector<int>(f, f + r.count), r.fields) << platform::Utf16ToUtf8(r.value);
    }
}

}  // namespace

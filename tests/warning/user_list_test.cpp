// The driver's point lists on disk: the record masking, save and load, and the files a
// load refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/table_message.h"
#include "platform/base/fs.h"
#include "support/recording_prompts.h"
#include "support/scripted_messages.h"
#include "support/temp_device.h"
#include "warning/point_database.h"
#include "warning/user_point.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a point whose category, type and limit are the same in every test. The value starts
// zeroed and the copy stops one short of kCaptureTimeChars, so the time stays zero-terminated even
// when a longer string is passed in.
USER_POINT MakePoint(int32_t lon, int32_t lat, uint16_t heading, const char16_t* time = u"") {
    USER_POINT p = {};
    p.nLongitude = lon;
    p.nLatitude = lat;
    p.wHeading = heading;
    p.wCategory = 1;
    p.wType = 16;
    p.wLimit = 60;
    for (size_t i = 0; time[i] && i + 1 < kCaptureTimeChars; ++i) p.szCaptureTime[i] = time[i];
    return p;
}

// Appends v lowest byte first, the byte order of the list file's header words.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The key 0xA1B2C3D4 is applied as its little-endian bytes D4 C3 B2 A1.
TEST(UserPoint, MaskingKnownAnswer) {
    const USER_POINT point = MakePoint(0x01020304, -2, 90, u"2024");
    std::minstd_rand random(7);
    uint8_t bytes[kUserPointSize];
    MaskUserPoint(point, 0xA1B2C3D4, random, bytes);

    // The 32-bit fields take all four key bytes: longitude 04 03 02 01 becomes D0 C0 B0 A0. The
    // 16-bit fields take only D4 C3: heading 90 (5A 00) becomes 8E C3.
    const uint8_t fields[16] = {0xD0, 0xC0, 0xB0, 0xA0, 0x2A, 0x3C, 0x4D, 0x5E,
                                0x8E, 0xC3, 0xD5, 0xC3, 0xC4, 0xC3, 0xE8, 0xC3};
    EXPECT_EQ(Bytes(bytes, bytes + 16), Bytes(fields, fields + 16));
    // Even bytes of the time: each character's low byte XOR 0xD4 ('2' 0x32, '0' 0x30, then zeros).
    EXPECT_EQ(bytes[16], 0xE6);
    EXPECT_EQ(bytes[18], 0xE4);
    EXPECT_EQ(bytes[24], 0xD4);
    EXPECT_EQ(bytes[78], 0xD4);
    // The odd bytes of the time are filler drawn from the generator, so only their range is
    // checked.
    for (size_t i = 17; i < kUserPointSize; i += 2) EXPECT_LT(bytes[i], 127) << i;

    USER_POINT back;
    UnmaskUserPoint(bytes, 0xA1B2C3D4, back);
    EXPECT_EQ(back, point);
}

// Masking stores one byte per time character, so 年 (U+5E74) comes back as 0x74 and 月 (U+6708) as
// 0x08. IsSamePoint must still match the two points although their times now differ.
TEST(UserPoint, UnmaskingKeepsTheLowByteOfEachTimeCharacter) {
    const USER_POINT point = MakePoint(1, 2, 3, u"24年5月");
    std::minstd_rand random(1);
    uint8_t bytes[kUserPointSize];
    MaskUserPoint(point, 0x12345678, random, bytes);
    USER_POINT back;
    UnmaskUserPoint(bytes, 0x12345678, back);
    EXPECT_EQ(back.szCaptureTime[0], u'2');
    EXPECT_EQ(back.szCaptureTime[2], char16_t(u'年' & 0xFF));
    EXPECT_EQ(back.szCaptureTime[4], char16_t(u'月' & 0xFF));
    EXPECT_TRUE(IsSamePoint(back, point));
}

// Members are initialized in declaration order: the device folder and everything passed to m_db's
// constructor must stay declared above it, and m_tracker, a reference obtained from m_db, below
// it.
class UserListTest : public ::testing::Test {
protected:
    UserListTest() : m_db(m_gpsInfo, m_prompts, m_clock, m_version), m_tracker(m_db.GetTracker()) {}

    std::string ListFile(const std::string& name) const { return "vkr/USER/" + name; }
    // Puts raw bytes in place without going through SaveList, so a test can create files that
    // SaveList would not write.
    void WriteList(const std::string& name, const Bytes& bytes) {
        m_device.WriteFile(ListFile(name), std::string(bytes.begin(), bytes.end()));
    }

    TempDevice m_device;
    GPS_INFO m_gpsInfo = {};
    RecordingPrompts m_prompts;
    platform::FakeClock m_clock{12345};
    platform::String m_version;
    CPointDatabase m_db;
    CPointTracker& m_tracker;
};

// The layout is a 12-byte header (file size, key, count XOR key) followed by 80 bytes per point,
// so three points give 252 bytes. The times are plain ASCII because only low bytes survive the
// masking.
TEST_F(UserListTest, SavedListLoadsBackWithTheFileLayout) {
    const std::vector<USER_POINT> points = {MakePoint(11000000, 3000000, 0, u"2024-05-06 07:08:09"),
                                            MakePoint(-7312345, -3312345, 359, u"x"), MakePoint(5, 6, 180)};
    ASSERT_EQ(m_tracker.SaveList(points, u"list.dat"), 1);

    const std::string file = m_device.ReadFile(ListFile("list.dat"));
    ASSERT_EQ(file.size(), 12 + 80 * points.size());
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the bytes
        // already gathered.
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(file[at + i]);
        return v;
    };
    EXPECT_EQ(u32(0), file.size());
    // XORing the two words cancels the key, so the check holds whatever key SaveList picked.
    EXPECT_EQ(u32(8) ^ u32(4), points.size());
    // Only the list file is left in the folder: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_device.Program() + "/USER"),
                            std::filesystem::directory_iterator()),
              1);

    std::vector<USER_POINT> loaded;
    ASSERT_EQ(m_tracker.LoadList(loaded, u"list.dat"), 1);
    EXPECT_EQ(loaded, points);
}

TEST_F(UserListTest, EmptyListRoundTrips) {
    ASSERT_EQ(m_tracker.SaveList({}, u"empty.dat"), 1);
    EXPECT_EQ(m_device.ReadFile(ListFile("empty.dat")).size(), 12u);
    // Starts with a point in it, so an empty result shows that LoadList cleared the vector.
    std::vector<USER_POINT> loaded = {MakePoint(1, 1, 1)};
    EXPECT_EQ(m_tracker.LoadList(loaded, u"empty.dat"), 1);
    EXPECT_TRUE(loaded.empty());
}

TEST_F(UserListTest, DamagedFilesLoadEmptyAndStayOnDisk) {
    ASSERT_EQ(m_tracker.SaveList({MakePoint(1, 2, 3), MakePoint(4, 5, 6), MakePoint(7, 8, 9)}, u"good.dat"), 1);
    const std::string good = m_device.ReadFile(ListFile("good.dat"));
    const Bytes records(good.begin() + 12, good.end());
    const uint32_t key = 0x5A5A1234;
    // Builds a header from the given size and count, then copies that many bytes of the good
    // file's records. A consistent file of three points would be file(252, 3, 240).
    auto file = [&](uint32_t size, uint32_t count, size_t recordBytes) {
        Bytes b;
        Put32(b, size);
        Put32(b, key);
        Put32(b, count ^ key);
        b.insert(b.end(), records.begin(), records.begin() + static_cast<long>(recordBytes));
        return b;
    };
    // Each case breaks one relation between size field, count and actual length. In the wrapping
    // case the extra 2^28 points add 80 * 2^28 = 5 * 2^32 bytes, which is 0 in 32-bit arithmetic,
    // so a 32-bit size check would still get 252.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"size field one more", file(253, 3, 240)},
        {"size field one less", file(251, 3, 240)},
        {"count disagrees with the size", file(252, 2, 240)},
        {"count that wraps around in 32 bits", file(252, 3 + (1u << 28), 240)},
        {"records cut off", file(252, 3, 200)},
        {"header cut off", Bytes(good.begin(), good.begin() + 8)},
        {"empty file", Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteList("bad.dat", c.bytes);
        std::vector<USER_POINT> loaded = {MakePoint(1, 1, 1)};
        EXPECT_EQ(m_tracker.LoadList(loaded, u"bad.dat"), 0);
        EXPECT_TRUE(loaded.empty());
        // A refused file must be left byte for byte as it was, neither deleted nor rewritten.
        const std::string after = m_device.ReadFile(ListFile("bad.dat"));
        EXPECT_EQ(Bytes(after.begin(), after.end()), c.bytes);
    }
    // A missing file gives the same result as a damaged one: 0 and a cleared vector.
    std::vector<USER_POINT> loaded = {MakePoint(1, 1, 1)};
    EXPECT_EQ(m_tracker.LoadList(loaded, u"missing.dat"), 0);
    EXPECT_TRUE(loaded.empty());
}

TEST_F(UserListTest, FailedSaveSaysSoAndKeepsTheEdit) {
    ScriptedMessages messages;
    // A plain file where the USER folder belongs makes the save inside AddPoint fail.
    m_device.WriteFile("vkr/USER", "not a folder");
    EXPECT_EQ(m_tracker.AddPoint(MakePoint(1, 2, 3), 1), 0);
    EXPECT_EQ(messages.Take(), (std::vector<ShownMessage>{{platform::String(GetTableMessageText(9)), 0}}));
    // The point stays in the list in memory although AddPoint returned 0, so that result means
    // "not saved", not "not added".
    EXPECT_EQ(m_tracker.GetOwnList(), (std::vector<USER_POINT>{MakePoint(1, 2, 3)}));
    EXPECT_EQ(m_device.ReadFile("vkr/USER"), "not a folder");
}

}  // namespace

/*
 * Checks the point database against real files in a temporary program folder: opening and refusing
 * them, reading records, searching by latitude, choosing the key and updating from the card. Test
 * files come from the database writer; some are then edited byte by byte and given a fresh CRC, so
 * that one chosen check fails and not an earlier one. Tables of cases mostly use a new database
 * object per case, because an object that is open refuses another open. Opening also changes
 * things outside the object, namely the version text and the driver's own points, so these are
 * checked along with the records.
 */
#include "warning/point_database.h"

#include <gtest/gtest.h>

#include "core/app_registry.h"
#include "platform/base/registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "known_point_db.h"
#include "platform/base/fs.h"
#include "support/recording_prompts.h"
#include "support/temp_device.h"
#include "warning/point_db_config.h"
#include "warning/point_db_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

DB_RECORD Point(int32_t lat, uint8_t type = 16) { return DB_RECORD{1, 45, type, 0, lat, 11640000, -20, 10}; }

// Gives the order in which the writer stores records: by latitude, with equal latitudes left in
// the order given. An unstable sort could swap such records and fail a comparison for no reason.
std::vector<DB_RECORD> Sorted(std::vector<DB_RECORD> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const DB_RECORD& a, const DB_RECORD& b) { return a.nLatitude < b.nLatitude; });
    return records;
}

// The mask is fixed, so equal input gives equal files. The key stays at the options' default,
// which a database without a key setting can read back.
Bytes Build(const std::vector<DB_RECORD>& records, bool plain = false, const std::string& version = "0042") {
    PointDbOptions options;
    options.mask = 0xC0FFEE11;
    options.version = version;
    options.plain = plain;
    return BuildPointDb(options, records);
}

// Rewrites the CRC field so that the file is consistent again after an edit.
void Reseal(Bytes& file) {
    // The CRC is taken with its own two bytes at zero, so they have to be cleared first. It is
    // stored low byte first: 0xE940 becomes 40 E9.
    file[kDbCrcOffset] = file[kDbCrcOffset + 1] = 0;
    uint16_t crc = Crc16(file.data(), file.size());
    file[kDbCrcOffset] = static_cast<uint8_t>(crc);
    file[kDbCrcOffset + 1] = static_cast<uint8_t>(crc >> 8);
}

// Changes decoded header fields and stores the header again.
void EditHeader(Bytes& file, const std::function<void(DB_HEADER&)>& edit) {
    // The header is stored encoded, so a field is decoded, changed and encoded again. The old CRC
    // goes back with it; callers run Reseal afterwards so that the check under test is reached and
    // not the CRC check.
    DB_HEADER header;
    DecodeDbHeader(file.data(), header);
    edit(header);
    EncodeDbHeader(header, file.data());
}

// The database works on the fixture's GPS state, prompts, clock and version text, and appends to
// that text on opening. So m_db is declared last: it is built after them and destroyed before
// them.
class PointDatabaseTest : public ::testing::Test {
protected:
    PointDatabaseTest() : m_db(m_gpsInfo, m_prompts, m_clock, m_version) {}

    // Sets or (null) removes the key-part setting.
    static void SetKeySetting(const char* value) {
        platform::RegistryKey key;
        ASSERT_TRUE(key.Create(platform::RegistryHive::CurrentUser, kAppRegistryKey));
        if (value)
            key.SetString(kDbKeySetting, platform::FromAscii(value));
        else
            key.DeleteValue(kDbKeySetting);
    }

    // Writes a file into the program folder and returns its device path.
    platform::String Put(const std::string& name, const Bytes& bytes) {
        m_device.WriteFile("vkr/" + name, AsString(bytes));
        return platform::fs::ProgramFolder() + platform::FromAscii(name);
    }

    std::vector<DB_RECORD> ReadAll() {
        int count = 0;
        // An empty database asks for 0..-1 and gets no array. That and a failed read both come
        // back as an empty vector.
        auto records = m_db.ReadRecordRange(0, static_cast<int>(m_db.GetRecordCount()) - 1, count);
        if (!records) return {};
        return std::vector<DB_RECORD>(records.get(), records.get() + count);
    }

    TempDevice m_device;
    GPS_INFO m_gpsInfo = {};
    RecordingPrompts m_prompts;
    platform::FakeClock m_clock;
    platform::String m_version = u"P59.";
    CPointDatabase m_db;
};

TEST_F(PointDatabaseTest, OpensTheKnownFile) {
    ASSERT_EQ(m_db.Open(Put("points.dat", Bytes(std::begin(kKnownPointDb), std::end(kKnownPointDb)))), 1);
    EXPECT_EQ(m_db.GetRecordCount(), 3u);
    EXPECT_EQ(m_db.GetDataVersion(), u"0042");
    EXPECT_EQ(m_version, u"P59.0042");
    EXPECT_EQ(m_db.GetHeader().dwMask, kKnownMask);
    EXPECT_EQ(ReadAll(), std::vector<DB_RECORD>(std::begin(kKnownRecords), std::end(kKnownRecords)));
    EXPECT_TRUE(m_prompts.Take().empty());
}

TEST_F(PointDatabaseTest, RoundTripsScrambledAndPlainFiles) {
    const std::vector<DB_RECORD> points = MakeRandomPoints(300, 42, 2250000, 11400000);
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "scrambled");
        GPS_INFO info = {};
        platform::String version;
        CPointDatabase db(info, m_prompts, m_clock, version);
        // The flag has to match the file, and opening does not notice when it does not (see the
        // next test), so it is set first.
        db.SetScrambled(plain ? 0 : 1);
        ASSERT_EQ(db.Open(Put(plain ? "plain.dat" : "scrambled.dat", Build(points, plain))), 1);
        ASSERT_EQ(db.GetRecordCount(), points.size());
        int count = 0;
        // The range reaches past both ends: -4..303 is cut to 0..299, the 300 records there are.
        auto all = db.ReadRecordRange(-4, static_cast<int>(points.size()) + 3, count);
        ASSERT_TRUE(all);
        EXPECT_EQ(std::vector<DB_RECORD>(all.get(), all.get() + count), Sorted(points));
        DB_RECORD last;
        ASSERT_EQ(db.ReadRecord(count - 1, last), 1);
        EXPECT_EQ(last, Sorted(points).back());
    }
}

TEST_F(PointDatabaseTest, PlainFileReadAsScrambledGivesOtherRecords) {
    const std::vector<DB_RECORD> points = {Point(100), Point(200)};
    // The CRC covers the stored bytes, so the open succeeds. The mismatch shows only in the
    // records, which get unscrambled although they were stored plain.
    ASSERT_EQ(m_db.Open(Put("points.dat", Build(points, /*plain=*/true))), 1);  // flag still 1
    EXPECT_NE(ReadAll(), points);
}

TEST_F(PointDatabaseTest, HeaderOnlyFileOpensEmpty) {
    ASSERT_EQ(m_db.Open(Put("points.dat", Build({}))), 1);
    EXPECT_EQ(m_db.GetRecordCount(), 0u);
    EXPECT_EQ(m_db.FindRecordByLatitude(3990000), -1);
    // Starts at 7 to show that the call itself sets count to 0 when it returns no array.
    int count = 7;
    EXPECT_FALSE(m_db.ReadRecordRange(-4, 3, count));
    EXPECT_EQ(count, 0);
    DB_RECORD r;
    EXPECT_EQ(m_db.ReadRecord(0, r), 0);
}

TEST_F(PointDatabaseTest, DamagedFilesFailToOpen) {
    const Bytes good = Build({Point(100), Point(200), Point(300)});
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        PointDbCheck result;
    };
    const Case cases[] = {
        {"flipped record byte", [](Bytes& f) { f[kDbHeaderSize + 20] ^= 0x01; }, PointDbCheck::BadCrc},
        {"flipped version byte", [](Bytes& f) { f[19] ^= 0x40; }, PointDbCheck::BadCrc},
        {"CRC computed over the stored CRC field",
         [](Bytes& f) {
             // Leaves the old CRC in place while computing, where the reader counts those two
             // bytes as zero.
             uint16_t crc = Crc16(f.data(), f.size());
             f[kDbCrcOffset] = static_cast<uint8_t>(crc);
             f[kDbCrcOffset + 1] = static_cast<uint8_t>(crc >> 8);
         },
         PointDbCheck::BadCrc},
        {"wrong signature",
         [](Bytes& f) {
             EditHeader(f, [](DB_HEADER& h) { h.bySignature[9] ^= 0x20; });
             Reseal(f);
         },
         PointDbCheck::BadSignature},
        {"short header", [](Bytes& f) { f.resize(kDbHeaderSize - 1); }, PointDbCheck::ShortHeader},
        {"empty file", [](Bytes& f) { f.clear(); }, PointDbCheck::ShortHeader},
        {"count one more than the records",
         [](Bytes& f) {
             // Four records claimed, three stored. Resealing keeps the CRC right, so it is the
             // count check that has to refuse the file.
             EditHeader(f, [](DB_HEADER& h) { h.dwCount += 1; });
             Reseal(f);
         },
         PointDbCheck::CountTooLarge},
        {"last record cut short",
         [](Bytes& f) {
             f.pop_back();
             Reseal(f);
         },
         PointDbCheck::CountTooLarge},
        {"count beyond signed indices",
         [](Bytes& f) {
             // Record indices are signed ints, and 0x80000000 would turn negative as one.
             EditHeader(f, [](DB_HEADER& h) { h.dwCount = 0x80000000u; });
             Reseal(f);
         },
         PointDbCheck::CountTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = good;
        c.damage(file);
        // Each case needs a fresh object and version text: the loop body ends with a successful
        // open, after which the same object would answer AlreadyOpen.
        GPS_INFO info = {};
        platform::String version = u"P59.";
        CPointDatabase db(info, m_prompts, m_clock, version);
        EXPECT_EQ(db.Open(Put("damaged.dat", file)), 0);
        EXPECT_EQ(db.GetOpenResult(), c.result);
        EXPECT_EQ(db.GetRecordCount(), 0u);
        EXPECT_EQ(db.FindRecordByLatitude(200), -1);
        EXPECT_EQ(version, u"P59.");
        // A failed open leaves the object free for another attempt.
        EXPECT_EQ(db.Open(Put("good.dat", good)), 1);
    }

    EXPECT_EQ(m_db.Open(platform::fs::ProgramFolder() + u"missing.dat"), 0);
    EXPECT_EQ(m_db.GetOpenResult(), PointDbCheck::CannotOpen);
}

// The driver's own points do not hang on the database: they are loaded when it opens, and
// when it is missing, cut short or overwritten too; an open refused because one succeeded
// before keeps them as they are. Without a database and without lists nothing is loaded.
TEST_F(PointDatabaseTest, TheDriversPointsAreLoadedWhetherOrNotTheDatabaseCanBeRead) {
    const Bytes good = Build({Point(100), Point(200), Point(300)});
    Bytes half(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes overwritten(good.size(), 0x5A);
    struct Case {
        const char* what;
        const Bytes* file;  // null: no file
        int opened;
    };
    const Case cases[] = {{"readable", &good, 1}, {"missing", nullptr, 0}, {"cut in half", &half, 0},
                          {"overwritten", &overwritten, 0}};
    USER_POINT own{};
    own.nLongitude = 11640000;
    own.nLatitude = 3000000;
    own.wHeading = 90;
    own.wCategory = 1;
    own.wType = 16;
    own.wLimit = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the list left by the previous case, so the first open below finds neither a
        // database nor a list.
        std::filesystem::remove(m_device.ProgramFile("USER/own_points.dat"));
        GPS_INFO info = {};
        platform::String version;
        {
            CPointDatabase none(info, m_prompts, m_clock, version);
            EXPECT_EQ(none.Open(platform::fs::ProgramFolder() + u"nothing.dat"), 0);
            EXPECT_TRUE(none.GetTracker().GetOwnList().empty());
            ASSERT_EQ(none.GetTracker().SaveList({own}, u"own_points.dat"), 1);
        }
        const platform::String path = c.file ? Put("points.dat", *c.file) : platform::fs::ProgramFolder() + u"gone.dat";
        CPointDatabase db(info, m_prompts, m_clock, version);
        EXPECT_EQ(db.Open(path), c.opened);
        EXPECT_EQ(db.IsOpen(), c.opened == 1);
        EXPECT_EQ(db.GetTracker().GetOwnList(), std::vector<USER_POINT>{own});
        EXPECT_EQ(db.GetRecordCount(), c.opened ? 3u : 0u);
        if (!c.opened) continue;
        // Empties the list file behind the open database. If the refused open read it again, the
        // point would vanish; that it stays shows the list in memory was left alone.
        ASSERT_EQ(db.GetTracker().SaveList({}, u"own_points.dat"), 1);
        EXPECT_EQ(db.Open(path), 0);
        EXPECT_TRUE(db.IsOpen());
        EXPECT_EQ(db.GetTracker().GetOwnList(), std::vector<USER_POINT>{own});
    }
}

TEST_F(PointDatabaseTest, TrailingBytesAreTolerated) {
    Bytes file = Build({Point(100), Point(200)});
    file.insert(file.end(), {1, 2, 3, 4, 5});
    // The CRC covers the whole file, the five extra bytes included. The count in the header still
    // decides how many records there are.
    Reseal(file);
    ASSERT_EQ(m_db.Open(Put("points.dat", file)), 1);
    EXPECT_EQ(m_db.GetRecordCount(), 2u);
}

TEST_F(PointDatabaseTest, SecondOpenFailsAndKeepsTheFirst) {
    ASSERT_EQ(m_db.Open(Put("a.dat", Build({Point(100), Point(200)}))), 1);
    EXPECT_EQ(m_db.Open(Put("b.dat", Build({Point(300)}, false, "0099"))), 0);
    EXPECT_EQ(m_db.GetOpenResult(), PointDbCheck::AlreadyOpen);
    EXPECT_EQ(m_db.GetRecordCount(), 2u);
    EXPECT_EQ(m_version, u"P59.0042");
    DB_RECORD r;
    ASSERT_EQ(m_db.ReadRecord(1, r), 1);
    EXPECT_EQ(r.nLatitude, 200);
}

TEST_F(PointDatabaseTest, EmptyVersionIsNotAppended) {
    ASSERT_EQ(m_db.Open(Put("points.dat", Build({Point(100)}, false, ""))), 1);
    EXPECT_EQ(m_db.GetDataVersion(), u"");
    EXPECT_EQ(m_version, u"P59.");
}

TEST_F(PointDatabaseTest, RecordAndRangeBounds) {
    std::vector<DB_RECORD> points;
    for (int i = 0; i < 8; ++i) points.push_back(Point(100 * (i + 1)));
    ASSERT_EQ(m_db.Open(Put("points.dat", Build(points))), 1);

    DB_RECORD r;
    EXPECT_EQ(m_db.ReadRecord(-1, r), 0);
    EXPECT_EQ(m_db.ReadRecord(8, r), 0);
    ASSERT_EQ(m_db.ReadRecord(0, r), 1);
    EXPECT_EQ(r, points[0]);
    ASSERT_EQ(m_db.ReadRecord(7, r), 1);
    EXPECT_EQ(r, points[7]);

    struct Case {
        int first, last;
        int expectFirst, expectCount;  // count 0: no array
    };
    // Ranges are cut to 0..7: {6, 100} gives records 6 and 7, and {-10, 0} gives record 0 alone. A
    // reversed range, or one wholly outside, gives no array and a count of 0.
    const Case cases[] = {
        {-4, 11, 0, 8}, {2, 4, 2, 3}, {5, 5, 5, 1}, {6, 100, 6, 2}, {-10, 0, 0, 1},
        {4, 3, 0, 0},   {8, 12, 0, 0}, {-10, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        int count = -1;
        auto records = m_db.ReadRecordRange(c.first, c.last, count);
        ASSERT_EQ(records != nullptr, c.expectCount > 0);
        ASSERT_EQ(count, c.expectCount);
        for (int i = 0; i < count; ++i) EXPECT_EQ(records[i], points[c.expectFirst + i]);
    }
}

// The file stays mapped while open; one cut short in place (a copy over it, say) must not
// fault: the records still there read as before, the missing ones fail to read.
TEST_F(PointDatabaseTest, FileCutShortWhileOpenReadsWhatRemains) {
    std::vector<DB_RECORD> points;
    for (int i = 0; i < 100; ++i) points.push_back(Point(100 * (i + 1)));
    const platform::String path = Put("points.dat", Build(points));
    ASSERT_EQ(m_db.Open(path), 1);
    // Leaves the header and records 0 to 9 of the 100, while the database still goes by the count
    // it read when opening.
    std::filesystem::resize_file(platform::fs::ToHost(path), kDbHeaderSize + 10 * kDbRecordSize);

    DB_RECORD r;
    ASSERT_EQ(m_db.ReadRecord(9, r), 1);
    EXPECT_EQ(r, points[9]);
    EXPECT_EQ(m_db.ReadRecord(10, r), 0);
    EXPECT_EQ(m_db.ReadRecord(99, r), 0);
    int count = -1;
    // A range is all or nothing: ten records remain, yet 0..99 gives none of them.
    EXPECT_FALSE(m_db.ReadRecordRange(0, 99, count));
    EXPECT_EQ(count, 0);
    // Latitude 5000 belonged to record 49, which is gone now. The call has to return without a
    // fault; its result is not checked.
    m_db.FindRecordByLatitude(5000);
    m_db.OnGpsFix(5000, 11640000, 90, 60);
    EXPECT_EQ(m_gpsInfo.wWarnActive, 0);
}

TEST_F(PointDatabaseTest, LatitudeSearchAtTheEdges) {
    struct Case {
        std::vector<int32_t> lats;
        int32_t key;
        int expect;
    };
    const std::vector<int32_t> ten = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    const std::vector<int32_t> same = {500, 500, 500, 500, 500, 500};
    // The expected index is that of the last record at or below the key, held within 0..n-2; a
    // single record gives 0 and an empty file -1. With ten records, 550 gives 4 (latitude 500),
    // while 1000 gives 8 and not 9.
    const Case cases[] = {
        {{}, 0, -1},
        {{100}, 5000, 0},
        {{100, 200}, -5000, 0},
        {{100, 200}, 5000, 0},
        {ten, 50, 0},     // below the first record
        {ten, 100, 0},    // on the first record
        {ten, 550, 4},
        {ten, 600, 5},
        {ten, 1000, 8},   // on the last: one before it, the caller widens the range
        {ten, 99999, 8},  // beyond the last
        {same, 499, 0},
        {same, 500, 4},   // equal latitudes: the search runs to the end of the run
        {same, 501, 4},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lats.size() << " records, key " << c.key);
        std::vector<DB_RECORD> points;
        for (int32_t lat : c.lats) points.push_back(Point(lat));
        GPS_INFO info = {};
        platform::String version;
        CPointDatabase db(info, m_prompts, m_clock, version);
        ASSERT_EQ(db.Open(Put("search" + std::to_string(file++) + ".dat", Build(points))), 1);
        EXPECT_EQ(db.FindRecordByLatitude(c.key), c.expect);
    }
}

TEST_F(PointDatabaseTest, SearchWindowHoldsEveryNearbyRecord) {
    std::mt19937 rng(7);
    for (int n : {3, 10, 1000}) {
        // Distinct latitudes spread over about 20 km.
        std::vector<int32_t> lats;
        // Duplicates are removed on each pass, so the loop ends with n distinct latitudes. They
        // are sorted as in the file, which makes lats[i] the latitude of record i.
        while (static_cast<int>(lats.size()) < n) {
            lats.push_back(3980000 + static_cast<int32_t>(rng() % 20000));
            std::sort(lats.begin(), lats.end());
            lats.erase(std::unique(lats.begin(), lats.end()), lats.end());
        }
        std::vector<DB_RECORD> points;
        for (int32_t lat : lats) points.push_back(Point(lat));
        GPS_INFO info = {};
        platform::String version;
        CPointDatabase db(info, m_prompts, m_clock, version);
        ASSERT_EQ(db.Open(Put("window" + std::to_string(n) + ".dat", Build(points))), 1);
        for (int k = 0; k < 200; ++k) {
            // Keys run from 3979000 to 4000999, up to about 1000 past either end of the points, so
            // windows hanging over the edge are tried too.
            const int32_t key = 3979000 + static_cast<int32_t>(rng() % 22000);
            // The search stops at n-2, so the upper bound needs widening to take in the last
            // record. The lower bound may fall below 0, which is harmless because ReadRecordRange
            // cuts it off.
            const int lo = db.FindRecordByLatitude(key - 700) - 4;
            const int hi = db.FindRecordByLatitude(key + 700) + 4;
            for (int i = 0; i < n; ++i) {
                if (std::abs(lats[i] - key) <= 700) {
                    ASSERT_TRUE(i >= lo && i <= hi) << "n " << n << " key " << key << " record " << i;
                }
            }
        }
    }
}

// Twenty-six hex digits in either case give 13 bytes. The bad strings are empty, one digit short,
// one digit too long, or of the right length with a g or a space in them. A failed parse leaves
// the key as it was.
TEST(DbKeyPart, ParsesHexDigitsOnly) {
    DbKeyPart key;
    EXPECT_TRUE(ParseDbKeyPart("000102030405060708090a0B0c", key));
    EXPECT_EQ(key[0], 0x00);
    EXPECT_EQ(key[11], 0x0B);
    EXPECT_EQ(key[12], 0x0C);
    const DbKeyPart before = key;
    for (const char* bad : {"", "000102030405060708090a0b0", "000102030405060708090a0b0c0", "0g0102030405060708090a0b0c",
                            " 00102030405060708090a0b0c"})
        EXPECT_FALSE(ParseDbKeyPart(bad, key)) << bad;
    EXPECT_EQ(key, before);
}

TEST_F(PointDatabaseTest, KeySettingReplacesTheBuiltInKey) {
    const std::vector<DB_RECORD> points = {Point(100, 5), Point(200, 16), Point(300, 49)};
    PointDbOptions options;
    options.mask = 0x01020304;
    // The file is written with a key of its own, so whether its records read back right tells
    // which key the database used.
    ASSERT_TRUE(ParseDbKeyPart("f00dfeedfacecafebeef012345", options.keyPart));
    const platform::String path = Put("points.dat", BuildPointDb(options, points));

    struct Case {
        const char* setting;  // null: unset
        bool readable;
    };
    const Case cases[] = {
        {"F00DFEEDFACECAFEBEEF012345", true},
        {nullptr, false},             // the built-in key
        {"f00dfeedfacecafebeef0123", false},  // malformed: the built-in key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        SetKeySetting(c.setting);
        GPS_INFO info = {};
        platform::String version;
        CPointDatabase db(info, m_prompts, m_clock, version);
        ASSERT_EQ(db.Open(path), 1);  // the key is not part of the checks
        int count = 0;
        auto records = db.ReadRecordRange(0, 2, count);
        ASSERT_TRUE(records);
        EXPECT_EQ(std::vector<DB_RECORD>(records.get(), records.get() + count) == points, c.readable);
    }
    SetKeySetting(nullptr);

    // A key given to the object wins over the setting.
    SetKeySetting("3d8a51e207b96cf41e9348d52a");  // the built-in key
    // The setting now holds a well-formed key that does not fit this file, so the right records
    // can come only from the key given here.
    m_db.SetKeyPart(options.keyPart);
    ASSERT_EQ(m_db.Open(path), 1);
    EXPECT_EQ(ReadAll(), points);
}

TEST_F(PointDatabaseTest, OpenInstalledPrefersTheScrambledFile) {
    const std::vector<DB_RECORD> scrambled = {Point(100, 5)}, plain = {Point(200, 16), Point(300, 27)};
    m_db.SetScrambled(0);
    EXPECT_EQ(m_db.OpenInstalled(), 0);  // neither file
    EXPECT_EQ(m_db.IsScrambled(), 0u);

    Put(platform::Utf16ToUtf8(PointDbPlainName()), Build(plain, true));
    {
        GPS_INFO info = {};
        platform::String version;
        CPointDatabase db(info, m_prompts, m_clock, version);
        ASSERT_EQ(db.OpenInstalled(), 1);
        // OpenInstalled sets the flag to fit the file it finds: a new object starts at 1 and has
        // to end at 0 here.
        EXPECT_EQ(db.IsScrambled(), 0u);
        DB_RECORD r;
        ASSERT_EQ(db.ReadRecord(1, r), 1);
        EXPECT_EQ(r, plain[1]);
    }

    Put(platform::Utf16ToUtf8(PointDbScrambledName()), Build(scrambled));
    // Both files are present now and the flag starts out wrong. The records come out right only if
    // the scrambled file is chosen and the flag is turned to 1 before they are read.
    m_db.SetScrambled(0);
    ASSERT_EQ(m_db.OpenInstalled(), 1);
    EXPECT_EQ(m_db.IsScrambled(), 1u);
    EXPECT_EQ(ReadAll(), scrambled);
}

TEST_F(PointDatabaseTest, CardUpdateCopiesOnlyANewerVerifiedFile) {
    const std::string installedName = platform::Utf16ToUtf8(PointDbScrambledName());
    const std::string cardFile = "SDMMC/sound.dat";
    struct Case {
        const char* what;
        const char* installed;  // version of the installed file; null: none; "bad": not a database
        const char* card;       // version of the card file; null: no card file
        bool damagedCard;
        bool copied;
    };
    // A card file is copied when its CRC holds, its version is a number from 40 to 999, and that
    // number is higher than the installed one. An installed file that is absent or not a database
    // does not stand in the way. An equal version is not copied.
    const Case cases[] = {
        {"newer card", "0041", "0050", false, true},
        {"no installed file", nullptr, "0040", false, true},
        {"installed file not a database", "bad", "0050", false, true},
        {"same version", "0050", "0050", false, false},
        {"older card", "0060", "0050", false, false},
        {"card below 40", nullptr, "0039", false, false},
        {"card above 999", "0041", "1000", false, false},
        {"card version not a number", "0041", "v50", false, false},
        {"damaged card", "0041", "0050", true, false},
        {"no card", "0041", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_device.ProgramFile(installedName));
        std::filesystem::remove(m_device.Root() + "/" + cardFile);
        Bytes installed;
        if (c.installed) {
            installed = std::string(c.installed) == "bad" ? Bytes(100, 0x55) : Build({Point(100)}, false, c.installed);
            m_device.WriteFile("vkr/" + installedName, AsString(installed));
        }
        Bytes card;
        if (c.card) {
            card = Build({Point(100), Point(200)}, false, c.card);
            // Flips one bit in the first record without resealing, so the CRC no longer fits.
            if (c.damagedCard) card[kDbHeaderSize + 3] ^= 0x10;
            m_device.WriteFile(cardFile, AsString(card));
        }
        EXPECT_EQ(m_db.UpdateFromCard(), c.copied ? 1 : 0);
        const std::string now = m_device.ReadFile("vkr/" + installedName);
        if (c.copied) {
            EXPECT_EQ(now, AsString(card));
            // A copy is announced once, with prompt 228, whose text says that the data was
            // updated.
            EXPECT_EQ(m_prompts.Take(), (std::vector<RecordedPrompt>{{RecordedPrompt::Once, 228, {}, 0, 0}}));
        } else {
            // Without a copy the installed file keeps its exact bytes; where none was installed,
            // both sides are empty.
            EXPECT_EQ(now, AsString(installed));
            EXPECT_TRUE(m_prompts.Take().empty());
        }
    }
}

}  // namespace

/*
 * Tests the refuelling log on a real file in a temporary device folder. The file is a 220-byte
 * header followed by 52-byte records, newest first, and the record in front may be the open fill
 * that is still being driven on. The header holds sums over the closed records only, so adding,
 * editing or deleting one must move the sums by exactly its share. Most tests write a chosen log,
 * call COilLog, then read the file back and parse it independently of the object.
 */
#include "core/oil_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/app_registry.h"
#include "core/byte_order.h"
#include "platform/base/fs.h"
#include "platform/base/registry.h"
#include "support/temp_device.h"

namespace {

// Leaves the litres left, the kilometres beyond the estimate and the consumption at 0. With the
// default for closed, the record is the open fill.
OilRecord Fill(uint32_t date, float litres, float kmSince = 0, uint32_t closed = 0, float used = 0) {
    OilRecord r{};
    r.dwDate = date;
    r.fLitres = litres;
    r.fKmSince = kmSince;
    r.fLitresUsed = used;
    r.dwClosed = closed;
    r.fUnitPrice = 7.5f;
    return r;
}

// A fixed year and hour, so dates in the tests differ by month and day alone.
uint32_t Date(int month, int day) { return PackOilDate(2026, month, day, 8, 0); }

// The size is kept apart from the records because trailing bytes short of a whole record would not
// show up among them.
struct LogFile {
    OilFileHeader header{};
    std::vector<OilRecord> records;
    size_t size = 0;
};

class OilLogTest : public ::testing::Test {
protected:
    // These values, 10 March 2026 at 14:25, are what an update is expected to stamp on the record
    // and the header.
    OilLogTest() {
        info.wYear = 26;
        info.wMonth = 3;
        info.wDay = 10;
        info.wHour = 14;
        info.wMinute = 25;
    }

    std::string Host() const { return dev.ProgramFile("oilinfo.bin"); }

    // A log with a valid header of these sums and these records.
    void WriteLog(float km, float litres, float average, const std::vector<OilRecord>& records, float beyond = 0) {
        OilFileHeader h = MakeOilHeader(kOilNewLogDate);
        h.fKm = km;
        h.fLitres = litres;
        h.fAverage = average;
        h.fKmBeyond = beyond;
        std::vector<uint8_t> bytes(kOilHeaderSize + records.size() * kOilRecordSize);
        WriteOilHeader(bytes.data(), h);
        for (size_t i = 0; i < records.size(); ++i)
            WriteOilRecord(bytes.data() + kOilHeaderSize + i * kOilRecordSize, records[i]);
        WriteBytes(bytes);
    }
    void WriteBytes(const std::vector<uint8_t>& bytes) {
        // A failed ASSERT only leaves this helper; the calling test carries on.
        ASSERT_TRUE(platform::fs::WriteFileAtomic(Host(), bytes.data(), bytes.size()));
    }
    // A missing file reads as empty, so it looks the same as a file of zero length.
    std::vector<uint8_t> Bytes() const { return platform::fs::ReadFile(Host()).value_or(std::vector<uint8_t>{}); }

    LogFile Read() const {
        LogFile f;
        const std::vector<uint8_t> b = Bytes();
        f.size = b.size();
        // A file too short for a header yields a zeroed header and no records.
        if (b.size() < kOilHeaderSize) return f;
        f.header = ReadOilHeader(b.data());
        for (size_t off = kOilHeaderSize; off + kOilRecordSize <= b.size(); off += kOilRecordSize)
            f.records.push_back(ReadOilRecord(b.data() + off));
        return f;
    }

    TempDevice dev;
    GPS_INFO info{};
    // Declared after dev, whose folder it works in, and after info. The date in info is filled in
    // later, in the constructor body, so the log has to see the live object, not a copy.
    COilLog log{info, platform::fs::ProgramFolder() + u"oilinfo.bin"};
};

TEST(OilRecords, LayoutIsByteExact) {
    // The year sits above bit 20, the month at bit 16, the day at bit 11, and the time in the low
    // 11 bits: 2011 is 0x7DB, 8 follows as the next digit, and 20 << 11 is 0xA000. Later dates are
    // therefore larger numbers and can be compared directly.
    EXPECT_EQ(PackOilDate(2011, 8, 20, 0, 0), 0x7DB8A000u);
    int y, mo, d, hh, mi;
    UnpackOilDate(PackOilDate(2013, 12, 31, 23, 59), y, mo, d, hh, mi);
    EXPECT_EQ((std::vector<int>{y, mo, d, hh, mi}), (std::vector<int>{2013, 12, 31, 23, 59}));

    OilRecord r{};
    r.dwDate = 0x11223344;
    r.dwLastUpdate = 0x55667788;
    r.fTotalKm = 1.0f;
    r.fKmSince = 2.0f;
    r.fKmAfter = 3.0f;
    r.fLitres = 4.0f;
    r.fUnitPrice = 5.0f;
    r.fLitresLeft = 6.0f;
    r.fLitresUsed = 7.0f;
    r.fConsumption = 8.0f;
    r.dwClosed = 1;
    uint8_t b[kOilRecordSize];
    // The filler shows that the writer itself zeroes the last 8 bytes of the record.
    std::memset(b, 0xAA, sizeof b);
    WriteOilRecord(b, r);
    EXPECT_EQ(ReadLe32(b + 0), 0x11223344u);
    EXPECT_EQ(ReadLe32(b + 4), 0x55667788u);
    // Each float has its own value from 1 to 8, so two swapped fields would be noticed.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ReadLe32(b + 8 + 4 * i), std::bit_cast<uint32_t>(float(i + 1))) << i;
    EXPECT_EQ(ReadLe32(b + 12), 0x40000000u);  // 2.0f
    EXPECT_EQ(ReadLe32(b + 40), 1u);
    EXPECT_EQ(std::vector<uint8_t>(b + 44, b + 52), std::vector<uint8_t>(8, 0));

    OilFileHeader h = MakeOilHeader(kOilNewLogDate);
    h.fKmBeyond = 1.5f;
    h.fKm = 2.5f;
    h.fLitres = 3.5f;
    h.fAverage = 4.5f;
    uint8_t hb[kOilHeaderSize];
    WriteOilHeader(hb, h);
    EXPECT_EQ(ReadLe32(hb), 0x7DB8A000u);
    EXPECT_EQ(ReadLeFloat(hb + 4), 1.5f);
    EXPECT_EQ(ReadLeFloat(hb + 8), 2.5f);
    EXPECT_EQ(ReadLeFloat(hb + 12), 3.5f);
    EXPECT_EQ(ReadLeFloat(hb + 16), 4.5f);
    // The tag fills bytes 20 to 42, and the rest of the header up to byte 220 is zero.
    EXPECT_NE(hb[20], 0);  // the tag: 23 bytes without a zero
    EXPECT_NE(hb[42], 0);
    EXPECT_EQ(std::vector<uint8_t>(hb + 43, hb + 220), std::vector<uint8_t>(177, 0));
    EXPECT_TRUE(IsOilTagValid(ReadOilHeader(hb)));
}

TEST_F(OilLogTest, MileageGoesToTheOpenFillTakenTenPercentLonger) {
    struct Case {
        uint32_t metres;
        float km;
    };
    // The added tenth is cut to whole metres: 5000 m becomes 5500 m, while 9 m would be 9.9 m and
    // stays 9.
    for (const Case c : {Case{5000, 5.5f}, Case{9, 0.009f}}) {
        WriteLog(0, 0, 0, {Fill(Date(3, 1), 40)});
        log.AddOilMileage(c.metres);
        const LogFile f = Read();
        ASSERT_EQ(f.records.size(), 1u);
        EXPECT_FLOAT_EQ(f.records[0].fKmSince, c.km) << c.metres;
        EXPECT_EQ(f.records[0].fLitresUsed, 0.0f);  // one record, no average yet
        EXPECT_EQ(f.records[0].fKmAfter, 0.0f);
        EXPECT_EQ(f.records[0].dwLastUpdate, PackOilDate(2026, 3, 10, 14, 25));
        EXPECT_EQ(f.header.dwLastUpdate, PackOilDate(2026, 3, 10, 14, 25));
    }

    // No record, no file: nothing changes and nothing is created.
    WriteLog(0, 0, 0, {});
    // The comparison covers all bytes, so a log without records must not even get a new update
    // time.
    const std::vector<uint8_t> bare = Bytes();
    log.AddOilMileage(5000);
    EXPECT_EQ(Bytes(), bare);
    ASSERT_TRUE(platform::fs::Remove(platform::fs::ProgramFolder() + u"oilinfo.bin"));
    log.AddOilMileage(5000);
    EXPECT_FALSE(platform::fs::Exists(platform::fs::ProgramFolder() + u"oilinfo.bin"));

    // A closed newest record (the open one was deleted) is history: it is not credited.
    WriteLog(100, 8, 8, {Fill(Date(3, 1), 40, 100, 1, 8)});
    const std::vector<uint8_t> closed = Bytes();
    log.AddOilMileage(5000);
    EXPECT_EQ(Bytes(), closed);
}

TEST_F(OilLogTest, RangeOfTwoRecordsAndTheEstimateRunningOut) {
    WriteLog(500, 40, 8, {Fill(Date(3, 5), 40), Fill(Date(3, 1), 40, 500, 1, 40)});
    // The range assumes four fifths of the average consumption: 40 litres x 100 / (8 x 0.8) = 625
    // km.
    EXPECT_EQ(log.CalcOilRemainDistance(), 625);

    // 568182 m x 1.1 is 625000 whole metres, which uses up the range exactly.
    log.AddOilMileage(568182);  // 625 km
    LogFile f = Read();
    EXPECT_EQ(f.records[0].fKmSince, 625.0f);
    // The litres used follow the full average: 625 km x 8 / 100 = 50, more than the 40 that were
    // filled in.
    EXPECT_FLOAT_EQ(f.records[0].fLitresUsed, 50.0f);
    EXPECT_EQ(log.CalcOilRemainDistance(), 0);

    // Once the range is 0, further distance goes to fKmAfter, and the litres used are set to the
    // 40 litres available.
    log.AddOilMileage(1000);
    f = Read();
    EXPECT_EQ(f.records[0].fKmSince, 625.0f);
    EXPECT_FLOAT_EQ(f.records[0].fKmAfter, 1.1f);
    EXPECT_EQ(f.records[0].fLitresUsed, 40.0f);

    // The litres left from the previous fill count; a negative value is put right.
    OilRecord r = Fill(Date(3, 5), 30);
    // 30 litres filled plus 10 left over make the same 40 litres, hence again 625 km.
    r.fLitresLeft = 10;
    WriteLog(500, 40, 8, {r, Fill(Date(3, 1), 40, 500, 1, 40)});
    EXPECT_EQ(log.CalcOilRemainDistance(), 625);
    r.fLitresLeft = -3;
    WriteLog(500, 40, 8, {r, Fill(Date(3, 1), 40, 500, 1, 40)});
    // The -3 counts as 0, so only the 30 litres remain: 468.75 km, cut to 468.
    EXPECT_EQ(log.CalcOilRemainDistance(), 468);  // 3000 / 6.4
    // Even a distance of 0 rewrites the record, which stores the corrected value.
    log.AddOilMileage(0);
    EXPECT_EQ(Read().records[0].fLitresLeft, 0.0f);
}

TEST_F(OilLogTest, RangeIsUnknownWithoutRecordsOrAverage) {
    EXPECT_EQ(log.CalcOilRemainDistance(), -1);  // no file
    WriteLog(0, 0, 8, {Fill(Date(3, 5), 40)});
    // The header has an average, but 220 + 52 bytes is a single record, and a range needs at least
    // two.
    EXPECT_EQ(log.CalcOilRemainDistance(), -1);  // exactly 272 bytes
    // Two refuellings without driving between them: no average, and no false "0 km".
    WriteLog(0, 0, 0, {Fill(Date(3, 5), 40), Fill(Date(3, 1), 40, 0, 1, 40)});
    EXPECT_EQ(log.CalcOilRemainDistance(), -1);
    // The distance still counts on the fill, so that an average can form.
    log.AddOilMileage(10000);
    // An unknown range must not be treated as one that has run out, or these 11 km would land in
    // fKmAfter.
    EXPECT_FLOAT_EQ(Read().records[0].fKmSince, 11.0f);
    EXPECT_EQ(Read().records[0].fKmAfter, 0.0f);
}

TEST_F(OilLogTest, ARefuellingClosesThePreviousFill) {
    // The first fill of a log: the whole fill counts as used.
    WriteLog(0, 0, 0, {Fill(Date(3, 1), 40, 400)});
    // A null record is accepted and adds nothing: after the next call the log holds two records.
    ASSERT_TRUE(log.AddOilRecord(nullptr, false));
    OilRecord second = Fill(Date(3, 6), 35);
    ASSERT_TRUE(log.AddOilRecord(&second, false));
    LogFile f = Read();
    ASSERT_EQ(f.records.size(), 2u);
    EXPECT_EQ(f.records[0].dwDate, Date(3, 6));
    EXPECT_EQ(f.records[0].fLitresLeft, 0.0f);
    // The whole fill of 40 litres over 400 km gives a consumption of 10, and the sums start from
    // this record.
    EXPECT_EQ(f.records[1].fLitresUsed, 40.0f);
    EXPECT_EQ(f.records[1].dwClosed, 1u);
    EXPECT_FLOAT_EQ(f.records[1].fConsumption, 10.0f);
    EXPECT_EQ(f.header.fKm, 400.0f);
    EXPECT_EQ(f.header.fLitres, 40.0f);
    EXPECT_FLOAT_EQ(f.header.fAverage, 10.0f);

    // Without the fuel light the estimate's litres used stand, and the rest is left over.
    WriteLog(400, 40, 10, {Fill(Date(3, 6), 35, 200, 0, 20), Fill(Date(3, 1), 40, 400, 1, 40)}, 3);
    OilRecord third = Fill(Date(3, 9), 30);
    third.fKmAfter = 0;
    ASSERT_TRUE(log.AddOilRecord(&third, false));
    f = Read();
    // 35 litres filled less 20 used leaves 15 for the new fill. Only the 20 used enter the sums:
    // 400 + 200 km and 40 + 20 litres.
    EXPECT_EQ(f.records[0].fLitresLeft, 15.0f);
    EXPECT_EQ(f.records[1].fLitresUsed, 20.0f);
    EXPECT_EQ(f.header.fKm, 600.0f);
    EXPECT_EQ(f.header.fLitres, 60.0f);
    EXPECT_EQ(f.header.fKmBeyond, 3.0f);
    EXPECT_FLOAT_EQ(f.header.fAverage, 10.0f);

    // With the fuel light on the whole previous fill is used.
    WriteLog(400, 40, 10, {Fill(Date(3, 6), 35, 200, 0, 20), Fill(Date(3, 1), 40, 400, 1, 40)});
    ASSERT_TRUE(log.AddOilRecord(&third, true));
    f = Read();
    EXPECT_EQ(f.records[0].fLitresLeft, 0.0f);
    EXPECT_EQ(f.records[1].fLitresUsed, 35.0f);
    // 35 litres over 200 km make 17.5, and the litres sum becomes 40 + 35 = 75.
    EXPECT_FLOAT_EQ(f.records[1].fConsumption, 17.5f);
    EXPECT_EQ(f.header.fLitres, 75.0f);
}

TEST_F(OilLogTest, APreviousFillIsReplacedByDateAndTheLogKeeps730) {
    // The open fill was typed with a date before an older record's: it moves behind it.
    WriteLog(0, 0, 0, {Fill(Date(3, 2), 40, 100), Fill(Date(3, 4), 40, 100, 1, 10), Fill(Date(3, 1), 40, 100, 1, 10)});
    OilRecord now = Fill(Date(3, 8), 40);
    ASSERT_TRUE(log.AddOilRecord(&now, false));
    LogFile f = Read();
    ASSERT_EQ(f.records.size(), 4u);
    EXPECT_EQ((std::vector<uint32_t>{f.records[0].dwDate, f.records[1].dwDate, f.records[2].dwDate, f.records[3].dwDate}),
              (std::vector<uint32_t>{Date(3, 8), Date(3, 4), Date(3, 2), Date(3, 1)}));

    std::vector<OilRecord> full;
    full.push_back(Fill(Date(12, 28), 40));
    for (int i = 1; i < kMaxOilRecords; ++i) full.push_back(Fill(PackOilDate(2024, 1 + i % 12, 1, 0, 0), 40, 1, 1, 1));
    // The price of 99 marks the record at the end of the file, since the others cost 7.5. It is
    // the one that makes room for the new fill.
    full.back().fUnitPrice = 99;  // the oldest
    WriteLog(0, 0, 0, full);
    OilRecord newer = Fill(Date(12, 30), 40);
    ASSERT_TRUE(log.AddOilRecord(&newer, false));
    f = Read();
    EXPECT_EQ(f.size, kOilHeaderSize + kMaxOilRecords * kOilRecordSize);
    EXPECT_EQ(f.records[0].dwDate, Date(12, 30));
    EXPECT_EQ(f.records[1].dwDate, Date(12, 28));
    for (const OilRecord& r : f.records) EXPECT_NE(r.fUnitPrice, 99.0f);
}

TEST_F(OilLogTest, AClosedNewestRecordIsNotAddedToTheSumsTwice) {
    WriteLog(100, 10, 10, {Fill(Date(3, 6), 35, 50), Fill(Date(3, 1), 10, 100, 1, 10)});
    log.DeleteRecord(0);  // the open fill
    LogFile f = Read();
    EXPECT_EQ(f.header.fKm, 100.0f);
    EXPECT_EQ(f.header.fLitres, 10.0f);
    OilRecord next = Fill(Date(3, 8), 30);
    // Closing adds a record's kilometres and litres to the sums. The record now in front was
    // closed long ago and is already in them, so 100 km and 10 litres must stay.
    ASSERT_TRUE(log.AddOilRecord(&next, false));
    f = Read();
    EXPECT_EQ(f.header.fKm, 100.0f);
    EXPECT_EQ(f.header.fLitres, 10.0f);
    ASSERT_EQ(f.records.size(), 2u);
    EXPECT_EQ(f.records[1].fLitresUsed, 10.0f);
}

TEST_F(OilLogTest, DeletingKeepsTheOrderAndTheSumsTrue) {
    std::vector<OilRecord> five = {Fill(Date(3, 9), 40, 50)};
    for (int i = 1; i < 5; ++i) {
        // Kilometres, litres used and kilometres beyond grow with i, so the sums reveal which
        // record was taken out.
        OilRecord r = Fill(Date(3, 9 - i), 40, 100.0f * i, 1, 8.0f * i);
        r.fKmAfter = float(i);
        five.push_back(r);
    }
    // The sums hold the four closed records: km 1000, beyond 10, used 80.
    WriteLog(1000, 80, 8, five, 10);
    const size_t before = Read().size;
    // Index 2 is the record with i = 2, so 200 km, 16 litres and 2 km beyond leave the sums. The
    // average of the rest is 64 x 100 / 800 = 8.
    log.DeleteRecord(2);
    LogFile f = Read();
    EXPECT_EQ(f.size, before - kOilRecordSize);
    ASSERT_EQ(f.records.size(), 4u);
    EXPECT_EQ((std::vector<uint32_t>{f.records[0].dwDate, f.records[1].dwDate, f.records[2].dwDate, f.records[3].dwDate}),
              (std::vector<uint32_t>{Date(3, 9), Date(3, 8), Date(3, 6), Date(3, 5)}));
    EXPECT_EQ(f.header.fKm, 800.0f);
    EXPECT_EQ(f.header.fKmBeyond, 8.0f);
    EXPECT_EQ(f.header.fLitres, 64.0f);
    EXPECT_FLOAT_EQ(f.header.fAverage, 8.0f);

    // The open fill was never in the sums: deleting it leaves the header as it is.
    const std::vector<uint8_t> whole = Bytes();
    const std::vector<uint8_t> header(whole.begin(), whole.begin() + kOilHeaderSize);
    log.DeleteRecord(0);
    const std::vector<uint8_t> after = Bytes();
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + kOilHeaderSize), header);
    EXPECT_EQ(Read().records.size(), 3u);

    // Out of range: nothing changes.
    log.DeleteRecord(3);
    log.DeleteRecord(-1);
    EXPECT_EQ(Bytes(), after);
}

TEST_F(OilLogTest, InsertingAPastFillNeverPassesTheOpenOne) {
    WriteLog(100, 8, 8, {Fill(Date(3, 1), 40, 20), Fill(Date(2, 20), 8, 100, 1, 8)});
    // Dated after the open fill: it still goes behind it, before the older closed one.
    OilRecord late = Fill(Date(3, 5), 40, 500, 1);
    // Without an old record the call inserts and returns the position taken. Place 0 belongs to
    // the open fill whatever the dates say.
    EXPECT_EQ(log.SaveRecord(nullptr, late, 0), 1);
    OilRecord early = Fill(Date(2, 1), 20, 250, 1);
    EXPECT_EQ(log.SaveRecord(nullptr, early, 0), 3);
    LogFile f = Read();
    ASSERT_EQ(f.records.size(), 4u);
    EXPECT_EQ((std::vector<uint32_t>{f.records[0].dwDate, f.records[1].dwDate, f.records[2].dwDate, f.records[3].dwDate}),
              (std::vector<uint32_t>{Date(3, 1), Date(3, 5), Date(2, 20), Date(2, 1)}));
    // The record came with 0 litres used. An inserted past fill counts as fully used, so its 40
    // litres are filled in here.
    EXPECT_EQ(f.records[1].fLitresUsed, 40.0f);
    // 100 + 500 + 250 km; the 20 km of the open fill stay out. The litres are 8 + 40 + 20 = 68.
    EXPECT_EQ(f.header.fKm, 850.0f);
    EXPECT_EQ(f.header.fLitres, 68.0f);
    EXPECT_FLOAT_EQ(f.header.fAverage, 8.0f);

    // Into an empty log: position 0.
    WriteLog(0, 0, 0, {});
    // With no open fill in front, the first place is free.
    EXPECT_EQ(log.SaveRecord(nullptr, early, 0), 0);
}

TEST_F(OilLogTest, AnEditedRecordStaysBehindTheOpenOneAndKeepsTheSumsTrue) {
    WriteLog(600, 48, 8,
             {Fill(Date(3, 10), 40, 20), Fill(Date(3, 5), 40, 500, 1, 40), Fill(Date(2, 20), 8, 100, 1, 8)});
    // Its date moved past the newest refuelling, and its litres corrected.
    OilRecord old = Fill(Date(2, 20), 8, 100, 1, 8);
    OilRecord edited = old;
    edited.dwDate = Date(3, 20);
    edited.fLitres = 10;
    // The record moves from index 2 to 1: it is newer than the other closed one, but may not pass
    // the open fill. The return value is its new index.
    EXPECT_EQ(log.SaveRecord(&old, edited, 2), 1);
    LogFile f = Read();
    ASSERT_EQ(f.records.size(), 3u);
    EXPECT_EQ(f.records[0].dwDate, Date(3, 10));
    EXPECT_EQ(f.records[0].dwClosed, 0u);
    EXPECT_EQ(f.records[1].dwDate, Date(3, 20));
    EXPECT_EQ(f.records[1].fLitresUsed, 10.0f);
    // The old share goes out and the new one comes in: 48 - 8 + 10 = 50. The kilometres did not
    // change.
    EXPECT_EQ(f.header.fLitres, 50.0f);
    EXPECT_EQ(f.header.fKm, 600.0f);

    // Deleting it afterwards takes out exactly what the sums hold of it.
    log.DeleteRecord(1);
    f = Read();
    EXPECT_EQ(f.header.fKm, 500.0f);
    EXPECT_EQ(f.header.fLitres, 40.0f);

    // The open fill is edited in place and stays out of the sums.
    OilRecord open = f.records[0];
    OilRecord changed = open;
    changed.fLitres = 45;
    changed.dwDate = Date(1, 1);
    // The new date is older than the other record's, yet the open fill keeps place 0.
    EXPECT_EQ(log.SaveRecord(&open, changed, 0), 0);
    f = Read();
    EXPECT_EQ(f.records[0].fLitres, 45.0f);
    EXPECT_EQ(f.header.fLitres, 40.0f);
    // Index 5 is past the end of the log, which is answered with -1.
    EXPECT_EQ(log.SaveRecord(&open, changed, 5), -1);
}

TEST_F(OilLogTest, PagesAndTheChartWindow) {
    std::vector<OilRecord> list;
    // The litres are the index plus one, so a value read back tells which record it came from.
    for (int i = 0; i < 10; ++i) list.push_back(Fill(Date(3, 20 - i), float(i + 1), 0, i > 0));
    WriteLog(0, 0, 0, list);

    OilRecord page[kOilPageRecords];
    // Pages count from 0, so page 1 with four to a page holds indexes 4 to 7.
    ASSERT_EQ(log.LoadPage(1, 4, page), 1);
    EXPECT_EQ(page[0].fLitres, 5.0f);
    EXPECT_EQ(page[3].fLitres, 8.0f);
    ASSERT_EQ(log.LoadPage(2, 4, page), 1);
    EXPECT_EQ(page[1].fLitres, 10.0f);
    EXPECT_EQ(page[2].dwDate, 0u);  // the rest of the buffer is cleared
    // Page 3 would start at index 12, past the ten records.
    EXPECT_EQ(log.LoadPage(3, 4, page), 0);

    OilStatData stat{};
    log.LoadOilChart(0, stat);
    EXPECT_EQ(stat.nRecords, 10);
    EXPECT_EQ(stat.newest.fLitres, 1.0f);
    EXPECT_EQ(stat.chart[0].fLitres, 1.0f);
    EXPECT_EQ(stat.chart[5].fLitres, 6.0f);
    // A short window is aligned to the right. The same structure is used again, so slot 2 still
    // holds a record of the earlier call and has to be cleared.
    log.LoadOilChart(7, stat);
    EXPECT_EQ(stat.chart[2].dwDate, 0u);  // three records: the last three slots
    EXPECT_EQ(stat.chart[3].fLitres, 8.0f);
    EXPECT_EQ(stat.chart[5].fLitres, 10.0f);
}

TEST_F(OilLogTest, TheHeaderTagDecidesWhetherTheLogIsKept) {
    OilStatData stat{};
    // No file: a new log of a bare header.
    EXPECT_EQ(log.LoadHeader(stat), 1);
    LogFile f = Read();
    EXPECT_EQ(f.size, kOilHeaderSize);
    EXPECT_EQ(f.header.dwLastUpdate, kOilNewLogDate);
    EXPECT_TRUE(IsOilTagValid(f.header));

    WriteLog(100, 8, 8, {Fill(Date(3, 1), 40, 20)});
    EXPECT_EQ(log.LoadHeader(stat), 0);
    EXPECT_EQ(stat.nRecords, 1);
    EXPECT_EQ(stat.newest.fLitres, 40.0f);
    EXPECT_EQ(stat.header.fKm, 100.0f);

    // One damaged byte of the tag: a new log, the old one kept beside it.
    std::vector<uint8_t> damaged = Bytes();
    // Byte 25 lies inside the tag, which occupies bytes 20 to 42.
    damaged[25] ^= 0x40;
    WriteBytes(damaged);
    EXPECT_EQ(log.LoadHeader(stat), 1);
    EXPECT_EQ(Read().size, kOilHeaderSize);
    EXPECT_EQ(stat.nRecords, 0);
    EXPECT_EQ(platform::fs::ReadFile(dev.ProgramFile("oilinfo.bin.bad")).value_or(std::vector<uint8_t>{}), damaged);

    // A header of 0xFF bytes has no zero anywhere in its tag.
    WriteBytes(std::vector<uint8_t>(kOilHeaderSize + kOilRecordSize, 0xFF));
    EXPECT_EQ(log.LoadHeader(stat), 1);
    EXPECT_EQ(Read().size, kOilHeaderSize);
}

TEST_F(OilLogTest, RegistryValuesFallBackToTheirDefaults) {
    struct Case {
        const char16_t* price;
        const char16_t* cost;
        float expectPrice, expectCost;
    };
    // A price must be above 0 and below 200: 199.9 is taken and 200 is not. The leading number
    // counts and text after it is ignored, so a price with its unit is read as 7.65.
    const Case cases[] = {
        {nullptr, nullptr, 7.811f, 200.0f},
        {u"0", u"0", 7.811f, 200.0f},
        {u"200", u"-5", 7.811f, 200.0f},
        {u"199.9", u"150.5", 199.9f, 150.5f},
        {u"7.65元/升", u"300元", 7.65f, 300.0f},
        {u"abc", u"", 7.811f, 200.0f},
    };
    for (const Case& c : cases) {
        // Removes the values of the previous case. For the first case, which writes nothing, it
        // also makes sure that the values are missing.
        platform::DeleteRegistryTree(platform::RegistryHive::CurrentUser, kAppRegistryKey);
        if (c.price) WriteOilPriceAndCost(c.price, c.cost);
        EXPECT_FLOAT_EQ(ReadOilPrice(), c.expectPrice) << (c.price ? platform::Utf16ToUtf8(c.price) : "missing");
        EXPECT_FLOAT_EQ(ReadOilCost(), c.expectCost);
    }
}

TEST_F(OilLogTest, MileageRacingRecordSavesLeavesAConsistentFile) {
    WriteLog(0, 0, 0, {Fill(Date(3, 1), 1000)});
    constexpr int kMileage = 150, kInserts = 40;
    // Both threads read, change and rewrite the same file. If two updates overlapped, one would be
    // lost and the totals below would come up short.
    std::thread gps([&] {
        for (int i = 0; i < kMileage; ++i) log.AddOilMileage(1000);
    });
    for (int i = 0; i < kInserts; ++i) {
        // The dates are all in 2025, before the open fill, so the inserts never compete with it
        // for place 0.
        OilRecord past = Fill(PackOilDate(2025, 1 + i % 12, 1 + i % 28, 0, 0), 40, 500, 1);
        log.SaveRecord(nullptr, past, 0);
    }
    // The file is read only after the second thread has ended.
    gps.join();
    const LogFile f = Read();
    ASSERT_EQ(f.size, kOilHeaderSize + (1 + kInserts) * kOilRecordSize);
    EXPECT_EQ(f.records[0].dwDate, Date(3, 1));
    // 150 times 1.1 km makes 165 km. Adding both fields makes the check independent of which one
    // took the distance, and the tolerance covers the rounding of many float additions.
    EXPECT_NEAR(f.records[0].fKmSince + f.records[0].fKmAfter, kMileage * 1.1, 0.01);
    EXPECT_EQ(f.header.fKm, kInserts * 500.0f);
    EXPECT_EQ(f.header.fLitres, kInserts * 40.0f);
    for (size_t i = 1; i < f.records.size(); ++i) EXPECT_EQ(f.records[i].dwClosed, 1u);
}

}  // namespace

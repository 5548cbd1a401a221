// The package reader: lookups through the index, the typed getters, damaged packages and
// the package images, on packages written by the packaging tool's writer and by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/message_sink.h"
#include "skin/skin_decoder.h"
#include "skin/skin_items.h"
#include "skin/skin_store.h"
#include "support/gps_fakes.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"

namespace {

using platform::String;

// Close request posted to the main window when a pair or a picture cannot be used; Closes() counts
// these.
constexpr uint32_t kWmClose = 0x0010;

// A package of raw records, each with the key it is given.
struct RawPackage {
    // The key is kept apart from the name so that a test can store a record whose key does not fit
    // its name. Add() fills in the matching one, the plain sum of the name's units.
    struct Record {
        uint16_t key;
        String name, value;
    };
    std::vector<Record> records;
    uint32_t count = UINT32_MAX;  // the announced count; the records' when left
    size_t cut = 0;               // bytes dropped from the end

    RawPackage& Add(const String& name, const String& value) {
        records.push_back({GetSkinNameSums(name).sum, name, value});
        return *this;
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        // UINT32_MAX stands for "not set", so a package can be cut short and still announce its
        // true number of records.
        AppendLe32(out, count == UINT32_MAX ? static_cast<uint32_t>(records.size()) : count);
        for (const Record& r : records) AppendSkinRecord(out, r.key, r.name, r.value);
        // cut must not exceed the bytes written, or the unsigned subtraction wraps to a huge size.
        out.resize(out.size() - cut);
        return out;
    }
};

class SkinReaderTest : public ::testing::Test {
protected:
    // Messages shown since the last call.
    std::vector<YesAnsweringMessages::Shown> Take() {
        // m_seen remembers how many messages were handed out before. With two seen and three
        // recorded, only the third is returned, so a test can check one step at a time.
        std::vector<YesAnsweringMessages::Shown> all = messages.All();
        std::vector<YesAnsweringMessages::Shown> fresh(all.begin() + static_cast<std::ptrdiff_t>(m_seen), all.end());
        m_seen = all.size();
        return fresh;
    }
    std::vector<String> Notices() {
        std::vector<String> texts;
        for (const YesAnsweringMessages::Shown& m : Take()) {
            // Checks the form of each message on the way, so callers need to compare only the
            // texts.
            EXPECT_EQ(m.type, MB_TYPE_TIMED);
            EXPECT_EQ(m.ms, 1200);
            texts.push_back(m.text);
        }
        return texts;
    }
    // Unlike Take(), this gives the total since the test began. To check one step, compare the
    // counts before and after it.
    size_t Closes() {
        size_t n = 0;
        for (const RecordingMainWindow::Posted& p : mainWindow.Posts()) n += p.message == kWmClose;
        return n;
    }

    TempDevice dev;
    FreshSkinState fresh;
    YesAnsweringMessages messages;
    RecordingMainWindow mainWindow;
    size_t m_seen = 0;
};

TEST_F(SkinReaderTest, RoundTripThroughTheWriter) {
    String longest;
    // Sixteen times two units makes 32, the longest name that a lookup can find.
    for (int i = 0; i < 16; ++i) longest += u"长名";
    WriteSkinPackage(dev, {{u"x", u"one"}, {longest.c_str(), u"thirty-two"}, {u"对话框_底图", u"v"}});
    EXPECT_EQ(GetSkinItem(u"x"), u"one");
    EXPECT_EQ(GetSkinItem(longest), u"thirty-two");
    EXPECT_EQ(GetSkinItem2(u"对话框_底图"), u"v");
    EXPECT_EQ(GetSkinItem(u"missing"), u"");
    EXPECT_EQ(GetSkinItem(longest + u"长"), u"");  // 33 units: never a stored name
    EXPECT_EQ(GetSkinStore().IndexedItems(), 3u);
    EXPECT_TRUE(Notices().empty());
}

// Lookups work on a table held in memory, so rewriting the file has no effect until
// FreeSkinReaderBuffers() drops that table. A test that writes a second package has to call it in
// between.
TEST_F(SkinReaderTest, TableIsReadOnceAndFreedWithTheReaderBuffers) {
    WriteSkinPackage(dev, {{u"x", u"old"}});
    EXPECT_EQ(GetSkinItem(u"x"), u"old");
    WriteSkinPackage(dev, {{u"x", u"new"}});
    EXPECT_EQ(GetSkinItem(u"x"), u"old");  // the table read by the first lookup stands
    FreeSkinReaderBuffers();
    EXPECT_EQ(GetSkinItem(u"x"), u"new");
}

TEST_F(SkinReaderTest, RecordsThatNoNameFinds) {
    RawPackage p;
    String name33;
    // Sixteen pairs and a final "c" make 33 units. The record's key is the sum over all of them,
    // 3219, while the 32 units that decode add up to 3120, so neither form of the name matches.
    for (int i = 0; i < 16; ++i) name33 += u"ab";
    name33 += u"c";
    p.Add(name33, u"long").Add(u"", u"empty name").Add(u"ok", u"found");
    // The record is scrambled with its own key, so the name still decodes to "abc". The key is 295
    // where the sum of "abc" is 294, and the lookup refuses it.
    p.records.push_back({static_cast<uint16_t>(GetSkinNameSums(u"abc").sum + 1), u"abc", u"wrong key"});
    WriteSkinPackage(dev, p.Bytes());
    EXPECT_EQ(GetSkinItem(u"ok"), u"found");
    EXPECT_EQ(GetSkinItem(name33), u"");                // decoded as its first 32 units only
    EXPECT_EQ(GetSkinItem(name33.substr(0, 32)), u"");  // whose sums are not the record's key
    EXPECT_EQ(GetSkinItem(u""), u"");
    EXPECT_EQ(GetSkinItem(u"abc"), u"");
    EXPECT_EQ(GetSkinStore().IndexedItems(), 3u);  // the empty name is not indexed
}

TEST_F(SkinReaderTest, NamesSharingAnIndexKeyAnswerEachForItself) {
    RawPackage p;
    // The index key is the product of the alternating and the plain sum. Equal letters cancel in
    // "aa" and "bb", which gives key 0 for both, and "aab" and "baa" share another key. The lookup
    // therefore has to compare the names as well.
    p.Add(u"aa", u"1").Add(u"bb", u"2").Add(u"aab", u"3").Add(u"baa", u"4");
    WriteSkinPackage(dev, p.Bytes());
    EXPECT_EQ(GetSkinItem(u"aa"), u"1");
    EXPECT_EQ(GetSkinItem(u"bb"), u"2");
    EXPECT_EQ(GetSkinItem(u"aab"), u"3");
    EXPECT_EQ(GetSkinItem(u"baa"), u"4");
    EXPECT_EQ(GetSkinItem(u""), u"");  // index key 0 as well
    // Also has index key 0, but no such record exists, so it must not get the value of "aa" or
    // "bb".
    EXPECT_EQ(GetSkinItem(u"cc"), u"");
    EXPECT_TRUE(Notices().empty());
}

TEST_F(SkinReaderTest, DuplicateIsReportedOnceAndIndexingGoesOn) {
    RawPackage p;
    p.Add(u"aa", u"first").Add(u"aa", u"second").Add(u"cc", u"later").Add(u"cc", u"again");
    WriteSkinPackage(dev, p.Bytes());
    EXPECT_EQ(GetSkinItem(u"aa"), u"first");
    EXPECT_EQ(GetSkinItem(u"cc"), u"later");
    // The report consists of a heading and the name twice, and it appears for the first duplicate
    // only. The second "cc" adds nothing, and for both names the first record wins.
    EXPECT_EQ(Notices(), (std::vector<String>{u"配置项重复！", u"aa", u"aa"}));
    EXPECT_EQ(GetSkinItem(u"aa"), u"first");
    EXPECT_TRUE(Notices().empty());
}

// Counts the calls the store makes to its host while it ends the program.
struct CountingHost : ISkinPackageHost {
    void RemoveVirtualPorts() override { ++removed; }
    int removed = 0;
};

TEST_F(SkinReaderTest, MissingPackageEndsTheProgramOnce) {
    CountingHost host;
    GetSkinStore().SetHost(&host);
    // Records the exit code instead of leaving, so the lookup returns an empty string and the test
    // can go on to check what was done.
    RecordedFatalExits exits;
    EXPECT_EQ(GetSkinItem(u"abc"), u"");
    EXPECT_EQ(host.removed, 1);
    EXPECT_EQ(exits.codes, std::vector<int>{1});
    EXPECT_EQ(dev.ReadFile("vkr/USER/ExitMsg.LOG"), platform::Utf16ToGbk(u"缺少资源文件RES_800x480.lds\r\n"));
    // Handled once: no second attempt, even when the file appears meanwhile.
    WriteSkinPackage(dev, {{u"abc", u"1"}});
    EXPECT_EQ(GetSkinItem(u"abc"), u"");
    EXPECT_FALSE(OpenSkinPackage());
    EXPECT_EQ(exits.codes.size(), 1u);
    EXPECT_EQ(host.removed, 1);
    // The store outlives this test, so it must let go of the host before the local object is
    // destroyed.
    GetSkinStore().SetHost(nullptr);
}

TEST_F(SkinReaderTest, EmptyPackageIsUsable) {
    // The file holds just the four bytes of the count. That is a valid package, whereas a file of
    // 0 bytes is handled like a missing one.
    RawPackage p;
    p.count = 0;
    WriteSkinPackage(dev, p.Bytes());
    RecordedFatalExits exits;
    EXPECT_EQ(GetSkinItem(u"abc"), u"");
    EXPECT_TRUE(OpenSkinPackage());
    EXPECT_TRUE(exits.codes.empty());
}

// A package that cannot be read whole ends the program as a missing one does, with the
// same exit log line, before any item is looked up or reported missing.
TEST_F(SkinReaderTest, UnreadablePackagesAreHandledAsMissing) {
    SkinPackageWriter writer;
    ASSERT_TRUE(writer.AddText(u"abc", u"{1,2}"));
    ASSERT_TRUE(writer.AddImage(u"img", SKIN_IMAGE_PNG, std::vector<uint8_t>(2000, 7)));
    const std::vector<uint8_t> sound = writer.Build();
    RawPackage records;
    records.Add(u"abc", u"{1,2}").Add(u"two", u"2").Add(u"three", u"3");
    std::vector<uint8_t> random(5000);
    // A fixed seed gives the same bytes on every run.
    std::mt19937 noise(28);
    for (uint8_t& b : random) b = static_cast<uint8_t>(noise());
    // Sets the announced count to a fixed value far above the limit of 102400, so the outcome does
    // not rest on the random bytes.
    WriteLe32(random.data(), 3189192276u);
    struct Row {
        const char* form;
        std::vector<uint8_t> bytes;
    };
    // Takes the package by value, so one row's count and cut do not carry over to the next.
    auto with = [](RawPackage p, uint32_t count, size_t cut) {
        p.count = count;
        p.cut = cut;
        return p.Bytes();
    };
    // The count 102401 is one above the limit. 102400 is allowed, but only three records follow,
    // so the length gives it away. Half of the sound package is (4 + 2 * 258 + 2000) / 2 = 1260
    // bytes: both records end at 520, but the picture would reach to 2520.
    const Row rows[] = {
        {"0 bytes", {}},
        {"1 byte", {0x03}},
        {"3 bytes", {0x03, 0, 0}},
        {"random bytes", random},
        {"count above the limit", with(records, 102401, 0)},
        {"the last record cut", with(records, UINT32_MAX, 100)},
        {"more records announced than there are", with(records, 102400, 0)},
        {"cut in half (the records whole)",
         std::vector<uint8_t>(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(sound.size() / 2))},
        {"the last picture byte cut", std::vector<uint8_t>(sound.begin(), sound.end() - 1)},
    };
    CountingHost host;
    GetSkinStore().SetHost(&host);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.form);
        // Also clears the mark that the package was already dealt with; without this, the rows
        // after the first would record no exit.
        FreeSkinReaderBuffers();
        // Removed so that the line read below was written for this row.
        std::filesystem::remove(dev.ProgramFile("USER/ExitMsg.LOG"));
        host.removed = 0;
        WriteSkinPackage(dev, r.bytes);
        RecordedFatalExits exits;
        POINT pt;
        EXPECT_EQ(GetSkinPoint(pt, u"abc"), 0);
        EXPECT_EQ(exits.codes, std::vector<int>{1});
        EXPECT_EQ(host.removed, 1);
        EXPECT_EQ(dev.ReadFile("vkr/USER/ExitMsg.LOG"), platform::Utf16ToGbk(u"缺少资源文件RES_800x480.lds\r\n"));
        // Handled once, as a missing package: nothing more is read from it.
        EXPECT_EQ(GetSkinItem(u"abc"), u"");
        EXPECT_FALSE(OpenSkinPackage());
        EXPECT_EQ(exits.codes.size(), 1u);
        EXPECT_EQ(GetSkinStore().IndexedItems(), 0u);
    }
    // The whole package reads.
    FreeSkinReaderBuffers();
    WriteSkinPackage(dev, sound);
    RecordedFatalExits exits;
    EXPECT_EQ(GetSkinItem(u"abc"), u"{1,2}");
    EXPECT_TRUE(exits.codes.empty());
    GetSkinStore().SetHost(nullptr);
}

// The hook throws out of the lookup. The second call returns quietly, which requires the package
// to be marked as handled before the exit is asked for.
TEST_F(SkinReaderTest, MissingPackageWithAThrowingHook) {
    RecordedFatalExits exits(true);
    EXPECT_THROW(GetSkinItem(u"abc"), FatalExitThrown);
    EXPECT_EQ(GetSkinItem(u"abc"), u"");  // the state stayed sound
}

TEST_F(SkinReaderTest, TypedGetters) {
    WriteSkinPackage(dev, {{u"c300", u"{300,0,0}"},
                           {u"cneg", u"{-1,256,7}"},
                           {u"c2", u"{1,2}"},
                           {u"i12", u"12px"},
                           {u"ipx", u"px"},
                           {u"iempty", u""},
                           {u"p", u"{10,-20}"},
                           {u"p5", u"{5}"},
                           {u"r4", u"{1,2,3,4}"},
                           {u"r3", u"{1,2,3}"},
                           {u"pair", u"7|8"},
                           {u"pair1", u"3"}});
    struct Row {
        const char* what;
        std::function<std::string()> get;
        std::string result;
        // Whether the getter is expected to show a notice; a value can be poor and still raise
        // none, as "px" read as an integer does.
        bool report;
    };
    auto point = [](const char16_t* name, int flag) {
        return [=] {
            // The inner lambda copies name and flag because it runs after the outer one has
            // returned.
            POINT pt{};
            const int ok = GetSkinPoint2(pt, name, flag);
            return std::to_string(pt.x) + "," + std::to_string(pt.y) + (ok ? "" : " failed");
        };
    };
    auto rect = [](const char16_t* name) {
        return [=] {
            RECT r{};
            const int ok = GetSkinRect(r, name);
            return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                   std::to_string(r.bottom) + (ok ? "" : " failed");
        };
    };
    auto color = [](const char16_t* name) { return [=] { return std::to_string(GetSkinColor(name)); }; };
    auto integer = [](const char16_t* name) { return [=] { return std::to_string(GetSkinInt(name)); }; };
    // Colour fields keep their low byte, red lowest: 300 gives 300 - 256 = 44, and {-1,256,7}
    // gives 255, 0 and 7. Fields that do not convert keep a default, 0 in colours and rectangles
    // and -1 in points, so "{5}" reads as 5,-1. An integer takes its leading digits, 12 from
    // "12px".
    const Row rows[] = {
        {"colour 300 -> red 44", color(u"c300"), "44", false},
        {"colour -1,256,7", color(u"cneg"), std::to_string(255 | 0 << 8 | 7 << 16), false},
        {"colour, 2 fields", color(u"c2"), std::to_string(1 | 2 << 8), true},
        {"integer 12px", integer(u"i12"), "12", false},
        {"integer px", integer(u"ipx"), "0", false},
        {"integer empty", integer(u"iempty"), "0", true},
        {"integer missing", integer(u"none"), "0", true},
        {"point", point(u"p", 1), "10,-20", false},
        {"point {5}", point(u"p5", 1), "5,-1 failed", true},
        {"point missing", point(u"none", 1), "-1,-1 failed", true},
        {"point missing, flag 0", point(u"none", 0), "-1,-1 failed", false},
        {"point through the first entry", [] {
             POINT pt{};
             GetSkinPoint(pt, u"none");
             return std::to_string(pt.x);
         }, "-1", true},
        {"rectangle", rect(u"r4"), "1,2,3,4", false},
        {"rectangle, 3 fields", rect(u"r3"), "1,2,3,0 failed", true},
        {"rectangle missing", rect(u"none"), "0,0,0,0 failed", true},
        {"integer twin", [] { return std::to_string(GetSkinInt2(u"i12")); }, "12", false},
        {"colour twin", [] { return std::to_string(GetSkinColor2(u"c300")); }, "44", false},
        {"rectangle twin", [] {
             RECT r{};
             const int ok = GetSkinRect2(r, u"r4");
             return std::to_string(ok) + ":" + std::to_string(r.bottom);
         }, "1:4", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.get(), r.result) << r.what;
        // Notices() empties the list for the next row, so a surplus message is blamed on the right
        // getter.
        EXPECT_EQ(Notices().size(), r.report ? 1u : 0u) << r.what;
    }
    ReportMissingSkinItem(u"名字");
    EXPECT_EQ(Notices(), std::vector<String>{u"找不到项目配置:名字"});

    // Returns the first of the two numbers. An incomplete or absent pair gives 0 and asks the main
    // window to close, without a notice; the two bad lookups below make two requests.
    EXPECT_EQ(GetSkinPair(u"pair"), 7);
    EXPECT_EQ(Closes(), 0u);
    EXPECT_EQ(GetSkinPair(u"pair1"), 0);
    EXPECT_EQ(GetSkinPair(u"none"), 0);
    EXPECT_EQ(Closes(), 2u);
    EXPECT_TRUE(Notices().empty());
}

// Runs in the base fixture, so the picture goes through the decoder normally in place and not
// through RecordingDecoder.
TEST_F(SkinReaderTest, PngWithAlphaDecodesToItsSize) {
    platform::Image picture;
    picture.width = 3;
    picture.height = 2;
    picture.hasAlpha = true;
    // Six pixels for 3 x 2, with opaque, partly and fully transparent ones. Comparing them
    // unchanged would show a decoder that multiplies colours by alpha, since 0x40102030 would come
    // out darker.
    picture.pixels = {0xFF0000FFu, 0x80FF0000u, 0x00000000u, 0xFF00FF00u, 0x40102030u, 0xFFFFFFFFu};
    SkinPackageWriter writer;
    ASSERT_TRUE(writer.AddImage(u"主_背景", SKIN_IMAGE_PNG, platform::EncodePng(picture)));
    WriteSkinPackage(dev, writer);
    std::unique_ptr<platform::Image> image = LoadPackageImage(GetSkinItem(u"主_背景"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_TRUE(image->hasAlpha);
    EXPECT_EQ(image->pixels, picture.pixels);
    EXPECT_EQ(Closes(), 0u);
}

// ---- Images ---------------------------------------------------------------------------------

std::vector<uint8_t> g_decoded;
// -1 means that the decoder has not been called since the last reset.
int g_decodedType = -1;

std::unique_ptr<platform::Image> RecordingDecoder(int type, const uint8_t* data, size_t size) {
    // Copies the bytes, so the tests can compare them after the caller's buffer is gone.
    g_decoded.assign(data, data + size);
    g_decodedType = type;
    auto image = std::make_unique<platform::Image>();
    image->width = image->height = 1;
    image->pixels = {0xFF000000u};
    return image;
}

// Puts RecordingDecoder in place for the length of a test. The decoder is shared state, so the
// destructor restores the former one, even if the test has installed another in the meantime.
class SkinImageTest : public SkinReaderTest {
protected:
    SkinImageTest() : m_previous(SetSkinImageDecoder(RecordingDecoder)) {
        g_decoded.clear();
        g_decodedType = -1;
    }
    ~SkinImageTest() override { SetSkinImageDecoder(m_previous); }

    static std::vector<uint8_t> Pattern(size_t n) {
        std::vector<uint8_t> b(n);
        // Neighbouring bytes differ, and as 31 is odd the pattern repeats only after 256 bytes. A
        // blob read from a slightly wrong offset therefore does not compare equal.
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + 5);
        return b;
    }

    SkinImageDecoder m_previous;
};

TEST_F(SkinImageTest, DecoderGetsThePlainBlob) {
    SkinPackageWriter writer;
    ASSERT_TRUE(writer.AddImage(u"img64", 3, Pattern(64)));
    ASSERT_TRUE(writer.AddImage(u"img65", 2, Pattern(65)));
    const std::vector<uint8_t> package = writer.Build();
    WriteSkinPackage(dev, package);

    // Pictures follow the records: 4 + 2 * 258 = 520. The values read type|offset|size, so the
    // first picture is at 520 and the second, after 64 bytes, at 584.
    const size_t blobs = 4 + 2 * kSkinRecordSize;
    EXPECT_EQ(GetSkinItem(u"img64"), platform::Format(u"3|%d|64", static_cast<int>(blobs)));
    EXPECT_EQ(GetSkinItem(u"img65"), platform::Format(u"2|%d|65", static_cast<int>(blobs + 64)));
    const std::vector<uint8_t> plain64 = Pattern(64), plain65 = Pattern(65);
    EXPECT_TRUE(std::equal(plain64.begin(), plain64.end(), package.begin() + blobs));  // stored plain
    // The mask is the last 64 bytes of the blob. In a blob of 65 bytes it starts at byte 1, so
    // only byte 0 is changed: 5 ^ 36 = 33. With 64 bytes there is nothing in front of the mask,
    // and the blob stays plain.
    EXPECT_EQ(package[blobs + 64], plain65[0] ^ plain65[1]);                           // stored scrambled

    EXPECT_NE(LoadPackageImage(GetSkinItem(u"img64")), nullptr);
    EXPECT_EQ(g_decoded, plain64);
    EXPECT_EQ(g_decodedType, 3);
    EXPECT_NE(LoadPackageImage(GetSkinItem(u"img65")), nullptr);
    EXPECT_EQ(g_decoded, plain65);
    EXPECT_EQ(g_decodedType, 2);
    EXPECT_EQ(Closes(), 0u);
}

TEST_F(SkinImageTest, BadImageValues) {
    SkinPackageWriter writer;
    ASSERT_TRUE(writer.AddImage(u"img", 3, Pattern(100)));
    WriteSkinPackage(dev, writer);
    // The package is 4 + 258 + 100 = 362 bytes long and the picture starts at 262, so a size of
    // 101 reaches one byte too far.
    const int64_t end = 4 + kSkinRecordSize + 100;
    struct Row {
        String value;
        bool closes;
    };
    // A value with three numbers that names a refused type or a range outside the package asks the
    // main window to close. A value with fewer than three numbers yields no image and no request.
    // The row with two values of 2147483647 matters because their sum does not fit in 32-bit int.
    const Row rows[] = {
        {platform::Format(u"3|%d|100", static_cast<int>(end - 100)), false},  // the good one
        {platform::Format(u"1|%d|100", static_cast<int>(end - 100)), true},   // GIF
        {platform::Format(u"4|%d|100", static_cast<int>(end - 100)), true},
        {platform::Format(u"3|%d|101", static_cast<int>(end - 100)), true},  // one byte past the end
        {platform::Format(u"3|%d|1", static_cast<int>(end)), true},
        {u"3|999999|10", true},
        {u"3|4|0", true},
        {u"3|4|-5", true},
        {u"3|-1|10", true},
        {u"3|4|2147483647", true},
        {u"3|2147483647|2147483647", true},
        {u"3|100", false},
        {u"", false},
        {u"3|4|99999999999", false},  // a field out of range does not convert
    };
    for (const Row& r : rows) {
        const size_t before = Closes();
        // Reset for each row; otherwise the type left by the good first row would look like a
        // decode in the later ones.
        g_decodedType = -1;
        const bool good = LoadPackageImage(r.value) != nullptr;
        EXPECT_EQ(good, &r == &rows[0]) << platform::Utf16ToUtf8(r.value);
        EXPECT_EQ(Closes() - before, r.closes ? 1u : 0u) << platform::Utf16ToUtf8(r.value);
        if (!good) {
            EXPECT_EQ(g_decodedType, -1) << platform::Utf16ToUtf8(r.value);  // nothing decoded
        }
    }
    EXPECT_TRUE(Notices().empty());
}

TEST_F(SkinImageTest, DecodeFailureClosesTheMainWindow) {
    SkinPackageWriter writer;
    ASSERT_TRUE(writer.AddImage(u"img", 3, Pattern(80)));
    WriteSkinPackage(dev, writer);
    // Replaces the recording decoder with one that fails, so the value and the range are good and
    // the close request can come only from the decoding step.
    SetSkinImageDecoder([](int, const uint8_t*, size_t) { return std::unique_ptr<platform::Image>(); });
    EXPECT_EQ(LoadPackageImage(GetSkinItem(u"img")), nullptr);
    EXPECT_EQ(Closes(), 1u);
}

}  // namespace

/*
 * Checks how the central object keeps its settings in prevset.dat and in the registry. A CAppCore
 * loads both as it is built and saves them when asked and once more when destroyed, so the tests
 * put the files in place first, then build a core and look at its fields, or let one core go out
 * of scope before the next reads what it left. Damaged files are made by hand with a valid check
 * byte, so that the length and value rules are reached. A capturing message sink shows whether a
 * load complained or stayed silent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/appcore/app_core.h"
#include "core/message_sink.h"
#include "platform/audio/audio_capture.h"
#include "platform/base/registry.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"
#include "support/voice_pack_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for the message box: it answers at once and keeps what was asked. The three vectors
// grow together, so index i in each belongs to the same notice.
class CapturingSink : public IMessageSink {
public:
    int ShowMessage(platform::StringView text, int type, int ms) override {
        texts.emplace_back(text);
        types.push_back(type);
        times.push_back(ms);
        return ID_OK;
    }
    std::vector<platform::String> texts;
    std::vector<int> types, times;
};

// prevset.dat written here from the byte offsets of the format, apart from the program's
// own writer.
struct PrevsetFile {
    // The values differ from those in ExpectDefaults (quiet speed 40 against 20, warnings 0
    // against 1), so a file that was wrongly taken over, even in part, shows up. `points` holds x
    // and y pairs: the warning overlay, the radar overlay, then the floating speed.
    uint16_t settings[6] = {3, 40, 0, 5, 1, 0xFFFF};
    uint32_t warningsOn = 0;
    int32_t points[6] = {10, 20, 30, 40, 50, 60};
    uint32_t settingsWord = 7, volume = 0x00420042, playMode = 0;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    uint32_t rawLog = 1;

    // Resulting offsets: settings at 255, warnings at 267, points at 271, settings word at 295,
    // volume at 299, play mode at 303, entry count at 307, entries from 311. Each entry adds 1040
    // bytes, then come the log switch and the check byte, so n entries give 316 + 1040n bytes.
    Bytes Build() const {
        Bytes b(255, 0xA5);
        // Low byte first, written by hand so that the layout does not depend on the machine's byte
        // order.
        auto u16 = [&](uint16_t v) {
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        };
        for (uint16_t v : settings) u16(v);
        u32(warningsOn);
        for (int32_t v : points) u32(uint32_t(v));
        u32(settingsWord);
        u32(volume);
        u32(playMode);
        u32(uint32_t(entries.size()));
        // Both strings take a fixed 260 units (520 bytes) padded with zeros. A string of exactly
        // 260 units leaves no terminator, which FieldRules uses.
        for (const auto& [path, icon] : entries)
            for (const std::u16string* s : {&path, &icon})
                for (size_t i = 0; i < 260; ++i) u16(i < s->size() ? (*s)[i] : 0);
        u32(rawLog);
        return Seal(std::move(b));
    }
    // XOR of all bytes, starting from 1. Resealing a cut or altered body keeps the check valid, so
    // only the rule under test can reject it. An empty body seals to the single byte 0x01.
    static Bytes Seal(Bytes b) {
        uint8_t c = 0x01;
        for (uint8_t x : b) c ^= x;
        b.push_back(c);
        return b;
    }
};

// Widens each byte before shifting, so a high top byte cannot overflow a signed int. The caller
// makes sure that at + 3 is inside the buffer.
uint32_t U32At(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class SettingsTest : public ::testing::Test {
protected:
    // The sink goes in before a test builds its core, since loading may already show a notice.
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    SettingsTest() {
        old = SetMessageSink(&sink);
        // The voice volume lives in the sound output, which a clip pack opens.
        EXPECT_TRUE(WriteTestPack(dev.ProgramFile("voice.dat"), {ConstClip(u"di", 1)}));
        WriteCoreSkin(dev);
    }
    ~SettingsTest() override { SetMessageSink(old); }

    void WritePrevset(const Bytes& b) { dev.WriteFile("vkr/prevset.dat", std::string(b.begin(), b.end())); }
    Bytes ReadPrevset() {
        std::string s = dev.ReadFile("vkr/prevset.dat");
        return Bytes(s.begin(), s.end());
    }
    static NAVI_ENTRY* Entry(const std::u16string& path, const std::u16string& icon) {
        // The braces zero the whole entry and copy() adds no terminator, so stopping at 259 units
        // keeps the last one zero.
        NAVI_ENTRY* e = new NAVI_ENTRY{};
        path.copy(e->szExePath, 259);
        icon.copy(e->szIconPath, 259);
        return e;
    }
    void ExpectDefaults(CAppCore& core) {
        EXPECT_EQ(core.m_nVolume, 0xFFFFu);
        EXPECT_EQ(core.m_bWarningsOn, 1u);
        EXPECT_EQ(core.m_nPlayMode, 1);
        EXPECT_EQ(core.m_dwSettingsWord, 1u);
        EXPECT_EQ(core.GetGpsInfo()->settings.wQuietSpeed, 20);
        EXPECT_EQ(core.m_ptWarnOverlay.x, 120);
        EXPECT_TRUE(core.m_arrNaviEntries.empty());
    }

    TempDevice dev;
    platform::CaptureAudio audio;
    platform::FakeClock clock{5000};
    CapturingSink sink;
    IMessageSink* old = nullptr;
};

TEST_F(SettingsTest, SavedFieldsAtTheirOffsetsAndBack) {
    {
        CAppCore core(clock);
        core.GetGpsInfo()->settings = {1, 60, 0, 3, 1, 0xFFFF};
        core.m_bWarningsOn = 0;
        core.m_ptWarnOverlay = {100, 200};
        core.m_ptRadarOverlay = {300, 400};
        core.m_ptSpeedFloat = {5, 6};
        core.m_dwSettingsWord = 9;
        core.m_nVolume = 0x11223344;
        core.m_nPlayMode = 0;
        core.m_arrNaviEntries.push_back(Entry(u"\\SDMMC\\导航\\navi.exe", u"\\SDMMC\\icon.png"));
        core.m_gpsManager.SetSaveLog(1);
        core.m_bLyricsOn = 1;
        core.m_rcLyrics = {-1, 2, 3, 4};
        core.SaveSettings();

        const Bytes b = ReadPrevset();
        ASSERT_EQ(b.size(), 316u + 1040u);
        // Byte 257 is the low byte of the second settings word, the quiet speed (255 + 2). Further
        // down, 283 is the fourth point value, the radar overlay's y (271 + 3 * 4), and 311 + 520
        // is where the icon path starts.
        EXPECT_EQ(b[257], 60);
        EXPECT_EQ(U32At(b, 267), 0u);
        EXPECT_EQ(U32At(b, 271), 100u);
        EXPECT_EQ(U32At(b, 283), 400u);
        EXPECT_EQ(U32At(b, 299), 0x11223344u);
        EXPECT_EQ(U32At(b, 307), 1u);
        EXPECT_EQ(b[311], '\\');
        EXPECT_EQ(b[311 + 520], '\\');
        EXPECT_EQ(U32At(b, 311 + 1040), 1u);
        uint8_t c = 0x01;
        for (size_t i = 0; i + 1 < b.size(); ++i) c ^= b[i];
        EXPECT_EQ(b.back(), c);
    }  // the destructor saves once more

    // Built only after the first core is gone, so it reads the file left by that core's last save.
    CAppCore core(clock);
    const GPS_SETTINGS_BLOCK& s = core.GetGpsInfo()->settings;
    EXPECT_EQ((std::vector<int>{s.wRadarMode, s.wQuietSpeed, s.wMute, s.wAlertClasses, s.wVoiceMode}),
              (std::vector<int>{1, 60, 0, 3, 1}));
    EXPECT_EQ(core.m_bWarningsOn, 0u);
    EXPECT_EQ(core.m_ptRadarOverlay.y, 400);
    EXPECT_EQ(core.m_ptSpeedFloat.x, 5);
    EXPECT_EQ(core.m_dwSettingsWord, 9u);
    EXPECT_EQ(core.m_nVolume, 0x11223344u);
    EXPECT_EQ(core.GetVolume(), 0x11223344u);  // applied
    EXPECT_EQ(core.m_nPlayMode, 0);
    ASSERT_EQ(core.m_arrNaviEntries.size(), 1u);
    EXPECT_EQ(platform::String(core.m_arrNaviEntries[0]->szExePath), u"\\SDMMC\\导航\\navi.exe");
    EXPECT_EQ(platform::String(core.m_arrNaviEntries[0]->szIconPath), u"\\SDMMC\\icon.png");
    EXPECT_EQ(core.m_gpsManager.GetSaveLog(), 1);
    EXPECT_EQ(core.m_bLyricsOn, 1);
    EXPECT_EQ((std::vector<int>{core.m_rcLyrics.left, core.m_rcLyrics.top, core.m_rcLyrics.right, core.m_rcLyrics.bottom}),
              (std::vector<int>{-1, 2, 3, 4}));
    EXPECT_TRUE(sink.texts.empty());
}

TEST_F(SettingsTest, SizesAndTwoSavesDifferOnlyInFillerAndCheck) {
    CAppCore core(clock);
    core.SaveSettings();
    const Bytes first = ReadPrevset();
    EXPECT_EQ(first.size(), 316u);
    clock.Advance(1234);
    core.SaveSettings();
    const Bytes second = ReadPrevset();
    ASSERT_EQ(second.size(), 316u);
    // The filler must change between saves while bytes 255 to 314 stay equal. The last byte is
    // left out of the second comparison because the check covers the filler too.
    EXPECT_NE(Bytes(first.begin(), first.begin() + 255), Bytes(second.begin(), second.begin() + 255));
    EXPECT_EQ(Bytes(first.begin() + 255, first.end() - 1), Bytes(second.begin() + 255, second.end() - 1));

    // 39 entries give 316 + 39 * 1040 = 40876 bytes.
    for (int i = 0; i < 39; ++i) core.m_arrNaviEntries.push_back(Entry(u"a.exe", u""));
    core.SaveSettings();
    EXPECT_EQ(ReadPrevset().size(), 40876u);
    // No temporary is left beside it.
    // prevset.dat, registry.txt, voice.dat and the skin package
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dev.Program()), {}), 4);
}

TEST_F(SettingsTest, MoreThan39EntriesSaveAndReload) {
    {
        CAppCore core(clock);
        // No explicit save: the destructor at the end of this block writes the 45 entries.
        for (int i = 0; i < 45; ++i) core.m_arrNaviEntries.push_back(Entry(platform::Format(u"n%d.exe", i), u""));
    }
    EXPECT_EQ(ReadPrevset().size(), 316u + 45u * 1040u);
    CAppCore core(clock);
    ASSERT_EQ(core.m_arrNaviEntries.size(), 45u);
    EXPECT_EQ(platform::String(core.m_arrNaviEntries[44]->szExePath), u"n44.exe");
}

TEST_F(SettingsTest, AnyChangedByteGivesTheNoticeAndDefaults) {
    PrevsetFile f;
    f.entries = {{u"x.exe", u"y.png"}};
    const Bytes good = f.Build();
    // One position in each kind of content: filler, quiet speed, volume, the entry's path (311 to
    // 830) and the check byte itself. Flipping a single bit always changes the XOR, so none can go
    // unnoticed.
    for (size_t at : {size_t(0), size_t(257), size_t(300), size_t(400), good.size() - 1}) {
        Bytes bad = good;
        bad[at] ^= 0x10;
        WritePrevset(bad);
        sink.texts.clear();
        CAppCore core(clock);
        ASSERT_EQ(sink.texts.size(), 1u) << at;
        EXPECT_EQ(sink.texts[0], u"读取旧版本设置失败，系统将恢复默认参数");
        EXPECT_EQ(sink.types[0], MB_TYPE_TIMED);
        EXPECT_EQ(sink.times[0], 1200);
        ExpectDefaults(core);
        std::filesystem::remove(dev.ProgramFile("prevset.dat"));
    }
}

TEST_F(SettingsTest, DamagedLengthsAreRejectedWithoutReadingPastTheEnd) {
    // The bodies below drop the old check byte before they are altered, and Seal() adds a new one.
    // Five announced entries would need 5516 bytes where 316 exist; the cut at 300 falls inside
    // the volume field; the extra byte makes 317.
    const Bytes good = PrevsetFile{}.Build();  // 316 bytes, no entries
    Bytes countTooLarge(good.begin(), good.end() - 1);
    countTooLarge[307] = 5;  // five entries announced, none there
    Bytes oneTooMany(good.begin(), good.end() - 1);
    oneTooMany.push_back(0);
    const Bytes cases[] = {
        Bytes{0x01},  // passes the check byte alone
        Bytes{},
        PrevsetFile::Seal(Bytes(good.begin(), good.begin() + 300)),
        PrevsetFile::Seal(countTooLarge),
        PrevsetFile::Seal(oneTooMany),
    };
    for (const Bytes& b : cases) {
        WritePrevset(b);
        sink.texts.clear();
        CAppCore core(clock);
        EXPECT_EQ(sink.texts.size(), 1u) << b.size();
        ExpectDefaults(core);
    }
}

TEST_F(SettingsTest, UnknownQuietSpeedIgnoresTheWholeFileSilently) {
    // The check byte is right here, so no notice is due, yet one unaccepted quiet speed discards
    // everything else as well: the entry is not loaded and the log switch stays 0 although the
    // file says 1.
    for (uint16_t quiet : {25, 110, 10, 0}) {
        PrevsetFile f;
        f.settings[1] = quiet;
        f.entries = {{u"x.exe", u""}};
        WritePrevset(f.Build());
        sink.texts.clear();
        CAppCore core(clock);
        EXPECT_TRUE(sink.texts.empty());
        ExpectDefaults(core);
        EXPECT_EQ(core.m_gpsManager.GetSaveLog(), 0);
    }
}

TEST_F(SettingsTest, FieldRules) {
    // Unlike a bad quiet speed, these values are dealt with one by one and the rest of the file
    // still counts: the warning overlay's x of 800 is refused while the radar overlay's 30 from
    // the same list is taken.
    PrevsetFile f;
    f.settings[2] = 1;                         // saved while muted
    f.points[0] = 800;                         // off an 800-wide screen
    f.points[1] = 0;
    f.rawLog = 2;                              // not a switch value
    std::u16string longPath(260, u'p');        // no terminator within the field
    f.entries = {{longPath, longPath}};
    WritePrevset(f.Build());
    CAppCore core(clock);
    EXPECT_TRUE(sink.texts.empty());
    EXPECT_EQ(core.GetGpsInfo()->settings.wMute, 0);  // starts unmuted
    EXPECT_EQ(core.GetVolume(), 0x00420042u);          // the voice volume was still applied
    EXPECT_EQ(core.m_ptWarnOverlay.x, 120);            // the skin's position stays
    EXPECT_EQ(core.m_ptRadarOverlay.x, 30);
    EXPECT_EQ(core.m_gpsManager.GetSaveLog(), 0);
    ASSERT_EQ(core.m_arrNaviEntries.size(), 1u);
    EXPECT_EQ(platform::BoundedLength(core.m_arrNaviEntries[0]->szExePath, 260), 259u);
    EXPECT_EQ(platform::BoundedLength(core.m_arrNaviEntries[0]->szIconPath, 260), 259u);
}

TEST_F(SettingsTest, RegistryValues) {
    {
        CAppCore core(clock);
        EXPECT_EQ(core.m_bLyricsOn, 0);
        EXPECT_EQ(core.m_rcLyrics.right, 0);
        platform::RegistryKey key;
        // Building a core only reads: the key must not exist until the first save creates it.
        EXPECT_FALSE(key.Open(platform::RegistryHive::CurrentUser, u"QUINTAR_VKR"));
        core.m_rcLyrics = {10, 20, 30, 40};
        core.SaveSettings();
        ASSERT_TRUE(key.Open(platform::RegistryHive::CurrentUser, u"QUINTAR_VKR"));
        platform::String rect;
        // Starts at a value the save never writes, so the 0 below must come from the query.
        uint32_t on = 9;
        EXPECT_TRUE(key.QueryString(u"lrc_rect", rect));
        EXPECT_EQ(rect, u"10|20|30|40");
        EXPECT_TRUE(key.QueryDword(u"lrc_on", on));
        EXPECT_EQ(on, 0u);
    }

    struct Case {
        const char16_t* rect;
        int expected[4];
    };
    // Missing numbers become 0, leading blanks and trailing junk are skipped, and too large a
    // number stops at INT32_MAX. Parsing ends at the first field that is no number, so "x|2|3|4"
    // gives four zeros and not 0, 2, 3, 4.
    const Case cases[] = {
        {u"1|2|3", {1, 2, 3, 0}},
        {u" 5| -6|7|8junk", {5, -6, 7, 8}},
        {u"x|2|3|4", {0, 0, 0, 0}},
        {u"99999999999|1|2|3", {INT32_MAX, 1, 2, 3}},
        {u"", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        platform::RegistryKey key;
        // Written anew each round, because the previous core's destructor has saved its own values
        // over them.
        ASSERT_TRUE(key.Create(platform::RegistryHive::CurrentUser, u"QUINTAR_VKR"));
        key.SetString(u"lrc_rect", c.rect);
        key.SetString(u"lrc_on", u"1");  // the wrong type counts as missing
        {
            auto core = std::make_unique<CAppCore>(clock);
            EXPECT_EQ(core->m_bLyricsOn, 0);
            EXPECT_EQ((std::vector<int>{core->m_rcLyrics.left, core->m_rcLyrics.top, core->m_rcLyrics.right,
                                        core->m_rcLyrics.bottom}),
                      (std::vector<int>(c.expected, c.expected + 4)))
                << platform::Utf16ToUtf8(c.rect);
        }
    }

    // A text longer than the 200-byte buffer counts as missing.
    platform::RegistryKey key;
    key.Create(platform::RegistryHive::CurrentUser, u"QUINTAR_VKR");
    // 7 + 100 characters of two bytes each make 214 bytes. The valid switch beside it must still
    // load, so one unusable value does not spoil the other.
    key.SetString(u"lrc_rect", u"1|2|3|4" + platform::String(100, u' '));
    key.SetDword(u"lrc_on", 1);
    CAppCore core(clock);
    EXPECT_EQ(core.m_bLyricsOn, 1);
    EXPECT_EQ(core.m_rcLyrics.left, 0);
}

}  // namespace

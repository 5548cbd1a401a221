/*
 * Checks how the settings file becomes text and how values are read from it: LoadSettingsText
 * converts the GBK bytes, lower-cases and caches them, GetKeyValue cuts out a value, and
 * ParseLeadingInt turns leading digits into a number. The cache outlives a single test, so the
 * fixture reloads with LoadSettingsText(1) before and after each one, while LoadSettingsText(0)
 * may answer from the cache. The conversion functions are also tested directly, with the library's
 * loads and open handles counted.
 */
#include "core/settings_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/stored_names.h"
#include "platform/base/library.h"
#include "support/temp_device.h"

namespace lib = platform::library;

namespace {

TEST(KeyValue, LookupRules) {
    struct Case {
        const char16_t* text;
        const char16_t* key;
        const char16_t* value;
    };
    // The first hit of the key decides: autohide is found inside "xautohide=1", so 1 is returned
    // although an exact autohide=0 follows. Blanks around a value are trimmed, U+3000 included.
    const Case cases[] = {
        {u"sound_volum = 5\r\nautohide=1\r\n", u"sound_volum", u"5"},
        {u"a=1\r\nskin_path=\\sdmmc\\skin", u"skin_path", u"\\sdmmc\\skin"},  // last line, no line feed
        {u"a=1\n", u"", u""},
        {u"a=1\n", u"b", u""},
        {u"foo\nbar = 2\n", u"foo", u"2"},                   // the next '=' lies on a later line
        {u"xautohide=1\nautohide=0\n", u"autohide", u"1"},   // a plain substring search
        {u"voice_style=\u3000女声\t\r\n", u"voice_style", u"女声"},
        {u"key\n", u"key", u""},
        {u"key=\n", u"key", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetKeyValue(c.text, c.key), c.value) << platform::Utf16ToUtf8(c.text);
}

class SettingsTextTest : public ::testing::Test {
protected:
    // dev is built before SetUp runs and holds no settings file yet, so this reload empties what
    // an earlier test left in the cache.
    void SetUp() override { LoadSettingsText(1); }
    void TearDown() override {
        lib::ResetStandIns();
        LoadSettingsText(1);
    }
    void WriteSettings(const std::string& gbk) {
        dev.WriteFile("vkr/" + platform::Utf16ToUtf8(DecodeHiddenString(kNameSettingsText)), gbk);
    }
    static std::string Gbk(const char16_t* text) { return platform::Utf16ToGbk(text); }

    TempDevice dev;
};

TEST_F(SettingsTextTest, ReadsGbkLowerCasedAndCached) {
    WriteSettings(Gbk(u"Sound_Volum = 5\r\nSKIN_PATH=\\SDMMC\\皮肤\r\nFullWidth=Ａ\r\n"));
    platform::String text = LoadSettingsText(0);
    EXPECT_EQ(GetKeyValue(text, u"sound_volum"), u"5");
    EXPECT_EQ(GetKeyValue(text, u"skin_path"), u"\\sdmmc\\皮肤");
    EXPECT_EQ(GetKeyValue(text, u"fullwidth"), u"ａ");

    WriteSettings("sound_volum=9\r\n");
    EXPECT_EQ(GetKeyValue(LoadSettingsText(0), u"sound_volum"), u"5");
    EXPECT_EQ(GetKeyValue(LoadSettingsText(1), u"sound_volum"), u"9");
}

// Empty text does not count as cached, so LoadSettingsText(0) picks up a file that is written
// later.
TEST_F(SettingsTextTest, MissingFileGivesEmptyTextAndIsTriedAgain) {
    EXPECT_EQ(LoadSettingsText(0), u"");
    WriteSettings("");
    EXPECT_EQ(LoadSettingsText(0), u"");  // an empty file, too
    WriteSettings("a=1\n");
    EXPECT_EQ(LoadSettingsText(0), u"a=1\n");
}

TEST_F(SettingsTextTest, OnlyTheFirst2000BytesCount) {
    std::string text = "first=1\r\n" + std::string(2500, '#') + "\r\nlate=2\r\n";
    WriteSettings(text);
    platform::String t = LoadSettingsText(0);
    EXPECT_EQ(t.size(), 2000u);
    EXPECT_EQ(GetKeyValue(t, u"first"), u"1");
    // late= starts at byte 9 + 2500 + 2 = 2511, beyond the limit.
    EXPECT_EQ(GetKeyValue(t, u"late"), u"");
}

TEST_F(SettingsTextTest, CharacterCutAtTheLimitDropsOnlyItself) {
    // 1999 bytes, then a two-byte character across byte 2000.
    std::string text = "autohide=1\r\n" + std::string(1999 - 12, ' ') + Gbk(u"宋") + "tail=1\r\n";
    ASSERT_EQ(text.substr(1999, 2), Gbk(u"宋"));
    WriteSettings(text);
    platform::String t = LoadSettingsText(0);
    // The character's first byte, at index 1999, is within the limit and its second is not; only
    // that half is dropped, and the text before it survives.
    EXPECT_EQ(t.size(), 1999u);
    EXPECT_EQ(GetKeyValue(t, u"autohide"), u"1");
}

TEST_F(SettingsTextTest, FailedConversionLeavesNoText) {
    // The literal is split because the b would otherwise be read as another hex digit of \x20.
    WriteSettings("a=1\r\n\x81\x20" "b=2\r\n");  // an invalid GBK pair in the middle
    EXPECT_EQ(LoadSettingsText(0), u"");

    WriteSettings("a=1\r\n");
    lib::SetStandIn(lib::kTextConversionLibrary, {});
    EXPECT_EQ(LoadSettingsText(1), u"");
    lib::ResetStandIns();
    EXPECT_EQ(LoadSettingsText(1), u"a=1\r\n");
}

TEST(Conversion, LibraryLoadedAndReleasedAroundEachCall) {
    lib::ResetStandIns();
    char16_t out[4] = {u'x', u'x', u'x', u'x'};
    // The result is 0 here although the text was converted, and 0 again for the failures below, so
    // the output buffer is what tells them apart.
    EXPECT_EQ(GbkToUnicode("\xCB\xCE\xCC\xE5", 4, out, sizeof out), 0u);
    EXPECT_EQ(std::u16string(out, 4), (std::u16string{0x5B8B, 0x4F53, 0, 0}));
    char back[8];
    UnicodeToGbk(out, 4, back, sizeof back);
    EXPECT_STREQ(back, "\xCB\xCE\xCC\xE5");
    EXPECT_EQ(lib::StandInLoads(lib::kTextConversionLibrary), 2);
    EXPECT_EQ(lib::StandInHandlesOpen(lib::kTextConversionLibrary), 0);

    // Output too small, unknown encoding: nothing converted, zeroed output.
    char16_t small[1] = {u'x'};
    EXPECT_EQ(GbkToUnicode("ab", 2, small, sizeof small), 0u);
    EXPECT_EQ(small[0], 0);
    char16_t none[2] = {u'x', u'x'};
    EXPECT_EQ(ConvertEncoding("klingon", "ucs-2", "ab", 2, none, sizeof none), 0u);
    EXPECT_EQ(none[0], 0);
}

}  // namespace

// Reading stops at the first character that is no digit, and values outside the int range are
// clamped: 99999999999 gives 2147483647.
TEST(SettingsValue, LeadingIntegerAsAtoiReadsIt) {
    struct Case {
        const char16_t* text;
        int value;
    } cases[] = {{u"4800", 4800}, {u"  -12abc", -12}, {u"+7", 7}, {u"", 0},
                 {u"x9", 0},      {u"99999999999", INT32_MAX}, {u"-99999999999", INT32_MIN}};
    for (const Case& c : cases) EXPECT_EQ(ParseLeadingInt(c.text), c.value) << platform::Utf16ToUtf8(c.text);
}

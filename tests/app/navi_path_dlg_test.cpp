/*
 * Checks the welcome screen's countdown, the browser that picks the navigation program, and the
 * rewriting of one line in the settings. The dialogs' methods are called directly, without taps: a
 * browser test sets m_strNaviPath, calls InitFolder and then FillList, and from there moves by
 * setting m_nSelected before OnSelect. Only the welcome screen also runs through DoModal, timed on
 * the fixture's clock. The line replacement is tried first on plain strings, then on a whole file
 * in the temporary device tree.
 */
#include "app/navi_path_dlg.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/welcome_dlg.h"
#include "skin/skin_ui_fixture.h"

namespace {

using platform::String;
using Names = std::vector<std::string>;

class NaviPathTest : public SkinUiTest {
protected:
    static Names RowNames(const CNaviPathDlg& d) {
        Names out;
        for (const CNaviPathDlg::Row& r : d.m_arrRows) out.push_back(platform::Utf16ToUtf8(r.name));
        return out;
    }
};

TEST_F(NaviPathTest, WelcomeCountsDownAndClosesAtTheSeventhTick) {
    CWelcomeDlg counting;
    // The text before the first tick is recorded too, which is why 6 stands twice: six ticks give
    // seven texts, and the last still says 1 when m_nSeconds is already 0.
    std::vector<std::string> texts{platform::Utf16ToUtf8(counting.m_strCountdown)};
    for (int i = 0; i < 6; ++i) {
        counting.OnCountdown();
        texts.push_back(platform::Utf16ToUtf8(counting.m_strCountdown));
    }
    EXPECT_EQ(texts, (Names{"6秒后自动确定", "6秒后自动确定", "5秒后自动确定", "4秒后自动确定", "3秒后自动确定",
                            "2秒后自动确定", "1秒后自动确定"}));
    EXPECT_EQ(counting.m_nSeconds, 0);

    CWelcomeDlg welcome;
    const uint32_t start = m_clock.Tick();
    EXPECT_EQ(welcome.DoModal(), platform::kIdOk);
    EXPECT_EQ(m_clock.Tick() - start, 7000u);  // the seventh tick closes it
}

TEST_F(NaviPathTest, BrowserStartsAtThePathsFolderAndListsFoldersAndPrograms) {
    m_dev.WriteFile("Navi/X.EXE", "x");
    m_dev.WriteFile("Navi/y.exe", "x");
    m_dev.WriteFile("Navi/notes.txt", "x");
    m_dev.WriteFile("Navi/Maps/m.dat", "x");
    m_dev.WriteFile("WINDOWS/w.exe", "x");
    CNaviPathDlg d;
    d.m_strNaviPath = u"\\Navi\\y.exe";
    d.InitFolder();
    EXPECT_EQ(d.m_strFolder, u"\\Navi\\");
    d.FillList();
    // Folders come before programs, notes.txt is left out, and X.EXE is matched whatever its case.
    EXPECT_EQ(RowNames(d), (Names{"上一级", "Maps", "X.EXE", "y.exe"}));
    EXPECT_EQ(d.m_nSelected, 3);  // the starting choice
    EXPECT_EQ(d.m_arrRows[1].type, u"目录");
    EXPECT_EQ(d.m_arrRows[2].type, u"程序");

    d.m_nSelected = 0;  // up to the root: no "上一级", and no \WINDOWS
    d.OnSelect();
    EXPECT_EQ(d.m_strFolder, u"\\");
    EXPECT_EQ(RowNames(d), (Names{"Navi", "vkr"}));
    // The root has no row for going up, so row 0 is now Navi itself and the same index leads down
    // instead of up.
    d.m_nSelected = 0;
    d.OnSelect();
    EXPECT_EQ(d.m_strFolder, u"\\Navi\\");
    // Row 2 is X.EXE, after the up row and Maps. Choosing a program sets path and name together.
    d.m_nSelected = 2;
    d.OnSelect();
    EXPECT_EQ(d.m_strNaviPath, u"\\Navi\\X.EXE");
    EXPECT_EQ(d.m_strNaviName, u"X.EXE");

    CNaviPathDlg fresh;
    fresh.InitFolder();
    EXPECT_EQ(fresh.m_strFolder, u"\\vkr\\");  // no path: the program folder
}

TEST_F(NaviPathTest, SpliceReplacesTheKeysLineAndKeepsTheRest) {
    struct Case {
        const char16_t *text, *key, *value;
        const char16_t* expected;  // nullptr: nothing written
    };
    // The first case also shows that the key is found whatever its case and is written back in the
    // caller's spelling.
    const Case cases[] = {
        {u"A=1\r\nNavi_Path=old\r\nB=Two\r\n", u"navi_path", u"\\N\\x.exe", u"A=1\r\nnavi_path=\\N\\x.exe\r\nB=Two\r\n"},
        {u"navi=old\r\nrest=Keep\r\n", u"navi", u"\\a.exe", u"navi=\\a.exe\r\nrest=Keep\r\n"},
        {u"mynavi=1\r\nnavi=2\n", u"navi", u"v", u"mynavi=1\r\nnavi=v\r\n"},  // a key starts its line
        {u"A=1\r\n", u"navi", u"v", nullptr},
        {u"A=1\r\nnavi=last", u"navi", u"v", nullptr},  // no line end after it
        {u"navi=1\r\n", u"", u"v", nullptr},
        {u"navi=1\r\n", u"navi", u"a\r\nb=2", nullptr},  // a line break in the value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
        const std::optional<String> out = SpliceSettingLine(c.text, c.key, c.value);
        // Must stop the test on a mismatch, since *out is read below.
        ASSERT_EQ(out.has_value(), c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(*out, c.expected);
        }
    }
}

TEST_F(NaviPathTest, TheWholeSettingsFileIsRewrittenInItsCodePage) {
    std::string text = "Skin_Path=\\vkr\\Skin\r\nnavi_path=\\old.exe\r\n";
    while (text.size() < 2500) text += "comment=\xd6\xd0\xce\xc4 Mixed Case\r\n";  // 中文 in GBK
    text += "Tail=End\r\n";
    m_dev.WriteFile("vkr/config.ini", text);
    ASSERT_TRUE(WriteNaviPathSetting(u"navi_path", u"\\导航\\n.exe"));
    const std::string out = m_dev.ReadFile("vkr/config.ini");
    EXPECT_EQ(out.substr(0, 21), "Skin_Path=\\vkr\\Skin\r\n");
    // Each of the two Chinese characters takes two bytes in GBK, so the line grows from 20 to 23
    // bytes, the 3 added to the size below.
    EXPECT_EQ(out.substr(21, 23), "navi_path=\\\xb5\xbc\xba\xbd\\n.exe\r\n");
    EXPECT_EQ(out.substr(out.size() - 10), "Tail=End\r\n");  // past 2000 bytes, kept
    EXPECT_EQ(out.size(), text.size() + 3);
    // A key that is not in the file is refused and the file stays byte for byte as it was.
    EXPECT_FALSE(WriteNaviPathSetting(u"missing_key", u"x"));
    EXPECT_EQ(m_dev.ReadFile("vkr/config.ini"), out);
}

}  // namespace

/*
 * Drives the screens that add, list and delete navigation programs and choose their icons, over a
 * temporary device tree full of awkward folders and links. A chosen row either moves the browser
 * to another folder or stores a path in the core's entry list, which reaches vkr/prevset.dat only
 * when the settings are saved. Tests work in two ways: Show a dialog, call it directly and destroy
 * its window at the end, or queue the input with WhenShown before DoModal, which does not return
 * until the dialog closes. In the browsing lists row 0 is the title and goes up, folders follow
 * from row 1, and files come after the folders.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/add_map_dlg.h"
#include "app/folder_browser.h"
#include "app/navi_icon_dlg.h"
#include "app/navi_manage_dlg.h"
#include "core/navi_entry.h"
#include "settings_screens_fixture.h"
#include "skin/skin_folder.h"

namespace {

using namespace settings_fixture;
using Names = std::vector<std::string>;
namespace stdfs = std::filesystem;

Names Utf8(const std::vector<platform::String>& names) {
    Names out;
    for (const platform::String& n : names) out.push_back(platform::Utf16ToUtf8(n));
    return out;
}

class NaviScreensTest : public ScreensTest {
protected:
    // The device tree the browser walks.
    void WriteTree() {
        // Each file stands for one rule of the listing: B has no program, C has one only three
        // folders down, and MixedCase has one with its extension in capitals.
        m_dev.WriteFile("A/navi.exe", "x");
        m_dev.WriteFile("B/readme.txt", "x");
        m_dev.WriteFile("Windows/x.exe", "x");
        m_dev.WriteFile("C/D/E/deep.exe", "x");
        m_dev.WriteFile("root.exe", "x");
        m_dev.WriteFile("MixedCase/NAVI.EXE", "x");
        m_dev.WriteFile("data.bin", "x");
        // No .exe in its name: it is listed as a program because of the execute bit set next.
        m_dev.WriteFile("tool", "#!/bin/sh\n");
        Executable("tool");
        // A folder with a link back up to the root and one to itself, a link to a folder
        // beside it, and one out of the device root to a folder full of programs.
        m_dev.WriteFile("L/prog.exe", "x");
        // Link targets are relative to the link's own folder, so this one leads from L to the
        // device root.
        stdfs::create_directory_symlink("..", m_dev.Root() + "/L/up");
        stdfs::create_directory_symlink(".", m_dev.Root() + "/L/self");
        stdfs::create_directory_symlink("A", m_dev.Root() + "/linkA");
        // On the host this folder lies beside the device root, so only a browser that follows the
        // link below would find its program.
        stdfs::create_directories(m_dev.Root() + "/../outside");
        std::ofstream(m_dev.Root() + "/../outside/evil.exe") << "x";
        stdfs::create_directory_symlink(m_dev.Root() + "/../outside", m_dev.Root() + "/out");
    }
    // ASSERT_EQ needs a function that returns void, and a failure leaves only this helper, not the
    // test that called it.
    void Executable(const std::string& relative) {
        ASSERT_EQ(chmod((m_dev.Root() + "/" + relative).c_str(), 0755), 0);
    }
    static std::string ExePath(const NAVI_ENTRY* e) { return platform::Utf16ToUtf8(EntryPathText(e->szExePath)); }
    // The entry starts zeroed, so its icon path is empty. The core's list takes the pointer and
    // the fixture does not delete it.
    void AddEntry(const char16_t* path) {
        auto* e = new NAVI_ENTRY{};
        CopyEntryPath(e->szExePath, path);
        m_core->m_arrNaviEntries.push_back(e);
    }
    // Taps row `row` of a list twice: select, then activate.
    void Choose(int row) {
        m_display.Tap(200, listbox_fixture::RowMiddle(row));
        m_display.Tap(200, listbox_fixture::RowMiddle(row));
    }
};

TEST_F(NaviScreensTest, RootListsProgramFoldersAndProgramsOnly) {
    WriteTree();
    CAddMapDlg add(0, *m_core);
    Show(add);
    EXPECT_EQ(platform::Utf16ToUtf8(add.m_browser.m_strFolder), "\\");
    // B holds no program, Windows is never searched, the links up and out are not taken.
    EXPECT_EQ(Utf8(add.m_browser.m_arrFolders), (Names{"A", "C", "L", "linkA", "MixedCase"}));
    EXPECT_EQ(Utf8(add.m_browser.m_arrFiles), (Names{"root.exe", "tool"}));
    EXPECT_EQ(platform::Utf16ToUtf8(add.m_listBox.GetTitle()), "根目录");
    EXPECT_EQ(add.m_listBox.RowIcon(0).GetFrame(), 0);
    EXPECT_EQ(add.m_listBox.RowIcon(1).GetFrame(), 1);  // a folder
    // Five folders fill rows 1 to 5, so row 6 is the first file, root.exe.
    EXPECT_EQ(add.m_listBox.RowIcon(6).GetFrame(), 2);  // a program

    add.OnSelect(0);  // up at the root: nothing
    EXPECT_EQ(platform::Utf16ToUtf8(add.m_browser.m_strFolder), "\\");
    // A row is the folder's index plus one: L is third in the list above.
    add.OnSelect(3);  // L: its links to itself and to the root are not listed
    EXPECT_EQ(platform::Utf16ToUtf8(add.m_browser.m_strFolder), "\\L\\");
    EXPECT_TRUE(add.m_browser.m_arrFolders.empty());
    EXPECT_EQ(Utf8(add.m_browser.m_arrFiles), (Names{"prog.exe"}));
    EXPECT_EQ(platform::Utf16ToUtf8(add.m_listBox.GetTitle()), "上一级");
    add.OnSelect(0);
    add.OnSelect(2);  // C, then D, then E
    add.OnSelect(1);
    add.OnSelect(1);
    EXPECT_EQ(platform::Utf16ToUtf8(add.m_browser.m_strFolder), "\\C\\D\\E\\");
    EXPECT_EQ(Utf8(add.m_browser.m_arrFiles), (Names{"deep.exe"}));
    platform::DestroyWindow(add.Window());
}

TEST_F(NaviScreensTest, ACycleOfLinksEndsTheSearch) {
    // The link back leads from Y to Z and top leads to the root, so a search that followed them
    // would go round Z and Y without end. No program exists in this tree, so the right answer is
    // false, not just an answer.
    m_dev.WriteFile("Z/Y/readme.txt", "x");
    stdfs::create_directory_symlink("..", m_dev.Root() + "/Z/Y/back");
    stdfs::create_directory_symlink("../..", m_dev.Root() + "/Z/Y/top");
    CFolderBrowser browser({u"*.exe"}, true);
    EXPECT_FALSE(browser.FolderHasListedFiles(u"\\Z"));
    // The folder is set by hand, with its closing backslash, and Scan then fills the lists from
    // it.
    browser.m_strFolder = u"\\Z\\Y\\";
    browser.Scan();
    EXPECT_TRUE(browser.m_arrFolders.empty());
}

TEST_F(NaviScreensTest, ChoosingAProgramAddsItsEntryAndItSurvivesARestart) {
    WriteTree();
    CAddMapDlg add(0, *m_core);
    WhenShown(add, [&] {
        Choose(1);  // into A
        // Both choices use row 1, so the second waits in an idle action until the list shows A and
        // no longer the root.
        m_display.AddIdleAction([&] {
            Choose(1);  // navi.exe
            return true;
        });
    });
    EXPECT_EQ(add.DoModal(), platform::kIdOk);
    ASSERT_EQ(m_core->m_arrNaviEntries.size(), 1u);
    EXPECT_EQ(ExePath(m_core->m_arrNaviEntries[0]), "\\A\\navi.exe");
    EXPECT_EQ(m_dev.ReadFile("vkr/prevset.dat"), "");  // not saved here

    // The icon path goes along.
    CopyEntryPath(m_core->m_arrNaviEntries[0]->szIconPath, u"\\vkr\\i.png");
    m_core->SaveSettings();
    EXPECT_EQ(m_dev.ReadFile("vkr/prevset.dat").size(), 316u + 1040u);
    // The old core is gone before the new one is made, so the entry checked below can come only
    // from the saved file.
    m_core.reset();
    m_core = std::make_unique<CAppCore>(m_coreClock);
    ASSERT_EQ(m_core->m_arrNaviEntries.size(), 1u);
    EXPECT_EQ(ExePath(m_core->m_arrNaviEntries[0]), "\\A\\navi.exe");
    EXPECT_EQ(platform::Utf16ToUtf8(EntryPathText(m_core->m_arrNaviEntries[0]->szIconPath)), "\\vkr\\i.png");
}

TEST_F(NaviScreensTest, OkWithoutSelectionGoesUpAndBackCancels) {
    WriteTree();
    CAddMapDlg add(0, *m_core);
    WhenShown(add, [&] {
        add.OnSelect(5);  // MixedCase: its NAVI.EXE matches *.exe
        EXPECT_EQ(Utf8(add.m_browser.m_arrFiles), (Names{"NAVI.EXE"}));
        // The up row is what OK falls back on here, so the browser leaves MixedCase for the root
        // and no entry is added.
        m_display.Tap(640, 445);  // OK with nothing selected: the title row
        m_display.AddIdleAction([&] {
            EXPECT_EQ(platform::Utf16ToUtf8(add.m_browser.m_strFolder), "\\");
            m_display.Tap(740, 445);
            return true;
        });
    });
    EXPECT_EQ(add.DoModal(), platform::kIdCancel);
    EXPECT_TRUE(m_core->m_arrNaviEntries.empty());
}

TEST_F(NaviScreensTest, LongPathsAreCutTo259Units) {
    const std::string a(100, 'a'), b(100, 'b');
    m_dev.WriteFile(a + "/" + b + "/" + std::string(96, 'c') + ".exe", "x");
    CAddMapDlg add(0, *m_core);
    Show(add);
    // Row 1 three times: the first long folder, the second, then the file, as each list holds
    // nothing else.
    add.OnSelect(1);
    add.OnSelect(1);
    add.OnSelect(1);
    ASSERT_EQ(m_core->m_arrNaviEntries.size(), 1u);
    const NAVI_ENTRY& e = *m_core->m_arrNaviEntries[0];
    const platform::String expected = platform::Utf8ToUtf16("\\" + a + "\\" + b + "\\" + std::string(96, 'c') + ".exe");
    // Checks the test's own setup: 1 + 100 + 1 + 100 + 1 + 96 + 4 = 303 units, so the cut to 259
    // drops the last 44, the extension among them.
    ASSERT_EQ(expected.size(), 303u);
    EXPECT_EQ(EntryPathText(e.szExePath), expected.substr(0, 259));
    // The last unit of the path has to stay zero as its terminator, and the cut-off rest must not
    // turn up in the icon path.
    for (int i = 259; i < 260; ++i) EXPECT_EQ(e.szExePath[i], 0);
    for (char16_t c : e.szIconPath) EXPECT_EQ(c, 0);
}

TEST_F(NaviScreensTest, ListShowsEntriesShortenedAndKeepsItsButtonsByCount) {
    // A path of 19 units is shown whole. The next one, of 22, keeps its first three units and
    // Navi.exe around three dots.
    EXPECT_EQ(platform::Utf16ToUtf8(CNaviManageDlg::RowText(u"\\Storage\\Navi\\a.exe")), "\\Storage\\Navi\\a.exe");
    EXPECT_EQ(platform::Utf16ToUtf8(CNaviManageDlg::RowText(u"\\Storage Card\\Navi.exe")), "\\St...Navi.exe");

    // The entries stay in the core from one round to the next, so a round adds one at most, and
    // the two of the last round serve the rest of the test.
    for (int count : {0, 1, 2}) {
        SCOPED_TRACE(count);
        while (m_core->m_arrNaviEntries.size() < static_cast<size_t>(count)) AddEntry(u"\\Storage Card\\NaviOne\\navi.exe");
        CNaviManageDlg list(0, *m_core);
        Show(list);
        // Done replaces Add once there are two entries; both sit at the same place on the screen.
        EXPECT_EQ(list.m_btnAdd.m_bVisible != 0, count < 2);
        EXPECT_EQ(list.m_btnDone.m_bVisible != 0, count == 2);
        EXPECT_EQ(list.m_listBox.GetCount(), count);
        EXPECT_EQ(platform::Utf16ToUtf8(list.m_listBox.GetTitle()), "设置导航路径");
        platform::DestroyWindow(list.Window());
    }

    CNaviManageDlg list(0, *m_core);
    Show(list);
    EXPECT_FALSE(list.m_btnDelete.m_bVisible);
    Tap(200, listbox_fixture::RowMiddle(2));
    // The selection counts the title row while GetCount does not, so 2 is the second and last
    // entry.
    EXPECT_EQ(list.m_listBox.GetCurSel(), 2);
    EXPECT_TRUE(list.m_btnDelete.m_bVisible);
    EXPECT_EQ(list.m_btnDelete.GetRect().top, 115);
    EXPECT_EQ(list.m_btnDelete.GetRect().left, 650);
    // The mask drops the colour's top byte, leaving the 24 bits compared with the pixel. The point
    // is 10 right of and 5 below the button's corner checked above.
    EXPECT_EQ(ScreenPixel(660, 120), kDelete & 0xFFFFFF);
    Tap(660, 120);  // delete the second entry
    EXPECT_EQ(m_core->m_arrNaviEntries.size(), 1u);
    EXPECT_FALSE(list.m_btnAdd.m_bVisible);  // until the screen opens again
    EXPECT_FALSE(list.m_btnDelete.m_bVisible);
    // The title row is no entry, so selecting it offers nothing to delete.
    Tap(200, listbox_fixture::RowMiddle(0));
    EXPECT_FALSE(list.m_btnDelete.m_bVisible);
    EXPECT_EQ(m_dev.ReadFile("vkr/prevset.dat"), "");
    Tap(740, 445);  // back saves
    EXPECT_EQ(m_dev.ReadFile("vkr/prevset.dat").size(), 316u + 1040u);
    platform::DestroyWindow(list.Window());
}

TEST_F(NaviScreensTest, AddButtonRunsTheAddScreenAndRelists) {
    WriteTree();
    // One entry to start with: Add is still offered, and one more reaches the limit of two.
    AddEntry(u"\\A\\navi.exe");
    CNaviManageDlg list(0, *m_core);
    WhenShown(list, [&] {
        m_display.Tap(640, 445);  // add
        m_display.AddIdleAction([&] {
            Choose(6);  // root.exe
            return true;
        });
        m_display.AddIdleAction([&] {
            // Returning false keeps the action waiting, so the checks run only after the add
            // screen has stored its entry.
            if (m_core->m_arrNaviEntries.size() < 2) return false;
            EXPECT_TRUE(list.m_btnDone.m_bVisible);
            EXPECT_FALSE(list.m_btnAdd.m_bVisible);
            EXPECT_EQ(list.m_listBox.GetCount(), 2);
            m_display.Tap(640, 445);  // done
            return true;
        });
    });
    EXPECT_EQ(list.DoModal(), platform::kIdOk);
    ASSERT_EQ(m_core->m_arrNaviEntries.size(), 2u);
    EXPECT_EQ(ExePath(m_core->m_arrNaviEntries[1]), "\\root.exe");
}

class NaviIconDlgTest : public NaviScreensTest {
protected:
    void SetUp() override {
        NaviScreensTest::SetUp();
        // The icon screen opens in a folder below the skin's, so the skin folder has to be set
        // before any dialog is shown.
        GetSkinFolder().UseFolder(u"\\vkr\\RES_800x480\\day\\");
        const std::string icons = "vkr/RES_800x480/day/导航图标/";
        // The names are given out of order to show the sorting. e.PNG tests the case of the
        // extension, and gifonly must not be listed, as a GIF does not count as an icon.
        for (const char* name : {"d.bmp", "c.jpg", "b.png", "a.ico", "sub/e.PNG", "gifonly/f.gif"})
            m_dev.WriteFile(icons + name, "x");
    }
};

TEST_F(NaviIconDlgTest, ListsImagesByKindAndStoresTheChosenPath) {
    AddEntry(u"\\A\\navi.exe");
    // The list has one entry, so -1 and 1 are the nearest indexes on either side of the valid 0.
    // Row 2 is a.ico, a real choice, so only the index can stop it from being stored.
    for (int entry : {-1, 1}) {  // outside the list: nothing stored, the screen stays
        CNaviIconDlg icon(0, *m_core);
        icon.m_nEntry = entry;
        Show(icon);
        EXPECT_EQ(Utf8(icon.m_browser.m_arrFiles), (Names{"a.ico", "b.png", "c.jpg", "d.bmp"}));
        EXPECT_EQ(Utf8(icon.m_browser.m_arrFolders), (Names{"sub"}));
        icon.OnSelect(2);
        EXPECT_TRUE(platform::IsWindowVisible(icon.Window()));
        platform::DestroyWindow(icon.Window());
    }
    EXPECT_EQ(m_core->m_arrNaviEntries[0]->szIconPath[0], 0);

    CNaviIconDlg icon(0, *m_core);
    icon.m_nEntry = 0;
    WhenShown(icon, [&] {
        // A direct call changes the list at once, so the taps that follow already meet the rows of
        // sub and need no idle action.
        icon.OnSelect(1);  // sub
        Choose(1);         // e.PNG
    });
    EXPECT_EQ(icon.DoModal(), platform::kIdOk);
    EXPECT_EQ(platform::Utf16ToUtf8(EntryPathText(m_core->m_arrNaviEntries[0]->szIconPath)),
              "\\vkr\\RES_800x480\\day\\导航图标\\sub\\e.PNG");
}

TEST_F(NaviIconDlgTest, GoingUpLeavesTheIconFolder) {
    CNaviIconDlg icon(0, *m_core);
    Show(icon);
    // The starting folder has no closing backslash, unlike the folders reached by browsing. Going
    // up must still remove just its last part.
    EXPECT_EQ(platform::Utf16ToUtf8(icon.m_browser.m_strFolder), "\\vkr\\RES_800x480\\day\\导航图标");
    icon.OnSelect(0);
    EXPECT_EQ(platform::Utf16ToUtf8(icon.m_browser.m_strFolder), "\\vkr\\RES_800x480\\day\\");
    EXPECT_EQ(Utf8(icon.m_browser.m_arrFolders), (Names{"导航图标"}));
    platform::DestroyWindow(icon.Window());
}

}  // namespace

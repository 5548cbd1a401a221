// The earlier set-up's navigation-path chooser: a file browser in which the user picks a
// navigation program, and the writer that puts the chosen path into the settings text as
// a key=value line. Nothing in the program opens them.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/base/text.h"
#include "platform/window/dialog.h"

class CNaviPathDlg : public platform::Dialog {
public:
    struct Row {
        platform::String name;
        int image;  // 0 folder, 1 program, 2 up
        int value;  // 0 enter, 1 choose, 2 up
        platform::String type;  // "目录", "程序" or empty
    };

    CNaviPathDlg();
    ~CNaviPathDlg() override;

    bool OnInitDialog() override;
    void OnOK() override { OnSelect(); }
    intptr_t WindowProc(platform::WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // The starting folder: the path up to its last backslash, else the program folder.
    void InitFolder();
    void FillList();
    // Runs the row of m_nSelected: up, into a folder, or the program chosen (closes with OK).
    void OnSelect();

    platform::String m_strNaviName;  // file name of the chosen program
    platform::String m_strNaviPath;  // the starting choice; the chosen program after OK
    platform::String m_strFolder;    // ends with a backslash
    std::vector<Row> m_arrRows;
    int m_nSelected = -1;

private:
    void Paint();
    int RowAt(int y) const;
};

// Puts "key=value" in place of the line of the settings text that starts with the key
// (matched without regard to case), keeping every other character as it was. Nothing
// when the key is empty or missing, its line has no line end, or the value holds a control
// character (a line break in a file name would add lines of its own).
std::optional<platform::String> SpliceSettingLine(platform::StringView text, platform::StringView key,
                                                  platform::StringView value);
// Rewrites the settings text file with the key's new line; true when written.
bool WriteNaviPathSetting(platform::StringView key, platform::StringView value);
// Lets the user choose a program for the key, starting from `value` as `locate` resolves
// it, and writes the choice into the settings text; `value` becomes the chosen path.
void ChooseNaviPathSetting(platform::String& value, platform::StringView key,
                           const std::function<platform::String(platform::StringView)>& locate);

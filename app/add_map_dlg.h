// The add screen of the navigation programs: a folder browser over the device that lists
// the folders holding programs and the programs of the current folder; choosing one adds
// a navigation entry.
#pragma once

#include "app/appcore/app_core.h"
#include "app/folder_browser.h"
#include "skin/skin_dialog.h"
#include "skin/skin_listbox.h"

class CAddMapDlg : public CSkinDialog {
public:
    enum : unsigned { kIdOk = 1, kIdBack = 2 };

    explicit CAddMapDlg(platform::WindowId parent = 0, CAppCore& core = GetAppCore());
    ~CAddMapDlg() override;

    bool PreTranslateMessage(platform::Message& message) override;
    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    // Closes the screen once the screen that opened it has gone.
    int OnTimerEvent(unsigned id) override;

    // Row 0 goes up, the folder rows go in, a program row adds its entry and closes.
    void OnSelect(int row);

    CSkinListBox m_listBox;
    CSkinButton m_btnOk, m_btnBack;
    CFolderBrowser m_browser;  // the current folder and its folders and programs

private:
    CAppCore& m_core;
};

// The icon picker of a navigation entry: a folder browser starting in the skin's icon
// folder that lists image files; choosing one stores its path in the entry.
#pragma once

#include "app/appcore/app_core.h"
#include "app/folder_browser.h"
#include "skin/skin_dialog.h"
#include "skin/skin_listbox.h"

class CNaviIconDlg : public CSkinDialog {
public:
    enum : unsigned { kIdOk = 1, kIdBack = 2 };

    explicit CNaviIconDlg(platform::WindowId parent = 0, CAppCore& core = GetAppCore());
    ~CNaviIconDlg() override;

    bool PreTranslateMessage(platform::Message& message) override;
    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    // Closes the screen once the screen that opened it has gone.
    int OnTimerEvent(unsigned id) override;

    void OnSelect(int row);

    int32_t m_nEntry = -1;  // the entry of m_arrNaviEntries that gets the icon; set by the caller
    CSkinListBox m_listBox;
    CSkinButton m_btnOk, m_btnBack;
    CFolderBrowser m_browser;

private:
    CAppCore& m_core;
    bool m_bListLoaded = false;
};

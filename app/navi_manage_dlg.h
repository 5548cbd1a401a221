// The navigation-program list: add a program (up to two here), delete one, give one an
// icon; back or done saves the list.
#pragma once

#include "app/appcore/app_core.h"
#include "skin/skin_dialog.h"
#include "skin/skin_listbox.h"

class CNaviManageDlg : public CSkinDialog {
public:
    enum : unsigned { kIdAdd = 1, kIdBack = 2, kIdDelete = 3, kIdIcon = 4 };
    static constexpr size_t kEntriesForDone = 2;  // with this many the add button gives way to done

    explicit CNaviManageDlg(platform::WindowId parent = 0, CAppCore& core = GetAppCore());
    ~CNaviManageDlg() override;

    bool PreTranslateMessage(platform::Message& message) override;
    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    void DrawAll(platform::Dc& dc) override;
    // Closes the screen once the screen that opened it has gone.
    int OnTimerEvent(unsigned id) override;

    void FillList();
    // A program path as a row shows it: whole up to 20 characters, else the first 3, "..."
    // and the last 8.
    static platform::String RowText(platform::StringView path);

    CSkinListBox m_listBox;
    CSkinButton m_btnAdd, m_btnDelete, m_btnIcon, m_btnBack, m_btnDone;

private:
    void ShowAddOrDone();
    // The entry of the selected row, or -1.
    int SelectedEntry() const;

    CAppCore& m_core;
};

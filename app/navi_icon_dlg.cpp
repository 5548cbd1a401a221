/*
 * Lets the user browse the skin's icon folder and writes the chosen file's path into one
 * navigation entry held by the core. The OK button and the list's activate message both lead to
 * OnSelect, which closes the dialog only after storing a path. m_nEntry must index a non-null
 * entry by then.
 */
#include "app/navi_icon_dlg.h"

#include "core/navi_entry.h"
#include "screens/screen_common.h"
#include "skin/skin_folder.h"

CNaviIconDlg::CNaviIconDlg(platform::WindowId parent, CAppCore& core)
    : CSkinDialog(parent), m_browser({u"*.ico", u"*.png", u"*.jpg", u"*.bmp"}, false), m_core(core) {
    m_strBackgroundFile = u"添加地图_底图";
    m_browser.m_strFolder = GetSkinPath() + u"导航图标";
}

CNaviIconDlg::~CNaviIconDlg() = default;

bool CNaviIconDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    AddButton(m_btnOk, kIdOk, u"添加地图_确定_位置", u"添加地图_确定_正常", u"添加地图_确定_按下");
    AddButton(m_btnBack, kIdBack, u"添加地图_返回_位置", u"添加地图_返回_正常", u"添加地图_返回_按下");
    if (!m_bListLoaded) {  // the list keeps its icons from an earlier opening
        m_bListLoaded = true;
        m_listBox.LoadSkin(this);
        m_listBox.SetRowIcon(u"列表框_向上_图标");
        m_listBox.SetRowIcon(u"列表框_目录_图标");
        m_listBox.SetRowIcon(u"列表框_应用_图标");
    }
    // Refilled at each opening, unlike the icons, so the rows follow the folder's present content.
    m_browser.Refill(m_listBox);
    platform::SetTimer(m_hWnd, kWatchTimer, kWatchPeriodMs);
    return true;
}

void CNaviIconDlg::OnSelect(int row) {
    platform::String path;
    // Any step other than a file leaves the dialog open for further browsing.
    if (m_browser.Open(row, m_listBox, m_hWnd, path) != CFolderBrowser::Step::kFile) return;
    std::vector<NAVI_ENTRY*>& entries = m_core.m_arrNaviEntries;
    // Without a valid entry the choice is dropped and the dialog stays open.
    if (m_nEntry < 0 || static_cast<size_t>(m_nEntry) >= entries.size() || !entries[m_nEntry]) return;
    CopyEntryPath(entries[static_cast<size_t>(m_nEntry)]->szIconPath, path);
    OnOK();  // saved by the list screen's back or done button
}

void CNaviIconDlg::OnButtonClick(unsigned id) {
    if (id == kIdOk) OnSelect(m_listBox.GetCurSel());
    else if (id == kIdBack) OnCancel();
}

int CNaviIconDlg::OnTimerEvent(unsigned id) {
    if (id != kWatchTimer) return CSkinDialog::OnTimerEvent(id);
    // A hidden owner closes this dialog as cancelled.
    if (IsOwnerHidden(Owner())) OnCancel();
    return 1;
}

bool CNaviIconDlg::PreTranslateMessage(platform::Message& message) {
    const bool result = CSkinDialog::PreTranslateMessage(message);
    // The list receives the message even when the base class has already handled it.
    m_listBox.OnMouseMsg(message);
    if (m_hWnd && message.window == m_hWnd && message.message == WM_LISTBOX_ACTIVATE) {
        OnSelect(static_cast<int>(message.lParam));
        return true;
    }
    return result;
}

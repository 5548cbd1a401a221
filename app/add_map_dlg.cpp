/*
 * Lets the user walk the folders and turns a chosen program file into a navigation entry held by
 * the central object. A list activation and the OK button both end in OnSelect, which closes the
 * dialog only after storing an entry. A watch timer cancels the dialog once its owner is hidden.
 */
#include "app/add_map_dlg.h"

#include <new>

#include "core/navi_entry.h"
#include "screens/screen_common.h"

CAddMapDlg::CAddMapDlg(platform::WindowId parent, CAppCore& core)
    : CSkinDialog(parent), m_browser({u"*.exe"}, true), m_core(core) {
    m_strBackgroundFile = u"添加地图_底图";
    AddButton(m_btnOk, kIdOk, u"添加地图_确定_位置", u"添加地图_确定_正常", u"添加地图_确定_按下");
    AddButton(m_btnBack, kIdBack, u"添加地图_返回_位置", u"添加地图_返回_正常", u"添加地图_返回_按下");
    m_listBox.LoadSkin(this);
    m_listBox.SetRowIcon(u"列表框_向上_图标");
    m_listBox.SetRowIcon(u"列表框_目录_图标");
    m_listBox.SetRowIcon(u"列表框_应用_图标");
}

CAddMapDlg::~CAddMapDlg() = default;

bool CAddMapDlg::OnInitDialog() {
    m_browser.m_strFolder = u"\\";  // every opening starts at the root
    CSkinDialog::OnInitDialog();
    m_browser.Refill(m_listBox);
    m_core.QueueText(u"请设置正确的导航路径", 0);
    platform::SetTimer(m_hWnd, kWatchTimer, kWatchPeriodMs);
    return true;
}

int CAddMapDlg::OnTimerEvent(unsigned id) {
    if (id != kWatchTimer) return CSkinDialog::OnTimerEvent(id);
    if (IsOwnerHidden(Owner())) OnCancel();
    return 1;
}

void CAddMapDlg::OnSelect(int row) {
    platform::String path;
    if (m_browser.Open(row, m_listBox, m_hWnd, path) != CFolderBrowser::Step::kFile) return;
    // The central object's list takes over this raw pointer, and ~CAppCore deletes it. If the
    // allocation fails, nothing is added and the dialog stays open.
    NAVI_ENTRY* entry = new (std::nothrow) NAVI_ENTRY{};
    if (!entry) return;
    CopyEntryPath(entry->szExePath, path);
    m_core.m_arrNaviEntries.push_back(entry);  // saved with the next SaveSettings
    OnOK();
}

void CAddMapDlg::OnButtonClick(unsigned id) {
    if (id == kIdOk) OnSelect(m_listBox.GetCurSel());
    else if (id == kIdBack) OnCancel();
}

bool CAddMapDlg::PreTranslateMessage(platform::Message& message) {
    const bool result = CSkinDialog::PreTranslateMessage(message);
    m_listBox.OnMouseMsg(message);
    // Without the m_hWnd test, a message carrying window 0 would match a dialog that has no
    // window.
    if (m_hWnd && message.window == m_hWnd && message.message == WM_LISTBOX_ACTIVATE) {
        OnSelect(static_cast<int>(message.lParam));
        return true;
    }
    return result;
}

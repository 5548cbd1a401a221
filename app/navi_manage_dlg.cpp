/*
 * Lists the registered navigation programs and edits m_core.m_arrNaviEntries in place. The rows
 * hold only shortened copies of the entries' paths, so after an add, a delete or an icon choice
 * the list is refilled and the screen redrawn. The list's selection links the parts: DrawAll shows
 * and places the row buttons by it, and SelectedEntry turns it into an index of the vector. Adding
 * and choosing an icon run as modal screens on top, while a timer closes this one when its owner
 * is hidden.
 */
#include "app/navi_manage_dlg.h"

#include <memory>
#include <new>

#include "app/add_map_dlg.h"
#include "app/folder_browser.h"
#include "app/navi_icon_dlg.h"
#include "core/message_sink.h"
#include "screens/screen_common.h"

namespace {

constexpr const char16_t* kNoMemory = u"内存不够，请关闭其它其它程序再试！";
constexpr int kNoticeMs = 1200;
constexpr size_t kRowTextMax = 20;
constexpr int kDeleteX = 650;  // the delete button follows the selected row
constexpr int kDeleteRowHeight = 50;
constexpr int kDeleteTop = 15;

}  // namespace

CNaviManageDlg::CNaviManageDlg(platform::WindowId parent, CAppCore& core) : CSkinDialog(parent), m_core(core) {
    m_strBackgroundFile = u"导航管理_底图";
    AddButton(m_btnAdd, kIdAdd, u"导航管理_添加_位置", u"导航管理_添加_正常", u"导航管理_添加_按下");
    // Done shares kIdBack with the back button, so both take the path that saves the settings and
    // closes with OK.
    AddButton(m_btnDone, kIdBack, u"添加地图_确定_位置", u"添加地图_确定_正常", u"添加地图_确定_按下");
    AddButton(m_btnBack, kIdBack, u"导航管理_返回_位置", u"导航管理_返回_正常", u"导航管理_返回_按下");
    // No images: an empty area that no press reaches.
    AddButton(m_btnIcon, kIdIcon, u"导航管理_图标_位置", u"", u"");
    AddButton(m_btnDelete, kIdDelete, u"导航管理_删除_位置", u"导航管理_删除_正常", u"导航管理_删除_按下");
    m_listBox.LoadSkin(this);
    m_listBox.SetRowIcon(u"列表框_应用_图标");
    m_listBox.SetRowIcon(u"列表框_目录_图标");
    m_listBox.SetRowIcon(u"列表框_应用_图标");
}

CNaviManageDlg::~CNaviManageDlg() = default;

void CNaviManageDlg::ShowAddOrDone() {
    const bool full = m_core.m_arrNaviEntries.size() >= kEntriesForDone;
    m_btnDone.m_bVisible = full;
    m_btnAdd.m_bVisible = !full;
}

bool CNaviManageDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    ShowAddOrDone();
    FillList();
    platform::SetTimer(m_hWnd, kWatchTimer, kWatchPeriodMs);
    return true;
}

// Shortening happens from 21 units up and gives 14 of them: a 25-unit path keeps units 0 to 2,
// then the dots, then units 17 to 24, so the end of the file name stays readable.
platform::String CNaviManageDlg::RowText(platform::StringView path) {
    if (path.size() <= kRowTextMax) return platform::String(path);
    return platform::String(path.substr(0, 3)) + u"..." + platform::String(path.substr(path.size() - 8));
}

void CNaviManageDlg::FillList() {
    m_listBox.ResetContent();
    m_listBox.SetTitle(u"设置导航路径", 1);
    for (const NAVI_ENTRY* entry : m_core.m_arrNaviEntries)
        if (entry) m_listBox.AddItem(RowText(EntryPathText(entry->szExePath)), 2);
    m_listBox.EnsureVisible(0);
}

void CNaviManageDlg::DrawAll(platform::Dc& dc) {
    const int sel = m_listBox.GetCurSel();
    // Row 0 is the title and -1 no selection, so neither gets the row buttons.
    if (sel <= 0) {
        m_btnDelete.m_bVisible = 0;
        m_btnIcon.m_bVisible = 0;
    } else {
        m_btnDelete.m_bVisible = 1;
        m_btnIcon.m_bVisible = 1;
        // Row 1 puts the button at y 65, row 2 at y 115.
        m_btnDelete.MoveTo(kDeleteX, kDeleteRowHeight * sel + kDeleteTop);
    }
    CSkinDialog::DrawAll(dc);
}

// Rows are one ahead of the vector because of the title: with two entries, rows 1 and 2 give 0 and
// 1, and row 3 gives -1.
int CNaviManageDlg::SelectedEntry() const {
    const int sel = m_listBox.GetCurSel();
    if (sel < 1 || static_cast<size_t>(sel) > m_core.m_arrNaviEntries.size()) return -1;
    return sel - 1;
}

void CNaviManageDlg::OnButtonClick(unsigned id) {
    switch (id) {
    case kIdAdd: {
        std::unique_ptr<CAddMapDlg> add(new (std::nothrow) CAddMapDlg(0, m_core));
        if (!add) {
            ShowMessage(kNoMemory, MB_TYPE_TIMED, kNoticeMs);
            return;
        }
        if (add->DoModal(m_hWnd) != platform::kIdOk) return;
        ShowAddOrDone();
        FillList();
        Redraw();
        return;
    }
    case kIdBack:
        m_core.SaveSettings();
        OnOK();
        return;
    case kIdDelete: {
        const int entry = SelectedEntry();
        if (entry < 0) return;
        // The vector holds plain pointers, so the entry is freed before its slot is erased; later
        // entries then move down by one.
        delete m_core.m_arrNaviEntries[static_cast<size_t>(entry)];
        m_core.m_arrNaviEntries.erase(m_core.m_arrNaviEntries.begin() + entry);
        FillList();  // the add and done buttons keep their state until the next opening
        Redraw();
        return;
    }
    case kIdIcon: {
        const int entry = SelectedEntry();
        if (entry < 0) return;
        std::unique_ptr<CNaviIconDlg> icon(new (std::nothrow) CNaviIconDlg(0, m_core));
        if (!icon) {
            ShowMessage(kNoMemory, MB_TYPE_TIMED, kNoticeMs);
            return;
        }
        // Must be set before DoModal, since the icon screen starts with -1, which names no entry.
        icon->m_nEntry = entry;
        if (icon->DoModal(m_hWnd) != platform::kIdOk) return;
        FillList();
        Redraw();
        return;
    }
    default:
        return;
    }
}

int CNaviManageDlg::OnTimerEvent(unsigned id) {
    if (id != kWatchTimer) return CSkinDialog::OnTimerEvent(id);
    if (IsOwnerHidden(Owner())) OnCancel();
    return 1;
}

bool CNaviManageDlg::PreTranslateMessage(platform::Message& message) {
    const bool result = CSkinDialog::PreTranslateMessage(message);
    // The list gets each message whatever the base class returned, and the base's result is what
    // the caller sees.
    m_listBox.OnMouseMsg(message);
    return result;
}

/*
 * Browses folders for a program and writes the chosen path into the settings text. m_strFolder
 * drives the browser: FillList rebuilds m_arrRows from it, m_nSelected indexes those rows, and
 * OnSelect either changes the folder and refills or stores the program's path and ends the dialog.
 * ChooseNaviPathSetting runs the whole sequence, handing the result to WriteNaviPathSetting, which
 * reads the file, has SpliceSettingLine replace one line and writes everything back.
 */
#include "app/navi_path_dlg.h"

#include "app/folder_browser.h"
#include "core/files.h"
#include "core/name_cipher.h"
#include "core/stored_names.h"
#include "platform/base/fs.h"
#include "platform/gfx/gfx_font.h"
#include "platform/window/window_dc.h"

namespace fs = platform::fs;
using platform::String;
using platform::StringView;

namespace {

constexpr int kRowHeight = 30;  // the list's rows on the plain window
constexpr int kWidth = 400, kHeight = 360;

bool IsRootFolder(StringView folder) { return CFolderBrowser::IsRoot(folder); }

}  // namespace

CNaviPathDlg::CNaviPathDlg() { m_params = {u"Dialog", u"设置导航路径", {200, 60, 200 + kWidth, 60 + kHeight}, 0, false}; }

CNaviPathDlg::~CNaviPathDlg() = default;

bool CNaviPathDlg::OnInitDialog() {
    InitFolder();
    FillList();
    return true;
}

// "\SDMMC\navi\a.exe" gives "\SDMMC\navi\". The backslash is kept because FillList and OnSelect
// append names directly to the folder. An empty path, or one without a backslash, starts in the
// program folder.
void CNaviPathDlg::InitFolder() {
    const size_t last = m_strNaviPath.rfind(u'\\');
    m_strFolder = last == String::npos ? GetAppPath() : m_strNaviPath.substr(0, last + 1);
}

// Rows come in a fixed order: up (not in a root), folders, programs. The selection is dropped
// first, as its index belongs to the old rows.
void CNaviPathDlg::FillList() {
    m_arrRows.clear();
    m_nSelected = -1;
    if (!IsRootFolder(m_strFolder)) m_arrRows.push_back({u"上一级", 2, 2, u""});
    const std::vector<fs::DirEntry> entries = fs::List(m_strFolder, u"*.*");
    for (const fs::DirEntry& e : entries) {
        // A backslash inside a name would read as a separator once joined to the folder, and going
        // up would then cut the path in the wrong place.
        if (!e.isDirectory || e.name.find(u'\\') != String::npos) continue;
        const String path = m_strFolder + e.name;
        // The full path is compared, so only the windows folder directly under the root is left
        // out; one of that name deeper down is listed.
        if (platform::ToLower(path) == u"\\windows") continue;
        if (e.isLink && !IsFolderLinkInside(m_strFolder, path)) continue;
        m_arrRows.push_back({e.name, 0, 0, u"目录"});
    }
    for (const fs::DirEntry& e : entries) {
        // Either sign is enough: an .EXE name or the executable mark, so programs without an
        // extension appear too.
        if (e.isDirectory || !(fs::MatchWildcard(u"*.EXE", e.name) || e.isExecutable)) continue;
        // The size before the push is the index this row is about to get, so the current program
        // comes up selected.
        if (platform::ToLower(m_strFolder + e.name) == platform::ToLower(m_strNaviPath))
            m_nSelected = static_cast<int>(m_arrRows.size());
        m_arrRows.push_back({e.name, 1, 1, u"程序"});
    }
    // A refill without a window has nothing to repaint.
    if (m_hWnd) platform::InvalidateRect(m_hWnd, nullptr, true);
}

void CNaviPathDlg::OnSelect() {
    if (m_nSelected < 0 || static_cast<size_t>(m_nSelected) >= m_arrRows.size()) return;
    // A copy, because FillList clears m_arrRows while this row is still in scope.
    const Row row = m_arrRows[static_cast<size_t>(m_nSelected)];
    switch (row.value) {
    case 2: {
        if (m_strFolder.empty()) return;
        // The trailing backslash goes first, or the search would find that one and stay in place:
        // "\SDMMC\Navi\" is cut to "\SDMMC\Navi", whose last backslash at 6 leaves "\SDMMC\".
        const String shorter = m_strFolder.substr(0, m_strFolder.size() - 1);
        const size_t last = shorter.rfind(u'\\');
        if (last == String::npos) return;
        m_strFolder = shorter.substr(0, last + 1);
        FillList();
        return;
    }
    case 0:
        m_strFolder += row.name + u"\\";
        FillList();
        return;
    default:
        m_strNaviPath = m_strFolder + row.name;
        m_strNaviName = row.name;
        EndDialog(platform::kIdOk);
        return;
    }
}

int CNaviPathDlg::RowAt(int y) const {
    const int row = y / kRowHeight;
    return row >= 0 && static_cast<size_t>(row) < m_arrRows.size() ? row : -1;
}

void CNaviPathDlg::Paint() {
    platform::PaintDc dc(m_hWnd);
    dc.FillSolidRect(0, 0, kWidth, kHeight, 0xFFFFFF);
    platform::Font font;
    platform::LogFont description;
    description.height = 20;
    description.faceName = u"宋体";
    font.CreateFontIndirect(description);
    platform::Font* old = dc.SelectObject(&font);
    dc.SetBkMode(platform::kTransparent);
    for (size_t i = 0; i < m_arrRows.size(); ++i) {
        const int top = static_cast<int>(i) * kRowHeight;
        if (static_cast<int>(i) == m_nSelected) dc.FillSolidRect(0, top, kWidth, kRowHeight, 0xC08040);
        platform::Rect name{8, top, kWidth * 3 / 4 - 2, top + kRowHeight};
        dc.DrawText(m_arrRows[i].name, name, platform::kDtSingleLine | platform::kDtVCenter);
        platform::Rect type{kWidth * 3 / 4, top, kWidth - 2, top + kRowHeight};
        dc.DrawText(m_arrRows[i].type, type, platform::kDtSingleLine | platform::kDtVCenter);
    }
    // The font is destroyed before the device context, being declared after it, so the old font
    // has to be selected back first.
    dc.SelectObject(old);
}

intptr_t CNaviPathDlg::WindowProc(platform::WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case platform::kMsgPaint:
        Paint();
        return 0;
    case platform::kMsgLButtonDown: {
        // A touch selects a row; a touch on the selected row runs it (the double click).
        const int row = RowAt(platform::PointParamY(lParam));
        if (row < 0) return 0;
        // A row that FillList preselected counts as selected already, so its first touch runs it.
        if (row == m_nSelected) OnSelect();
        else {
            m_nSelected = row;
            platform::InvalidateRect(m_hWnd, nullptr, true);
        }
        return 0;
    }
    default:
        return platform::Dialog::WindowProc(window, message, wParam, lParam);
    }
}

// With "a=1\r\nnavi=x\r\n", key "navi" and value "y", the key is found at 5 and its line feed at
// 12; units 0 to 4 are kept, "navi=y\r\n" is put in, and the rest follows from 13. The new line
// spells the key as the caller does, not as the text did.
std::optional<String> SpliceSettingLine(StringView text, StringView key, StringView value) {
    // An empty key would match at position 0 and replace the first line.
    if (key.empty()) return std::nullopt;
    for (char16_t c : value)
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    // Lower-cased unit by unit, so positions in the copy are positions in the text.
    String lower(text);
    for (char16_t& c : lower) c = platform::ToLowerChar(c);
    String lowerKey(key);
    for (char16_t& c : lowerKey) c = platform::ToLowerChar(c);
    size_t at = 0;
    // A match in the middle of a line, such as inside another setting's value, is passed over by
    // searching again one unit further on.
    for (;; ++at) {
        at = lower.find(lowerKey, at);
        if (at == String::npos) return std::nullopt;
        if (at == 0 || lower[at - 1] == u'\n') break;  // a key starts its line
    }
    const size_t end = lower.find(u'\n', at + lowerKey.size());
    if (end == String::npos) return std::nullopt;
    String out(text.substr(0, at));
    out += String(key) + u"=" + String(value) + u"\r\n";
    out += text.substr(end + 1);
    return out;
}

// Every failed step returns before the write, so the file is then left untouched.
bool WriteNaviPathSetting(StringView key, StringView value) {
    const String path = GetAppPath() + DecodeHiddenString(kNameSettingsText);
    const std::optional<std::vector<uint8_t>> bytes = fs::ReadFile(path);
    if (!bytes) return false;
    bool complete = false;
    const String text = platform::GbkToUtf16Substituting(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &complete);
    if (!complete) return false;  // bytes that are no text would not come back as they were
    const std::optional<String> spliced = SpliceSettingLine(text, key, value);
    if (!spliced) return false;
    const std::string out = UnicodeToAnsi(*spliced);
    return fs::WriteFileAtomic(path, out.data(), out.size());
}

void ChooseNaviPathSetting(String& value, StringView key, const std::function<String(StringView)>& locate) {
    CNaviPathDlg dialog;
    // Set before DoModal, because OnInitDialog takes both the starting folder and the preselected
    // row from it.
    dialog.m_strNaviPath = locate ? locate(value) : value;
    if (dialog.DoModal() != platform::kIdOk) return;
    value = dialog.m_strNaviPath;
    WriteNaviPathSetting(key, value);
}

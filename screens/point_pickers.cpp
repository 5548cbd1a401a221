/*
 * Runs modal pickers that leave their result in m_nValue. Opening one takes the foreground window
 * as owner, prepares the choices and starts a timer that cancels the picker once the owner is
 * hidden. Pen messages are read in PreTranslateMessage: pressing a choice stores its value, and
 * lifting over a choice accepts it. Cancelling does not restore m_nValue, so the dialog's result,
 * not the value, tells whether a choice was accepted.
 */
#include "screens/point_pickers.h"

#include "screens/point_types.h"
#include "screens/screen_common.h"
#include "skin/skin_items.h"

POINT PickerChoicePosition(const PickerGrid& grid, int choice, int choices) {
    // The last fallback of 1 keeps the division and remainder below from dividing by zero. With
    // origin (10, 100), pitch 50, rowPitch 30 and 4 per row, choice 5 is column 1 of row 1: x = 10
    // + 50 = 60, y = 100 - 22 + 62 = 140.
    const int perRow = grid.perRow > 0 ? grid.perRow : (choices > 0 ? choices : 1);
    return {grid.origin.x + (choice % perRow) * grid.pitch,
            grid.origin.y - 22 + (choice / perRow) * (grid.rowPitch + 32)};
}

// ---- Shared ------------------------------------------------------------------------------

intptr_t CPickerDlg::DoModal() {
    // The framework's rule for a dialog without a parent: the active window owns it.
    const platform::WindowId active = platform::GetForegroundWindow();
    // A foreground window carrying the foreign bit is not used as owner; 0 is passed in its place.
    return platform::Dialog::DoModal((active & platform::kForeignWindowBit) ? 0 : active);
}

int CPickerDlg::OnTimerEvent(unsigned id) {
    // Other timer ids go on to the base class, so timer 1 must stay reserved for this watch in
    // derived pickers.
    if (id != kWatchTimer) return CSkinDialog::OnTimerEvent(id);
    if (IsOwnerHidden(Owner())) {
        platform::ShowWindow(Owner(), platform::kShowHide);
        OnCancel();
    }
    return 1;
}

// ---- Grid pickers ------------------------------------------------------------------------

CGridPickerDlg::CGridPickerDlg(int choices, int fontExtra) : m_nChoices(choices) {
    m_strBackgroundFile = u"类型定义_底图";
    PickerGrid grid;
    GetSkinPoint(grid.origin, u"类型定义_类型_开始位置");
    grid.pitch = GetSkinInt(u"类型定义_长度");
    grid.rowPitch = GetSkinInt(u"类型定义_宽度");
    grid.perRow = GetSkinInt(u"类型定义_每行个数");
    const int fontHeight = GetSkinInt(u"类型定义_字体") + fontExtra;
    const uint32_t color = SkinColorOr(u"类型定义_文字颜色", kPickerDefaultColor);
    // The count must not exceed kMaxChoices, the size of both arrays; the derived constructors
    // pass 4 and 11. They set the texts afterwards, once the labels exist.
    for (int i = 0; i < m_nChoices; ++i) {
        CSkinSprite& sprite = m_sprites[static_cast<size_t>(i)];
        const POINT at = PickerChoicePosition(grid, i, m_nChoices);
        AddSpriteAt(sprite, at.x, at.y);
        // The order matters: ShowSelection uses frame 0 for normal and frame 1 for selected.
        sprite.AddFrame(u"类型定义_类型_图片_正常");
        sprite.AddFrame(u"类型定义_类型_图片_选中");
        CSkinLabel& label = m_labels[static_cast<size_t>(i)];
        AddLabelAt(label, sprite.GetRect());
        label.Init(sprite.GetRect(), this, 0, fontHeight, u"宋体");
        label.m_crText = color;
    }
}

bool CGridPickerDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // Marks the value m_nValue holds on opening, so a preselection has to be set before DoModal.
    ShowSelection();
    platform::SetTimer(m_hWnd, kWatchTimer, kWatchPeriodMs);
    return true;
}

void CGridPickerDlg::ShowSelection() {
    // A value with no matching choice gives -1, which equals no index, so every sprite falls back
    // to the normal frame.
    const int selected = ChoiceOfValue(m_nValue);
    for (int i = 0; i < m_nChoices; ++i) m_sprites[static_cast<size_t>(i)].SetFrame(i == selected ? 1 : 0);
}

int CGridPickerDlg::HitChoice(int x, int y) const {
    for (int i = 0; i < m_nChoices; ++i) {
        const CSkinSprite& sprite = m_sprites[static_cast<size_t>(i)];
        if (sprite.m_bVisible && PointInRect(sprite.GetRect(), x, y)) return i;
    }
    return -1;
}

bool CGridPickerDlg::PreTranslateMessage(platform::Message& message) {
    // The base class sees the message first and its answer is returned unchanged; the pen handling
    // below never reports a message as handled by itself.
    const bool handled = CSkinDialog::PreTranslateMessage(message);
    // The test for 0 is separate because a message for window 0 would otherwise match a dialog
    // that has no window.
    if (message.window != m_hWnd || m_hWnd == 0) return handled;
    const int x = platform::PointParamX(message.lParam);
    const int y = platform::PointParamY(message.lParam);
    if (message.message == platform::kMsgLButtonDown) {
        const int hit = HitChoice(x, y);
        if (hit >= 0) {
            m_nValue = ValueOf(hit);
            ShowSelection();
            Redraw();
        }
    } else if (message.message == platform::kMsgLButtonUp) {
        // The value is the choice pressed last, wherever the pen is lifted.
        if (HitChoice(x, y) >= 0) OnOK();
    }
    return handled;
}

void CGridPickerDlg::OnButtonClick(unsigned id) {
    if (id == 1) OnCancel();
}

// The first three texts come from the name table, while the fourth is set here, so changing the
// table's row 3 does not change it.
CCameraTypeDlg::CCameraTypeDlg() : CGridPickerDlg(4, 0) {
    m_params.title = u"选择照相信息";
    for (int i = 0; i < 3; ++i) SetChoiceText(i, kWarningTypeNames[i].pszName);
    SetChoiceText(3, u"高架桥测速");
}

CSpeedLimitDlg::CSpeedLimitDlg() : CGridPickerDlg(11, 3) {
    m_params.title = u"选择限速值";
    // ValueOf resolves to this class's override here, as the base part is already built. Choice 0
    // is 20 and reads as no limit or unknown; choice 10 reads "120 km".
    for (int i = 0; i < 11; ++i) SetChoiceText(i, LimitText(ValueOf(i)));
}

int CSpeedLimitDlg::ChoiceOfValue(int value) const {
    // Values between steps take the lower one: 55 gives 35 / 10 = 3, the 50 choice. 130 gives 11,
    // past the last choice, so none is marked.
    const int choice = (value - 20) / 10;  // truncating: 15 gives 0, 0 gives none
    return choice >= 0 && choice < 11 ? choice : -1;
}

// ---- Type picker -------------------------------------------------------------------------

namespace {

// The key names of the twelve buttons; command 5's key keeps its own spelling.
constexpr const char16_t* kTypeKeys[CWarnTypeDlg::kTypeButtons] = {
    u"电子监控", u"静止临时停车", u"压线拍照", u"单向道",     u"公车专用道", u"收费站",
    u"休息站",   u"加油站",       u"隧道",     u"学校路段", u"易肇事路段", u"铁路道口",
};

}  // namespace

CWarnTypeDlg::CWarnTypeDlg() {
    m_strBackgroundFile = u"数据采集2_背景";
    m_params.title = u"选择预警类型";
    for (int k = 0; k < kTypeButtons; ++k) {
        // Each button's three skin items share this base and differ by suffix: position, normal
        // and pressed picture.
        const platform::String base = platform::String(u"数据采集2_") + kTypeKeys[k];
        AddButton(m_buttons[static_cast<size_t>(k)], static_cast<unsigned>(4 + k), base + u"_位置", base + u"_正常",
                  base + u"_按下");
    }
    AddButton(m_btnReturn, 3, u"数据采集2_返回_位置", u"数据采集2_返回_正常", u"数据采集2_返回_按下");
}

bool CWarnTypeDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // Visibility follows m_nMode, so the mode has to be set before the dialog is run.
    ShowButtons();
    platform::SetTimer(m_hWnd, kWatchTimer, kWatchPeriodMs);
    return true;
}

void CWarnTypeDlg::ShowButtons() {
    const int shown = m_nMode == 1 ? kTypeButtons : kCameraFamilies;
    for (int k = 0; k < kTypeButtons; ++k) m_buttons[static_cast<size_t>(k)].m_bVisible = k < shown ? 1 : 0;
}

int CWarnTypeDlg::HitTypeButton(int x, int y) const {
    for (int k = 0; k < kTypeButtons; ++k) {
        const CSkinButton& button = m_buttons[static_cast<size_t>(k)];
        // Hidden buttons are skipped, which limits hits to 0..3 in camera mode and keeps the row
        // index below within the camera families.
        if (button.m_bVisible && PointInRect(button.GetRect(), x, y)) return k;
    }
    return -1;
}

bool CWarnTypeDlg::PreTranslateMessage(platform::Message& message) {
    const bool handled = CSkinDialog::PreTranslateMessage(message);
    if (message.window != m_hWnd || m_hWnd == 0) return handled;
    const int x = platform::PointParamX(message.lParam);
    const int y = platform::PointParamY(message.lParam);
    if (message.message == platform::kMsgLButtonDown) {
        const int k = HitTypeButton(x, y);
        if (k >= 0) {
            // The button's place selects the table row, so kTypeKeys must stay in the order of the
            // table. Button 2 reads row 6 in mode 1 and row 2 in camera mode.
            m_nValue = kWarningTypeNames[m_nMode == 1 ? k + kFirstSafetyRow : k].wCode;
            ShowButtons();
            Redraw();
        }
    } else if (message.message == platform::kMsgLButtonUp) {
        if (HitTypeButton(x, y) >= 0) OnOK();
    }
    return handled;
}

void CWarnTypeDlg::OnButtonClick(unsigned id) {
    // The type buttons' commands are ignored here, since PreTranslateMessage already handles their
    // presses and releases.
    if (id == 3) OnCancel();
}

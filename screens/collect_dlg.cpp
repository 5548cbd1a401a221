/*
 * Lets the driver edit one warning point in m_point and writes the outcome through the database's
 * point tracker. The caller sets the mode and the point before the dialog opens; opening it keeps
 * a copy in m_start, which later identifies the point to change or delete. Category taps and the
 * pickers alter only m_point and then refresh the fields. Save, delete and undo touch the tracker,
 * tell the database that its points changed, and close the screen.
 */
#include "screens/collect_dlg.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/appcore/app_core.h"
#include "core/message_sink.h"
#include "screens/point_pickers.h"
#include "screens/point_types.h"
#include "screens/screen_common.h"
#include "skin/skin_items.h"
#include "warning/point_database.h"

namespace {

constexpr uint32_t kCaptureWatchMs = 400;

// Pickers are created on first use and kept for the dialog's lifetime. When memory runs out the
// user sees a notice and the result is null, so callers must test it.
template <class T>
T* MakePicker(std::unique_ptr<T>& slot) {
    if (!slot) slot.reset(new (std::nothrow) T());
    if (!slot) ShowMessage(kOutOfMemoryNotice, MB_TYPE_TIMED, 1200);
    return slot.get();
}

}  // namespace

CCollectDlg::CCollectDlg(platform::WindowId parent) : CCollectDlg(parent, GetAppCore().m_pointDb) {}

CCollectDlg::CCollectDlg(platform::WindowId parent, CPointDatabase& database)
    : CSkinDialog(parent), m_database(database) {
    m_strBackgroundFile = u"采集画面_底图";
    m_params.title = u"新建警示坐标";
    AddSprite(m_sprSafety, u"采集画面_安全信息_位置");
    m_sprSafety.AddFrame(u"采集画面_安全信息_选中");
    m_sprSafety.AddFrame(u"采集画面_安全信息_未选");
    AddSprite(m_sprCamera, u"采集画面_照相信息_位置");
    m_sprCamera.AddFrame(u"采集画面_照相信息_选中");
    m_sprCamera.AddFrame(u"采集画面_照相信息_未选");
    AddButton(m_btnType, 1, u"采集画面_更改按钮_位置", u"采集画面_更改按钮_正常", u"采集画面_更改按钮_按下");
    AddLabel(m_lblType, 0, u"采集画面_语音类型_文字区域");
    m_lblType.m_crText = GetSkinColor(u"采集画面_语音类型_文字颜色");
    AddButton(m_btnLimit, 3, u"采集画面_限速_更改_位置", u"采集画面_更改按钮_正常", u"采集画面_更改按钮_按下");
    AddLabel(m_lblLimit, 0, u"采集画面_限速_文字区域");
    m_lblLimit.m_crText = GetSkinColor(u"采集画面_限速_文字颜色");
    AddButton(m_btnSave, 6, u"采集画面_保存_位置", u"采集画面_保存_正常", u"采集画面_保存_按下");
    AddButton(m_btnExit, 7, u"采集画面_退出_位置", u"采集画面_退出_正常", u"采集画面_退出_按下");
    AddButton(m_btnDelete, 4, u"采集画面_删除_位置", u"采集画面_删除_正常", u"采集画面_删除_按下");
    AddButton(m_btnUndo, 5, u"采集画面_撤销_位置", u"采集画面_撤销_正常", u"采集画面_撤销_按下");
}

CCollectDlg::~CCollectDlg() = default;

bool CCollectDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // The untouched copy must be taken here, before any tap can alter m_point.
    m_start = m_point;
    // The undo button is shown only when the tracker has a step to take back.
    m_btnUndo.m_bVisible = m_database.GetTracker().HasUndoStep() ? 1 : 0;
    ShowFields();
    platform::SetTimer(m_hWnd, kWatchTimer, kCaptureWatchMs);
    return true;
}

void CCollectDlg::ShowFields() {
    // Category 0 is safety information, and any other value is treated as camera. Frame 0 is the
    // selected picture and frame 1 the unselected one. A speed limit applies only to cameras, so
    // its button and label are hidden for safety points.
    const bool safety = m_point.wCategory == 0;
    m_sprSafety.SetFrame(safety ? 0 : 1);
    m_sprCamera.SetFrame(safety ? 1 : 0);
    m_btnLimit.m_bVisible = safety ? 0 : 1;
    m_lblLimit.m_bVisible = safety ? 0 : 1;
    m_lblType.SetText(PointTypeText(m_point.wCategory, m_point.wType));
    if (safety)
        m_lblLimit.SetText(platform::StringView());
    else
        m_lblLimit.SetText(LimitText(std::clamp<int>(m_point.wLimit, kNoLimit, kMaxLimit)));
}

// The base class handles the message first and its answer is returned unchanged, so a category tap
// does not alter how the message is routed.
bool CCollectDlg::PreTranslateMessage(platform::Message& message) {
    const bool handled = CSkinDialog::PreTranslateMessage(message);
    if (message.window != m_hWnd || m_hWnd == 0 || message.message != platform::kMsgLButtonDown) return handled;
    const int x = platform::PointParamX(message.lParam);
    const int y = platform::PointParamY(message.lParam);
    bool changed = false;
    if (m_sprSafety.m_bVisible && PointInRect(m_sprSafety.GetRect(), x, y))
        changed = SelectSafetyCategory(m_point);
    else if (m_sprCamera.m_bVisible && PointInRect(m_sprCamera.GetRect(), x, y))
        changed = SelectCameraCategory(m_point);
    if (changed) {
        ShowFields();
        Redraw();
    }
    return handled;
}

void CCollectDlg::PickType() {
    if (m_point.wCategory != 0) {
        CCameraTypeDlg* picker = MakePicker(m_pCameraDlg);
        if (picker) {
            picker->m_nValue = CameraPreselect(m_point.wType);
            picker->DoModal();
            // The camera picker works with an index into kWarningTypeNames, not a type code. An
            // index outside the camera families leaves the type as it was.
            if (picker->m_nValue >= 0 && picker->m_nValue < kCameraFamilies)
                m_point.wType = kWarningTypeNames[picker->m_nValue].wCode;
        }
    } else {
        CWarnTypeDlg* picker = MakePicker(m_pTypeDlg);
        if (picker) {
            picker->m_nMode = 1;
            picker->m_nValue = m_point.wType;
            picker->DoModal();
            // Here the picker's value is the type code itself. The outcome of DoModal is not
            // looked at, so whatever value the picker holds on closing is stored.
            m_point.wType = static_cast<uint16_t>(picker->m_nValue);
        }
    }
    ShowFields();
    Redraw();
}

void CCollectDlg::PickLimit() {
    CSpeedLimitDlg* picker = MakePicker(m_pLimitDlg);
    if (picker) {
        picker->m_nValue = m_point.wLimit;
        picker->DoModal();
        m_point.wLimit = static_cast<uint16_t>(picker->m_nValue);
    }
    ShowFields();
    Redraw();
}

void CCollectDlg::Save() {
    // A revision that changed nothing closes without adding a tracker step. The test has to run
    // before PrepareSavedFields, which is given m_point to fill in and could make it differ from
    // m_start.
    if (m_nMode == MODE_REVISE && std::memcmp(&m_point, &m_start, sizeof m_point) == 0) {
        OnOK();
        return;
    }
    PrepareSavedFields(m_point);
    CPointTracker& tracker = m_database.GetTracker();
    if (m_nMode == MODE_NEW)
        tracker.AddPoint(m_point, 1);
    else
        tracker.ChangePoint(m_point, m_start, 1);
    m_database.OnUserPointsChanged();
    OnOK();
}

void CCollectDlg::OnButtonClick(unsigned id) {
    CPointTracker& tracker = m_database.GetTracker();
    switch (id) {
    case 1:
        PickType();
        break;
    case 2:
        // Steps down by 10 but stops at kNoLimit; testing before subtracting also keeps the
        // unsigned value from wrapping.
        m_point.wLimit = m_point.wLimit >= kNoLimit + 10 ? static_cast<uint16_t>(m_point.wLimit - 10) : kNoLimit;
        ShowFields();
        platform::InvalidateRect(m_hWnd, nullptr, true);
        break;
    case 3:
        PickLimit();
        break;
    case 4:
        // Deletes m_start rather than m_point, so edits made on the screen do not prevent the
        // stored point from being found. The database is told only when something was removed.
        if (tracker.DeletePoint(m_start)) m_database.OnUserPointsChanged();
        OnOK();
        break;
    case 5:
        if (tracker.UndoLast()) m_database.OnUserPointsChanged();
        OnOK();
        break;
    case 6:
        Save();
        break;
    case 7:
        OnCancel();
        break;
    default:
        break;
    }
}

int CCollectDlg::OnTimerEvent(unsigned id) {
    if (id != kWatchTimer) return CSkinDialog::OnTimerEvent(id);
    // The watch timer closes the screen as cancelled once the main window is hidden, so it does
    // not stay open alone.
    if (IsMainWindowHidden()) OnCancel();
    return 1;
}

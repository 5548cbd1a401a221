// The point capture screen: the driver records a warning point of their own where the car
// is, or revises, deletes or undoes the point being announced. Every change goes through
// the point tracker; afterwards the points are matched afresh, and a database point
// warned of that the change leaves alone stays warned of.
#pragma once

#include <memory>

#include "skin/skin_dialog.h"
#include "warning/user_point.h"

class CPointDatabase;
class CSpeedLimitDlg;
class CCameraTypeDlg;
class CWarnTypeDlg;

class CCollectDlg : public CSkinDialog {
public:
    enum { MODE_REVISE = 0, MODE_NEW = 1 };

    CCollectDlg(platform::WindowId parent, CPointDatabase& database);
    // Over the central object's database.
    explicit CCollectDlg(platform::WindowId parent);
    ~CCollectDlg() override;

    bool PreTranslateMessage(platform::Message& message) override;
    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    int OnTimerEvent(unsigned id) override;

    int m_nMode = MODE_NEW;
    USER_POINT m_point = {};

    // What the screen shows (tests).
    const CSkinLabel& TypeLabel() const { return m_lblType; }
    const CSkinLabel& LimitLabel() const { return m_lblLimit; }
    const CSkinButton& LimitButton() const { return m_btnLimit; }
    const CSkinButton& UndoButton() const { return m_btnUndo; }
    const CSkinSprite& SafetySprite() const { return m_sprSafety; }
    const CSkinSprite& CameraSprite() const { return m_sprCamera; }
    CSpeedLimitDlg* LimitPicker() const { return m_pLimitDlg.get(); }
    CCameraTypeDlg* CameraPicker() const { return m_pCameraDlg.get(); }
    CWarnTypeDlg* TypePicker() const { return m_pTypeDlg.get(); }

private:
    void ShowFields();
    void PickType();
    void PickLimit();
    void Save();

    CPointDatabase& m_database;
    USER_POINT m_start = {};
    CSkinSprite m_sprSafety;
    CSkinSprite m_sprCamera;
    CSkinButton m_btnType;
    CSkinButton m_btnLimit;
    CSkinButton m_btnDelete;
    CSkinButton m_btnUndo;
    CSkinButton m_btnSave;
    CSkinButton m_btnExit;
    CSkinLabel m_lblType;
    CSkinLabel m_lblLimit;
    std::unique_ptr<CSpeedLimitDlg> m_pLimitDlg;
    std::unique_ptr<CCameraTypeDlg> m_pCameraDlg;
    std::unique_ptr<CWarnTypeDlg> m_pTypeDlg;
};

// The three pickers of the capture screen: the camera family, the speed limit and the kind
// of safety information. Each is made with no parent and runs over the active screen,
// which becomes its owner; it closes itself when that owner is hidden.
#pragma once

#include <array>

#include "skin/skin_dialog.h"

// Where choice i of a grid picker lies: x0 + (i mod perRow) * pitch,
// y0 - 22 + (i div perRow) * (rowPitch + 32). A per-row count of 0 or less puts every
// choice in one row.
struct PickerGrid {
    POINT origin{0, 0};
    int pitch = 0;
    int rowPitch = 0;  // "类型定义_宽度": the vertical pitch less 32
    int perRow = 0;
};
POINT PickerChoicePosition(const PickerGrid& grid, int choice, int choices);
// The grid picker's text colour: 0 (black or missing) becomes RGB(0, 173, 239).
inline constexpr uint32_t kPickerDefaultColor = 0 | (173u << 8) | (239u << 16);

// What the pickers share: the owner taken at the run, the owner watch on timer 1.
class CPickerDlg : public CSkinDialog {
public:
    CPickerDlg() : CSkinDialog(0) {}
    // Runs over the active screen (the foreground window).
    intptr_t DoModal();
    int OnTimerEvent(unsigned id) override;

    int m_nValue = 0;
};

// A grid of choices with a two-frame sprite (normal, selected) and a text each.
class CGridPickerDlg : public CPickerDlg {
public:
    bool OnInitDialog() override;
    bool PreTranslateMessage(platform::Message& message) override;
    void OnButtonClick(unsigned id) override;

    int ChoiceCount() const { return m_nChoices; }
    const CSkinSprite& Choice(int i) const { return m_sprites[static_cast<size_t>(i)]; }
    const CSkinLabel& ChoiceLabel(int i) const { return m_labels[static_cast<size_t>(i)]; }

protected:
    static constexpr int kMaxChoices = 11;
    CGridPickerDlg(int choices, int fontExtra);
    void SetChoiceText(int i, platform::StringView text) { m_labels[static_cast<size_t>(i)].SetText(text); }
    virtual int ValueOf(int choice) const = 0;
    // The choice shown selected for a value, or -1.
    virtual int ChoiceOfValue(int value) const = 0;
    void ShowSelection();

private:
    int HitChoice(int x, int y) const;

    int m_nChoices;
    std::array<CSkinSprite, kMaxChoices> m_sprites;
    std::array<CSkinLabel, kMaxChoices> m_labels;
};

// The camera family: value 0..3.
class CCameraTypeDlg : public CGridPickerDlg {
public:
    CCameraTypeDlg();

protected:
    int ValueOf(int choice) const override { return choice; }
    int ChoiceOfValue(int value) const override { return value >= 0 && value < 4 ? value : -1; }
};

// The speed limit: 20 + 10 i km/h for the 11 choices.
class CSpeedLimitDlg : public CGridPickerDlg {
public:
    CSpeedLimitDlg();

protected:
    int ValueOf(int choice) const override { return 20 + 10 * choice; }
    int ChoiceOfValue(int value) const override;
};

// The kind of safety information: 12 buttons (commands 4..15) and a return button (3).
class CWarnTypeDlg : public CPickerDlg {
public:
    CWarnTypeDlg();
    bool OnInitDialog() override;
    bool PreTranslateMessage(platform::Message& message) override;
    void OnButtonClick(unsigned id) override;

    int m_nMode = 1;  // 1 safety information, 0 cameras (the first four buttons)

    static constexpr int kTypeButtons = 12;
    const CSkinButton& TypeButton(int k) const { return m_buttons[static_cast<size_t>(k)]; }
    const CSkinButton& ReturnButton() const { return m_btnReturn; }

private:
    void ShowButtons();
    int HitTypeButton(int x, int y) const;

    std::array<CSkinButton, kTypeButtons> m_buttons;
    CSkinButton m_btnReturn;
};

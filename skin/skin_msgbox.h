// The skinned message box behind ShowMessage: a popup over the foreground window with a
// background, one to three buttons and the message wrapped into a text area; a box of
// type 15 closes itself. Without a message-box background in the skin the platform's
// standard box is used.
#pragma once

#include "core/message_sink.h"
#include "platform/gfx/gfx_font.h"
#include "skin/skin_dialog.h"

class CSkinMsgBox : public CSkinDialog {
public:
    explicit CSkinMsgBox(platform::WindowId parent);
    ~CSkinMsgBox() override;

    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    void DrawAll(platform::Dc& dc) override;
    int OnTimerEvent(unsigned id) override;

    // Lines at the area's top, top + 22, top + 41, ... left-aligned and not clipped.
    static void DrawWrappedText(platform::Dc& dc, platform::StringView text, const RECT& area);

    int m_nType = 0;      // the box type; the answer once a button or the timer closed the box
    int m_nTimeout = 0;   // ms before a type-15 box closes itself
    const char16_t* m_pszText = nullptr;  // the caller's text, valid while the box runs
    size_t m_nTextLength = 0;

private:
    CSkinButton m_btnFirst;
    CSkinButton m_btnSecond;
    CSkinButton m_btnThird;
    platform::Font m_fontText;
    RECT m_rcText{0, 0, 0, 0};
};

// ShowMessage's skinned form: the box's answer (1 OK, 2 Cancel, 6 Yes, 7 No), its type
// when it was closed from outside, -1 when it could not be made. Runs the box's modal loop
// on the calling thread.
int ShowSkinMessage(platform::StringView text, int type, int ms);

// The standard box in place of the skinned one (type 15 becomes a plain OK box).
int ShowStandardMessage(platform::StringView text, int type);

// The message sink that shows every ShowMessage in the skinned box.
class SkinMessageSink : public IMessageSink {
public:
    int ShowMessage(platform::StringView text, int type, int ms) override { return ShowSkinMessage(text, type, ms); }
    // The message table's texts keep the standard box.
    int ShowStandardMessage(platform::StringView text, int type) override {
        return ::ShowStandardMessage(text, type);
    }
};

// Installs the skinned box as ShowMessage's sink (the program's start-up); returns the
// previous sink.
IMessageSink* InstallSkinMessageBox();

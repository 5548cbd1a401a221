// The dialog base: a top-level popup with the framework's modal and modeless life.
// DoModal works on any thread, with or without an owner: it creates the window hidden, sends
// kMsgInitDialog, disables the owner, shows the dialog in front, runs a nested loop that
// dispatches every message of the thread until EndDialog, then hides the dialog, enables and
// activates the owner again, destroys the window (kMsgDestroy) and returns the result.
// ActiveModalWindow tells which of the thread's nested modal dialogs is the one that takes
// input now.
#pragma once

#include "platform/window/window.h"

namespace platform {

class Dialog : public WindowHandler {
public:
    Dialog() = default;
    ~Dialog() override;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // The result given to EndDialog; -1 when the window could not be made or the loop ended
    // on kMsgQuit (posted again for the outer loop) or by the window's destruction.
    intptr_t DoModal(WindowId owner = 0);
    // Modeless: creates the window, sends kMsgInitDialog, leaves it hidden unless the
    // parameters say visible. False when it exists already or cannot be made.
    bool Create(WindowId owner = 0);
    // Hides the window at once; a modal loop ends after the current message (and after any
    // dialog nested in it has returned), with this result.
    void EndDialog(intptr_t result);

    WindowId Window() const { return m_hWnd; }
    WindowId Owner() const { return m_owner; }
    bool IsModalRunning() const { return m_inModal; }

    // kMsgInitDialog; true by default.
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(kIdOk); }
    virtual void OnCancel() { EndDialog(kIdCancel); }

    // kMsgInitDialog → OnInitDialog, kMsgClose → OnCancel, Enter → OnOK, Escape → OnCancel,
    // the rest to DefWindowProc (kMsgClose is never a destroy for a dialog).
    intptr_t WindowProc(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

protected:
    // What the window is made with (the owner is set by DoModal and Create).
    WindowParams m_params{u"Dialog", u"", {}, 0, false, false, false};
    WindowId m_hWnd = 0;

private:
    bool MakeWindow(WindowId owner);

    WindowId m_owner = 0;
    bool m_inModal = false;
    bool m_ended = false;
    intptr_t m_result = -1;
};

// The window of the innermost dialog running modally on the calling thread that is shown
// (one still being set up, or ended and on its way out, is hidden); 0 when none is.
WindowId ActiveModalWindow();

}  // namespace platform

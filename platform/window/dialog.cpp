#include "platform/window/dialog.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace platform {

namespace {

// The windows of the dialogs running modally on this thread, outermost first.
thread_local std::vector<WindowId> t_modalWindows;

// A dialog's window on that list while its DoModal runs.
class ModalEntry {
public:
    explicit ModalEntry(WindowId window) : m_window(window) { t_modalWindows.push_back(window); }
    ~ModalEntry() {
        const auto it = std::find(t_modalWindows.rbegin(), t_modalWindows.rend(), m_window);
        if (it != t_modalWindows.rend()) t_modalWindows.erase(std::next(it).base());
    }
    ModalEntry(const ModalEntry&) = delete;
    ModalEntry& operator=(const ModalEntry&) = delete;

private:
    WindowId m_window;
};

}  // namespace

WindowId ActiveModalWindow() {
    for (auto it = t_modalWindows.rbegin(); it != t_modalWindows.rend(); ++it)
        if (IsWindowVisible(*it)) return *it;
    return 0;
}

Dialog::~Dialog() {
    if (m_hWnd == 0) return;
    WindowId w = m_hWnd;
    m_hWnd = 0;
    DetachWindowHandler(w);  // the window may outlive this object by a message or two
    DestroyWindow(w);
}

bool Dialog::MakeWindow(WindowId owner) {
    m_owner = owner;
    WindowParams params = m_params;
    params.owner = IsWindow(owner) && (owner & kForeignWindowBit) == 0 ? owner : 0;
    params.visible = false;
    m_hWnd = CreateWindow(params, this);
    return m_hWnd != 0;
}

intptr_t Dialog::DoModal(WindowId owner) {
    if (m_hWnd != 0 || m_inModal) return -1;
    if (!MakeWindow(owner)) return -1;
    const WindowId w = m_hWnd;
    const ModalEntry modal(w);
    m_ended = false;
    m_result = -1;
    m_inModal = true;
    SendMessage(w, kMsgInitDialog, 0, 0);
    // The owner stays usable while the dialog is set up (nested boxes during kMsgInitDialog).
    const WindowId ownerWindow = GetOwner(w);
    bool disabledOwner = false;
    if (!m_ended && IsWindow(w)) {
        if (ownerWindow && IsWindowEnabled(ownerWindow)) {
            EnableWindow(ownerWindow, false);
            disabledOwner = true;
        }
        ShowWindow(w, kShow);
        SetForegroundWindow(w);
        RunNestedLoop([&] { return m_ended || !IsWindow(w); });
    }
    const bool ended = m_ended;
    if (IsWindow(w)) ShowWindow(w, kShowHide);
    if (disabledOwner && IsWindow(ownerWindow)) {
        EnableWindow(ownerWindow, true);
        if (IsWindowVisible(ownerWindow)) SetForegroundWindow(ownerWindow);
    }
    if (IsWindow(w)) DestroyWindow(w);
    m_hWnd = 0;
    m_inModal = false;
    return ended ? m_result : -1;
}

bool Dialog::Create(WindowId owner) {
    if (m_hWnd != 0) return false;
    const bool visible = m_params.visible;
    if (!MakeWindow(owner)) return false;
    SendMessage(m_hWnd, kMsgInitDialog, 0, 0);
    if (visible && IsWindow(m_hWnd)) ShowWindow(m_hWnd, kShow);
    return IsWindow(m_hWnd);
}

void Dialog::EndDialog(intptr_t result) {
    m_result = result;
    m_ended = true;
    // Hidden at once, also while the modal loop still waits for a nested dialog to return:
    // the nested one sees its owner gone and can close itself.
    if (m_hWnd && IsWindow(m_hWnd)) ShowWindow(m_hWnd, kShowHide);
}

intptr_t Dialog::WindowProc(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case kMsgInitDialog:
        return OnInitDialog() ? 1 : 0;
    case kMsgClose:
        OnCancel();
        return 0;
    case kMsgKeyDown:
        if (wParam == kVkReturn) {
            OnOK();
            return 0;
        }
        if (wParam == kVkEscape) {
            OnCancel();
            return 0;
        }
        break;
    case kMsgDestroy:
        if (window == m_hWnd && !m_inModal) m_hWnd = 0;
        return 0;
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace platform

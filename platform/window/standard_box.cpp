/*
 * Runs a message box from a text, a caption and a type whose low four bits choose the buttons. The
 * box does its measuring when constructed, cutting the text to the screen's height, and leaves the
 * window parameters for DoModal to create the window from. After that it only answers messages:
 * presses and releases pick a button, and painting reuses the stored rectangles. Every way of
 * closing goes through EndDialog, whose result RunStandardBox returns. One flag shared by all
 * threads makes boxes answer without being shown once the program is ending.
 */
#include "platform/window/standard_box.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/base/screen.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_font.h"
#include "platform/window/dialog.h"
#include "platform/window/window_dc.h"

namespace platform {

const char16_t kStandardBoxClass[] = u"VkrStandardBox";

namespace {

std::atomic<bool> g_ended{false};

constexpr int kMaxWidth = 480;
constexpr int kMargin = 20;         // around the text and the buttons
constexpr int kCaptionHeight = 30;  // the caption band, when there is a caption
constexpr int kButtonWidth = 96, kButtonHeight = 36, kButtonGap = 16;
constexpr int kFontHeight = 20;
constexpr ColorRef kPaper = 0xF0F0F0, kInk = 0x202020, kFrame = 0x505050, kBand = 0xA06030, kBandInk = 0xFFFFFF;
constexpr ColorRef kButton = 0xD8D8D8, kButtonPressed = 0xB0B0B0;

struct Button {
    int id;
    const char16_t* label;
};

// The longest beginning of `text` that, with an ellipsis after it, wraps into `height` at
// `width` (the font selected into `measure`); empty when not even the ellipsis fits.
String CutWithEllipsis(Dc& measure, StringView text, int width, int height) {
    // True when the first n characters plus the ellipsis, wrapped at this width, are no higher
    // than the space given.
    auto fits = [&](size_t n) {
        Rect r{0, 0, width, 0};
        measure.DrawText(String(text.substr(0, n)) + u"\u2026", r, kDtWordBreak | kDtCalcRect);
        return r.Height() <= height;
    };
    if (height <= 0 || !fits(0)) return {};
    // Each character shown takes a pixel at least, so no more than this many can show.
    size_t lo = 0, hi = std::min(text.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
    // The search below needs an upper end that does not fit, so the largest candidate is tried
    // first. With 0 fitting and 10 not, it tries 5, then 7 or 2, until the two ends are
    // neighbours.
    if (fits(hi)) {
        lo = hi;
    } else {
        while (hi - lo > 1) {  // fits(lo), not fits(hi)
            const size_t mid = lo + (hi - lo) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
    }
    // A high surrogate left at the end has lost its second half to the cut.
    if (lo > 0 && text[lo - 1] >= 0xD800 && text[lo - 1] < 0xDC00) --lo;  // not half a character
    while (lo > 0 && (text[lo - 1] == u' ' || text[lo - 1] == u'\r' || text[lo - 1] == u'\n')) --lo;
    return String(text.substr(0, lo)) + u"\u2026";
}

// The order is both the left-to-right order on screen and the meaning of Enter, which takes the
// first. The list is never empty, so front() in OnOK is valid.
std::vector<Button> ButtonsOf(unsigned type) {
    switch (type & 0xF) {
    case 1: return {{kIdOk, u"确定"}, {kIdCancel, u"取消"}};
    case 3: return {{kIdYes, u"是"}, {kIdNo, u"否"}, {kIdCancel, u"取消"}};
    case 4: return {{kIdYes, u"是"}, {kIdNo, u"否"}};
    default: return {{kIdOk, u"确定"}};
    }
}

class StandardBox : public Dialog {
public:
    StandardBox(StringView text, StringView caption, unsigned type)
        : m_text(text), m_caption(caption), m_type(type), m_buttons(ButtonsOf(type)) {
        LogFont description;
        description.height = kFontHeight;  // the default face, which covers Chinese
        m_font.CreateFontIndirect(description);
        // Comes last because measuring needs the font and the button count.
        Layout();
    }

    // DoModal clears its ended state before sending kMsgInitDialog, so ending here holds: it skips
    // both the showing and the loop.
    bool OnInitDialog() override {
        // The program began to end while the box was being made: it is not shown.
        if (g_ended.load()) OnCancel();
        return true;
    }
    void OnOK() override { EndDialog(m_buttons.front().id); }
    void OnCancel() override { EndDialog(StandardBoxWayOut(m_type)); }

    intptr_t WindowProc(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        switch (message) {
        case kMsgPaint:
            Paint(window);
            return 0;
        case kMsgLButtonDown:
            SetPressed(window, ButtonAt(PointParamX(lParam), PointParamY(lParam)));
            return 0;
        case kMsgLButtonUp: {
            const int released = ButtonAt(PointParamX(lParam), PointParamY(lParam));
            // Taken before SetPressed resets it. A button answers only when press and release hit
            // the same one; with both outside the buttons the two are -1, hence the test for
            // released >= 0.
            const int pressed = m_pressed;
            SetPressed(window, -1);
            if (released >= 0 && released == pressed) EndDialog(m_buttons[static_cast<size_t>(released)].id);
            return 0;
        }
        default:
            return Dialog::WindowProc(window, message, wParam, lParam);
        }
    }

private:
    void Layout() {
        const ScreenSize screen = GetScreenSize();
        // Both side margins are included: two buttons give 2 * 112 - 16 + 40 = 248.
        const int buttonsWidth =
            static_cast<int>(m_buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap + 2 * kMargin;
        // The buttons win over a narrow screen: three need 360, so at a screen width of 320 the
        // box is 360 wide, not 280.
        const int width = std::max(buttonsWidth, std::min(kMaxWidth, screen.width - 2 * kMargin));
        Dc measure;
        measure.SelectObject(&m_font);
        m_rcText = {kMargin, kMargin + (m_caption.empty() ? 0 : kCaptionHeight), width - kMargin, 0};
        Rect extent = m_rcText;
        measure.DrawText(m_text, extent, kDtWordBreak | kDtCalcRect);
        m_rcText.bottom = m_rcText.top + std::max(extent.Height(), kFontHeight);
        // The box is at most as high as the screen: a longer text keeps the lines that fit
        // above the buttons, the last one ending in an ellipsis.
        const int maxHeight = std::max(screen.height, 1);
        // On a screen 600 high with a caption the text starts at 50, leaving 600 - 40 - 36 - 50 =
        // 474.
        const int room = maxHeight - 2 * kMargin - kButtonHeight - m_rcText.top;
        if (m_rcText.Height() > room && !m_text.empty()) {
            const int cell = std::max(measure.GetTextExtent(u"").cy, 1);
            // Whole lines only, so the last one is not sliced: 474 with a cell of 24 gives 19
            // lines, 456 pixels. A negative room counts as no lines, and the text becomes empty.
            const int lines = std::max(room, 0) / cell;
            m_text = CutWithEllipsis(measure, m_text, m_rcText.Width(), lines * cell);
            m_rcText.bottom = m_rcText.top + lines * cell;
        }
        const int height = std::min(m_rcText.bottom + 2 * kMargin + kButtonHeight, maxHeight);
        // Centres the row: at width 480 two buttons start at (480 - 248) / 2 + 20 = 136 and end at
        // 344, which leaves 136 on the right too.
        int x = (width - buttonsWidth) / 2 + kMargin;
        const int y = height - kMargin - kButtonHeight;
        for (size_t i = 0; i < m_buttons.size(); ++i, x += kButtonWidth + kButtonGap)
            m_rcButtons.push_back({x, y, x + kButtonWidth, y + kButtonHeight});
        // A box larger than the screen keeps its top left corner on it.
        const int left = std::max(0, (screen.width - width) / 2), top = std::max(0, (screen.height - height) / 2);
        m_params = {kStandardBoxClass, String(m_caption), {left, top, left + width, top + height}, 0, false, true, false};
    }

    // The index serves m_buttons as well, since both lists have the same order; -1 means no
    // button.
    int ButtonAt(int x, int y) const {
        for (size_t i = 0; i < m_rcButtons.size(); ++i)
            if (PointInRect(m_rcButtons[i], x, y)) return static_cast<int>(i);
        return -1;
    }

    void SetPressed(WindowId window, int button) {
        if (button == m_pressed) return;
        m_pressed = button;
        InvalidateRect(window, nullptr, false);
    }

    void Paint(WindowId window) {
        PaintDc dc(window);
        Rect client;
        GetClientRect(window, client);
        dc.FillSolidRect(client, kFrame);
        dc.FillSolidRect({1, 1, client.right - 1, client.bottom - 1}, kPaper);
        // The previous font goes back in at the end, so the context does not keep pointing at the
        // box's own font.
        Font* old = dc.SelectObject(&m_font);
        dc.SetBkMode(kTransparent);
        if (!m_caption.empty()) {
            dc.FillSolidRect({1, 1, client.right - 1, kCaptionHeight}, kBand);
            dc.SetTextColor(kBandInk);
            Rect band{kMargin / 2, 1, client.right - kMargin / 2, kCaptionHeight};
            dc.DrawText(m_caption, band, kDtSingleLine | kDtVCenter);
        }
        dc.SetTextColor(kInk);
        Rect text = m_rcText;
        dc.DrawText(m_text, text, kDtWordBreak);
        for (size_t i = 0; i < m_buttons.size(); ++i) {
            Rect r = m_rcButtons[i];
            dc.FillSolidRect(r, kFrame);
            dc.FillSolidRect({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                             static_cast<int>(i) == m_pressed ? kButtonPressed : kButton);
            dc.DrawText(m_buttons[i].label, r, kDtSingleLine | kDtVCenter | kDtCenter);
        }
        dc.SelectObject(old);
    }

    String m_text, m_caption;
    unsigned m_type;
    std::vector<Button> m_buttons;
    // In client coordinates, one for each entry of m_buttons.
    std::vector<Rect> m_rcButtons;
    Rect m_rcText;
    Font m_font;
    int m_pressed = -1;
};

}  // namespace

int StandardBoxWayOut(unsigned type) {
    switch (type & 0xF) {
    case 0: return kIdOk;
    case 4: return kIdNo;
    default: return kIdCancel;
    }
}

int RunStandardBox(StringView text, StringView caption, unsigned type) {
    if (g_ended.load()) return StandardBoxWayOut(type);
    StandardBox box(text, caption, type);
    // Modal over the calling thread's foreground window, when it has that one.
    WindowId owner = GetForegroundWindow();
    // Without an owner DoModal disables no window, so another thread's window stays usable.
    if (owner && GetWindowThread(owner) != CurrentThreadQueue()) owner = 0;
    const intptr_t answer = box.DoModal(owner);
    // Button ids are positive, so a negative answer can only mean that the window was not made or
    // the loop ended without EndDialog.
    return answer < 0 ? StandardBoxWayOut(type) : static_cast<int>(answer);
}

void SetStandardMessageBoxesEnded(bool ended) {
    // Must be stored before the windows are listed; the other way round, a box made in between
    // could miss both the flag and the close request.
    g_ended.store(ended);
    if (!ended) return;
    // A box made after this looks at the flag once its window exists (OnInitDialog); one
    // made before is in the list.
    std::vector<WindowId> boxes;
    EnumWindows([&](WindowId w) {
        if (GetClassName(w) == kStandardBoxClass) boxes.push_back(w);
        return true;
    });
    // Posted rather than sent, so this thread does not wait for the boxes' threads; each box turns
    // the message into OnCancel in its own loop.
    for (WindowId w : boxes) PostMessage(w, kMsgClose, 0, 0);
}

bool StandardMessageBoxesEnded() { return g_ended.load(); }

}  // namespace platform

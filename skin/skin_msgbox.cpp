#include "skin/skin_msgbox.h"

#include <new>

#include "platform/window/window.h"
#include "skin/skin_font_list.h"
#include "skin/skin_items.h"
#include "skin/skin_msgbox_buttons.h"

namespace {

constexpr platform::StringView kBackgroundItem = u"对话框_底图";
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr unsigned kCloseTimer = 1;

// Boxes being built on this thread. A report made meanwhile (a missing button or text-area
// item) goes to the standard box: a skinned box would meet the same missing item again.
thread_local int t_buildingBoxes = 0;

class BuildingBox {
public:
    BuildingBox() { ++t_buildingBoxes; }
    ~BuildingBox() { --t_buildingBoxes; }
    BuildingBox(const BuildingBox&) = delete;
    BuildingBox& operator=(const BuildingBox&) = delete;
};

// The box's parent: the foreground window when this thread owns it (a box on the voice
// thread has none; windows and their owners stay on one thread).
platform::WindowId ForegroundOfThisThread() {
    const platform::WindowId foreground = platform::GetForegroundWindow();
    if (!foreground || (foreground & platform::kForeignWindowBit)) return 0;
    return platform::GetWindowThread(foreground) == platform::CurrentThreadQueue() ? foreground : 0;
}

// The top of the owner chain.
platform::WindowId RootOwner(platform::WindowId window) {
    for (int depth = 0; window && depth < 64; ++depth) {
        const platform::WindowId owner = platform::GetOwner(window);
        if (!owner) break;
        window = owner;
    }
    return window;
}

}  // namespace

CSkinMsgBox::CSkinMsgBox(platform::WindowId parent) : CSkinDialog(parent) {
    BuildingBox building;
    m_bFullScreen = 0;
    m_strBackgroundFile = kBackgroundItem;
    platform::String face = GetSkinItem(u"对话框_字体");
    if (face.empty()) face = u"宋体";
    platform::LogFont description;
    description.height = 16;
    description.weight = platform::kFwBold;
    description.quality = platform::kAntialiasedQuality;
    const ResolvedFontFace resolved = MessageBoxFontFaces().Resolve(face);
    description.faceName = resolved.face;
    description.charSet = static_cast<uint8_t>(resolved.charset);
    m_fontText.CreateFontIndirect(description);
}

CSkinMsgBox::~CSkinMsgBox() = default;

bool CSkinMsgBox::OnInitDialog() {
    BuildingBox building;
    CSkinDialog::OnInitDialog();
    CSkinButton* buttons[] = {&m_btnFirst, &m_btnSecond, &m_btnThird};
    for (const MsgBoxButtonSpec& spec : MessageBoxButtons(m_nType))
        AddButton(*buttons[spec.id - 1], spec.id, spec.position, spec.normalImage, spec.pressedImage);
    if (m_nType == MB_TYPE_TIMED) platform::SetTimer(m_hWnd, kCloseTimer, static_cast<uint32_t>(m_nTimeout));
    GetSkinRect(m_rcText, u"对话框_底图文本区域");
    return true;
}

void CSkinMsgBox::OnButtonClick(unsigned id) {
    for (const MsgBoxButtonSpec& spec : MessageBoxButtons(m_nType)) {
        if (spec.id != id) continue;
        // The loop ends after this message, so the answer can still be set.
        OnCancel();
        m_nType = spec.result;
        return;
    }
}

int CSkinMsgBox::OnTimerEvent(unsigned id) {
    if (id != kCloseTimer) return CSkinDialog::OnTimerEvent(id);
    // When the screens the box belongs to were hidden meanwhile (a navigation program came
    // to the front), its parent is hidden too.
    const platform::WindowId parent = GetParentWindow();
    if (parent && !platform::IsWindowVisible(RootOwner(parent))) platform::ShowWindow(parent, platform::kShowHide);
    platform::KillTimer(m_hWnd, kCloseTimer);
    OnCancel();
    m_nType = ID_OK;
    return 1;
}

void CSkinMsgBox::DrawAll(platform::Dc& dc) {
    CSkinDialog::DrawAll(dc);
    if (!m_pszText || m_nTextLength == 0) return;
    const platform::ColorRef oldColor = dc.SetTextColor(kWhite);
    platform::Font* oldFont = dc.SelectObject(&m_fontText);
    const int oldMode = dc.SetBkMode(platform::kTransparent);
    DrawWrappedText(dc, platform::StringView(m_pszText, m_nTextLength), m_rcText);
    dc.SelectObject(oldFont);
    dc.SetTextColor(oldColor);
    dc.SetBkMode(oldMode);
}

void CSkinMsgBox::DrawWrappedText(platform::Dc& dc, platform::StringView text, const RECT& area) {
    const int width = area.right - area.left;
    for (const WrappedLine& line : WrapMessageText(text, width, DcTextMeasure(dc))) {
        if (line.length == 0) continue;
        const int height = line.top == 0 ? kFirstLineHeight : kNextLineHeight;
        platform::Rect box{area.left, area.top + line.top, area.right, area.top + line.top + height};
        dc.DrawText(text.substr(line.start, line.length), box, platform::kDtLeft | platform::kDtSingleLine | platform::kDtNoClip);
    }
}

int ShowStandardMessage(platform::StringView text, int type) {
    const unsigned boxType = static_cast<unsigned>(type == MB_TYPE_TIMED ? int(MB_TYPE_OK) : type);
    return platform::ShowStandardMessageBox(text, u"", boxType);
}

int ShowSkinMessage(platform::StringView text, int type, int ms) {
    if (t_buildingBoxes > 0 || GetSkinItem2(kBackgroundItem).empty()) return ShowStandardMessage(text, type);
    const platform::String copy(text);  // the box reads the text while it runs
    std::unique_ptr<CSkinMsgBox> box(new (std::nothrow) CSkinMsgBox(ForegroundOfThisThread()));
    if (!box) return -1;
    box->m_nType = type;
    box->m_nTimeout = ms;
    box->m_pszText = copy.c_str();
    box->m_nTextLength = copy.size();
    box->DoModal();
    return box->m_nType;
}

IMessageSink* InstallSkinMessageBox() {
    static SkinMessageSink sink;
    return SetMessageSink(&sink);
}

// skindemo: a sample skinned screen. Builds a small skin package from pictures drawn in
// code (with the package writer of mkskin), shows a full-screen screen with buttons, a
// sprite and labels, and answers a tap on its buttons with the skinned message box.
//
//   skindemo DIR [--headless] [--seconds N] [--png FILE]
//
// DIR becomes the program folder (the package RES_800x480.lds is written there). The
// screen runs for N seconds (default 10) on the SDL display, or headless with --headless;
// with --png, the screen is saved as PNG once it is drawn (under SDL on X11, read back
// through the X server, so Xvfb gives a real screenshot).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/fs.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_font.h"
#include "platform/image/image.h"
#include "platform/window/window_headless.h"
#include "skin/skin_dialog.h"
#include "skin/skin_msgbox.h"
#include "skin/skin_store.h"
#include "tools/mkskin/skin_package_writer.h"
#include "tools/skindemo/demo_display.h"

namespace {

// A picture drawn with the drawing layer: a vertical gradient between two colours with a
// one-pixel frame and an optional caption, as PNG.
std::vector<uint8_t> Panel(int w, int h, uint32_t top, uint32_t bottom, platform::StringView caption = {},
                           int textHeight = 24, uint8_t alpha = 0xFF) {
    platform::Bitmap bitmap;
    bitmap.Create(w, h);
    platform::Dc dc;
    dc.SelectObject(&bitmap);
    // Blends one colour byte for row i of n. Dividing by n - 1 makes the last row exactly
    // `bottom`, and a single row divides by 1. In the 480-row background, the byte going from 0x50
    // to 0x10 is 80 - 64 * 240 / 479 = 48 at row 240.
    auto mix = [](uint32_t a, uint32_t b, int i, int n, int shift) {
        const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        return static_cast<uint32_t>(ca + (cb - ca) * i / (n > 1 ? n - 1 : 1)) << shift;
    };
    for (int y = 0; y < h; ++y)
        dc.FillSolidRect(0, y, w, 1, mix(top, bottom, y, h, 0) | mix(top, bottom, y, h, 8) | mix(top, bottom, y, h, 16));
    dc.SetPenColor(0xE0E0E0);
    dc.MoveTo(0, 0);
    dc.LineTo(w - 1, 0);
    dc.LineTo(w - 1, h - 1);
    dc.LineTo(0, h - 1);
    dc.LineTo(0, 0);
    platform::Font font;
    if (!caption.empty()) {
        platform::LogFont description;
        description.height = textHeight;
        description.weight = platform::kFwBold;
        description.quality = platform::kAntialiasedQuality;
        description.faceName = u"宋体";
        font.CreateFontIndirect(description);
        platform::Font* old = dc.SelectObject(&font);
        dc.SetTextColor(0xFFFFFF);
        dc.SetBkMode(platform::kTransparent);
        platform::Rect rect{0, 0, w, h};
        dc.DrawText(caption, rect, platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
        // `font` is declared after `dc` and so destroyed before it; putting the old font back
        // keeps `dc` from referring to a dead one.
        dc.SelectObject(old);
    }
    platform::Image image;
    image.width = w;
    image.height = h;
    image.hasAlpha = alpha != 0xFF;
    // The drawn pixels supply only the colour bits. The top byte is replaced by `alpha` for the
    // whole picture, caption and frame included.
    const platform::Surface& pixels = *bitmap.GetSurface();
    image.pixels.resize(pixels.pixels.size());
    for (size_t i = 0; i < pixels.pixels.size(); ++i)
        image.pixels[i] = (pixels.pixels[i] & 0xFFFFFF) | static_cast<uint32_t>(alpha) << 24;
    return platform::EncodePng(image);
}

// Collects pictures and layout texts under names and writes them as one package. DemoScreen asks
// for the names beginning with 演示_ by the same strings, so a change on one side needs the same
// change on the other.
bool WriteDemoSkin(const std::string& programFolder) {
    SkinPackageWriter w;
    bool ok = true;
    // The add call stands before `&& ok`, so it runs even after a failure, and one failure keeps
    // `ok` false to the end.
    auto image = [&](platform::StringView name, std::vector<uint8_t> png) { ok = w.AddImage(name, 3, std::move(png)) && ok; };
    auto text = [&](platform::StringView name, platform::StringView value) { ok = w.AddText(name, value) && ok; };

    image(u"演示_背景", Panel(800, 480, 0x503010, 0x100804));
    image(u"演示_标题栏", Panel(800, 60, 0x804020, 0x402010, u"VKR 皮肤演示", 32));
    text(u"演示_标题栏_位置", u"{0,0}");
    const char16_t* captions[] = {u"提示", u"询问", u"退出"};
    const char16_t* names[] = {u"演示_按钮1", u"演示_按钮2", u"演示_按钮3"};
    for (int i = 0; i < 3; ++i) {
        const platform::String base = names[i];
        image(base + u"_正常", Panel(200, 80, 0x20A040, 0x106020, captions[i], 28));
        image(base + u"_按下", Panel(200, 80, 0x2040C0, 0x102060, captions[i], 28));
        // The buttons start at x = 50, 300 and 550. Each is 200 wide, so the last ends at 750 on
        // the 800-pixel screen.
        text(base + u"_位置", platform::Format(u"{%d,380}", 50 + i * 250));
    }
    // The three lamp pictures carry the captions 60, 80 and 100.
    for (int i = 0; i < 3; ++i)
        image(platform::Format(u"演示_灯_%d", i), Panel(120, 120, i == 0 ? 0x2020E0 : i == 1 ? 0x20C0E0 : 0x20E020,
                                                     0x101010, platform::Format(u"%d", 60 + 20 * i), 40));
    text(u"演示_灯_位置", u"{60,140}");
    text(u"演示_速度", u"{240,150,760,230}");
    text(u"演示_状态", u"{240,250,760,290}");

    // The one picture that is not opaque. It has no caption, so the text height of 0 is not used.
    image(u"对话框_底图", Panel(400, 240, 0x404850, 0x202428, {}, 0, 0xE8));
    text(u"对话框_底图文本区域", u"{30,30,370,160}");
    // There is one set of positions for each number of buttons. With buttons 120 wide on a base of
    // 400, a single one at 140 is centred, and three at 20, 140 and 260 stand edge to edge. They
    // begin at y = 175, below the text area that ends at 160.
    text(u"对话框_1个按钮_位置1", u"{140,175}");
    text(u"对话框_2个按钮_位置1", u"{50,175}");
    text(u"对话框_2个按钮_位置2", u"{230,175}");
    text(u"对话框_3个按钮_位置1", u"{20,175}");
    text(u"对话框_3个按钮_位置2", u"{140,175}");
    text(u"对话框_3个按钮_位置3", u"{260,175}");
    // Each caption is also part of its picture's name, so both change together.
    const char16_t* boxButtons[] = {u"确定", u"取消", u"是", u"否"};
    for (const char16_t* b : boxButtons) {
        image(u"对话框_" + platform::String(b) + u"_正常", Panel(120, 48, 0x606870, 0x303438, b, 22));
        image(u"对话框_" + platform::String(b) + u"_按下", Panel(120, 48, 0x2040C0, 0x102060, b, 22));
    }
    // After a failed add no package is written at all.
    if (!ok) return false;
    return w.WriteFile(programFolder + "/" + platform::Utf16ToUtf8(SkinStore::PackageName()));
}

// The sample screen: OnInitDialog fills it from the package and starts two timers, one that steps
// the lamp and one that closes the screen. Timer, button and label numbers are separate sets, so 1
// and 2 occur in each of them.
class DemoScreen : public CSkinDialog {
public:
    // The background name is set here so that it is in place before the base class runs its
    // OnInitDialog.
    explicit DemoScreen(int seconds) : m_seconds(seconds) { m_strBackgroundFile = u"演示_背景"; }

    bool OnInitDialog() override {
        CSkinDialog::OnInitDialog();
        AddSprite(m_title, u"演示_标题栏_位置");
        m_title.AddFrame(u"演示_标题栏");
        AddButton(m_notice, 1, u"演示_按钮1_位置", u"演示_按钮1_正常", u"演示_按钮1_按下");
        AddButton(m_ask, 2, u"演示_按钮2_位置", u"演示_按钮2_正常", u"演示_按钮2_按下");
        AddButton(m_exit, 3, u"演示_按钮3_位置", u"演示_按钮3_正常", u"演示_按钮3_按下");
        AddSprite(m_light, u"演示_灯_位置");
        // The order of adding gives the frame numbers that OnTimerEvent passes to SetFrame.
        for (int i = 0; i < 3; ++i) m_light.AddFrame(platform::Format(u"演示_灯_%d", i));
        AddLabel(m_speed, 1, u"演示_速度");
        m_speed.m_crText = 0x40E0FF;
        m_speed.SetText(u"限速 60 公里");
        AddLabel(m_status, 2, u"演示_状态");
        m_status.m_crText = 0xE0E0E0;
        m_status.m_nStyle = LABEL_STYLE_MARQUEE;
        m_status.SetText(u"前方两百米有测速拍照，请减速慢行。Drive safely & keep your distance.");
        platform::SetTimer(m_hWnd, 1, 400);
        // The run time counts from here. main passes at least 1 second, so the timer is never set
        // to 0 ms.
        platform::SetTimer(m_hWnd, 2, static_cast<uint32_t>(m_seconds) * 1000);
        return true;
    }
    int OnTimerEvent(unsigned id) override {
        if (id == 1) {
            // Ticks 1 to 4 give frame 0 and ticks 5 to 9 give frame 1, so at 400 ms a tick the
            // lamp changes every 2 seconds. The number keeps growing and is not wrapped here.
            m_light.SetFrame(++m_step / 5);
            Redraw();
        } else if (id == 2) {
            OnCancel();
        }
        return 1;
    }
    // The ids are those given to AddButton in OnInitDialog.
    void OnButtonClick(unsigned id) override {
        if (id == 1) ShowMessage(u"已保存当前位置为自定义警示点。", MB_TYPE_TIMED, 1200);
        if (id == 2) {
            // The label is set from the answer; anything other than ID_YES counts as keeping the
            // point.
            const int answer = ShowMessage(u"确定要删除此警示点吗?", MB_TYPE_YESNO, 0);
            m_speed.SetText(answer == ID_YES ? u"已删除" : u"已保留");
            Redraw();
        }
        if (id == 3) OnOK();
    }

private:
    int m_seconds;
    int m_step = 0;
    // The Add calls in OnInitDialog work on these objects themselves, so they are members and live
    // as long as the screen.
    CSkinSprite m_title, m_light;
    CSkinButton m_notice, m_ask, m_exit;
    CSkinLabel m_speed, m_status;
};

}  // namespace

// The order matters: the folder is made and configured, then the package is written into it, and
// only then do the display and the screen come up. A failure on the way prints a message and
// returns 1.
int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs("usage: skindemo DIR [--headless] [--seconds N] [--png FILE]\n"
                   "Shows a sample skinned screen for N seconds (default 10), DIR being the program\n"
                   "folder; --headless without a display, --png saves the screen once it shows.\n",
                   stdout);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: skindemo DIR [--headless] [--seconds N] [--png FILE]\n");
        return 1;
    }
    // Made absolute so that parent_path below has a parent to give; for a plain relative "demo" it
    // would be empty.
    const std::string folder = std::filesystem::absolute(argv[1]).string();
    bool headless = false;
    int seconds = 10;
    std::string png;
    // An option without its value fails the test for a following word and is reported as an
    // unknown argument.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless") headless = true;
        else if (arg == "--seconds" && i + 1 < argc) seconds = std::atoi(argv[++i]);
        else if (arg == "--png" && i + 1 < argc) png = argv[++i];
        else {
            std::fprintf(stderr, "skindemo: unknown argument %s\n", arg.c_str());
            return 1;
        }
    }
    std::filesystem::create_directories(folder);
    platform::fs::Configure(folder, std::filesystem::path(folder).parent_path().string());
    if (!WriteDemoSkin(folder)) {
        std::fprintf(stderr, "skindemo: cannot write the skin package\n");
        return 1;
    }
    InstallSkinMessageBox();
    // Declared before `screen`, so it is also destroyed after it.
    DemoDisplay display(headless);
    if (!display.Ok()) return 1;
    // atoi gives 0 for a word that is no number, so "--seconds abc" runs for one second.
    DemoScreen screen(seconds < 1 ? 1 : seconds);
    // Must come before DoModal, which returns only when the screen has closed; by then there is no
    // window left to save.
    if (!png.empty()) display.SaveWhenShown(png);
    screen.DoModal();
    // Saved waits for a picture still being taken, so the exit status tells how the save really
    // ended.
    if (!png.empty() && !display.Saved()) {
        std::fprintf(stderr, "skindemo: no picture saved\n");
        return 1;
    }
    return 0;
}

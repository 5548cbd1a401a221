// The lyrics panel on a headless display, over the real player on the capture audio
// backend (its play time moves only as the test mixes), with a fixed-width text drawing
// that records each character and its colour.
#include "media/lyric_panel.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_capture.h"
#include "skin/skin_store.h"
#include "skin/skin_ui_fixture.h"
#include "support/music_fixture.h"

using platform::String;

namespace {

constexpr uint32_t kSung = 0x0000FF;    // {255,0,0}
constexpr uint32_t kUnsung = 0xFFFFFF;  // {255,255,255}
constexpr int kCharWidth = 10;

// Every character is 10 x 20 pixels; each draw is recorded.
class FixedTextOut : public ILyricTextOut {
public:
    struct Drawn {
        char16_t ch;
        uint32_t colour;
        int x;
    };
    platform::Size Extent(platform::Dc&, platform::StringView text) override {
        return {static_cast<int>(text.size()) * kCharWidth, 20};
    }
    void Out(platform::Dc& dc, int x, int, platform::StringView text) override {
        for (char16_t c : text) drawn.push_back({c, dc.GetTextColor(), x});
    }
    // The characters drawn, and the colour each was drawn in: 'S' sung, 'u' unsung.
    String Text() const {
        String s;
        for (const Drawn& d : drawn) s += d.ch;
        return s;
    }
    std::string Colours() const {
        std::string s;
        for (const Drawn& d : drawn) s += d.colour == kSung ? 'S' : d.colour == kUnsung ? 'u' : '?';
        return s;
    }
    std::vector<Drawn> drawn;
};

std::string Utf16Le(const String& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

class LyricPanelTest : public SkinUiTest {
protected:
    void SetUp() override { WritePackage(400, 60, u"{200,400}"); }

    void WritePackage(int w, int h, const char16_t* position) {
        SkinUiPackage package;
        package.Image(CLyricPanel::kBackgroundItem, w, h, 0xFF203040)
            .Text(CLyricPanel::kSungColourItem, u"{255,0,0}")
            .Text(CLyricPanel::kUnsungColourItem, u"{255,255,255}")
            .Text(CLyricPanel::kFontSizeItem, u"24")
            .Text(CLyricPanel::kFontFaceItem, u"msyh")
            .Text(u"叠加_固定_默认悬浮位置", u"{120,40}")
            .Text(u"叠加_雷达_默认悬浮位置", u"{300,40}")
            .Text(u"主_速度悬浮_位置", u"{600,20}");
        if (position) package.Text(CLyricPanel::kPositionItem, position);
        package.Write(m_dev);
        GetSkinStore().Free();
    }

    // A silent minute at 1000 Hz (positions are milliseconds) and its lyrics beside it.
    void Song(const std::string& name, const std::string& lrc) {
        WriteToneWave(m_dev.Root() + "/Music/" + name + ".wav", {60000, 1000, 1, 8, 0.5, 100});
        m_dev.WriteFile("Music/" + name + ".lrc", lrc);
    }
    void Play(const std::string& name) {
        ASSERT_EQ(player.Init(), 1);
        ASSERT_EQ(player.Open(platform::Utf8ToUtf16("\\Music\\" + name + ".wav")), 1);
        ASSERT_EQ(player.Play(), 1);
    }
    // The panel laid out and loaded with the playing song's lyrics.
    std::unique_ptr<CLyricPanel> Panel(const std::string& name = "song") {
        auto panel = std::make_unique<CLyricPanel>(player, lyricsOn, rcLyrics);
        panel->SetTextOut(&text);
        panel->Load(&owner, platform::Utf8ToUtf16("\\Music\\" + name + ".lrc"), &indicator);
        return panel;
    }
    // What one drawing shows.
    void DrawOnce(CLyricPanel& panel) {
        text.drawn.clear();
        panel.Paint(frameDc);
        panel.Draw(frameDc);
    }
    // Moves the play time to `ms` (from where it stands).
    void MixTo(uint32_t ms) { audio.MixMilliseconds(ms - player.GetTime()); }

    void MakeFrame() {
        ASSERT_TRUE(frame.Create(800, 480));
        frameDc.SelectObject(&frame);
    }

    platform::CaptureAudio audio;
    CMusicPlayer player;
    int32_t lyricsOn = 1;
    RECT rcLyrics{0, 0, 0, 0};
    CSkinDialog owner;
    CSkinSprite indicator;
    FixedTextOut text;
    platform::Bitmap frame;
    platform::Dc frameDc;
};

const char* kTwoLines = "[00:10.00]0123456789\n[00:14.00]ABCDEFGHIJ\n[00:18.00]end\n";

TEST_F(LyricPanelTest, LaysItselfOutFromTheSkinOrTheStoredPlace) {
    struct Case {
        const char* what;
        RECT stored;
        int imageW, imageH;
        const char16_t* position;
        RECT expected;
    };
    const Case cases[] = {
        {"nothing stored: the skin's point", {0, 0, 0, 0}, 400, 60, u"{200,400}", {200, 400, 600, 460}},
        {"stored place", {50, 60, 450, 120}, 400, 60, u"{200,400}", {50, 60, 450, 120}},
        {"near the bottom right, too tall", {700, 400, 1100, 700}, 400, 300, u"{200,400}", {400, 240, 800, 480}},
        {"wider than the screen", {0, 0, 0, 0}, 900, 60, u"{0,10}", {0, 10, 800, 70}},
        {"stored off the top left", {-30, -5, 370, 55}, 400, 60, u"{200,400}", {0, 0, 400, 60}},
        {"skin point off screen", {0, 0, 0, 0}, 400, 60, u"{-1,-1}", {0, 0, 400, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WritePackage(c.imageW, c.imageH, c.position);
        rcLyrics = c.stored;
        auto panel = Panel();
        const RECT& r = panel->GetRect();
        EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<int>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
        EXPECT_EQ((std::vector<int>{rcLyrics.left, rcLyrics.top, rcLyrics.right, rcLyrics.bottom}),
                  (std::vector<int>{r.left, r.top, r.right, r.bottom}));
    }
}

TEST_F(LyricPanelTest, FontAndColoursComeFromTheSkin) {
    auto panel = Panel();
    EXPECT_EQ(panel->GetSungColour(), kSung);
    EXPECT_EQ(panel->GetUnsungColour(), kUnsung);
    EXPECT_EQ(panel->GetFontSize(), 24);
    EXPECT_EQ(panel->GetLogFont().height, 24);
    EXPECT_EQ(panel->GetLogFont().weight, 700);
    EXPECT_EQ(panel->GetLogFont().quality, 4);
    EXPECT_FALSE(panel->GetLogFont().faceName.empty());

    WritePackage(400, 20, u"{0,0}");  // the font is never taller than the panel
    EXPECT_EQ(Panel()->GetFontSize(), 20);
}

TEST_F(LyricPanelTest, TheSungPartFollowsThePlayTimeThroughASeekBack) {
    MakeFrame();
    Song("song", kTwoLines);
    Play("song");
    auto panel = Panel();
    ASSERT_TRUE(panel->IsLyricLoaded());
    EXPECT_TRUE(panel->IsShown());
    EXPECT_EQ(indicator.m_bVisible, 1);

    struct Step {
        uint32_t ms;  // play time; the line shown runs 300 ms ahead
        const char16_t* text;
        const char* colours;
    };
    // Times inside the windows, clear of the count's steps (the mixer moves in whole buffers).
    const Step forward[] = {
        {11750, u"0123456789", "SSSSSSuuuu"},  // t = 12050: k = 5
        {13600, u"0123456789", "SSSSSSSSSS"},  // t = 13900: k = 9
        {14700, u"ABCDEFGHIJ", "SSSuuuuuuu"},  // t = 15000: k = 2 of the next line
    };
    for (const Step& s : forward) {
        SCOPED_TRACE(s.ms);
        MixTo(s.ms);
        DrawOnce(*panel);
        EXPECT_EQ(text.Text(), s.text);
        EXPECT_EQ(text.Colours(), s.colours);
    }
    // Centred: ten 10-pixel characters in a 400-pixel panel at x 200.
    EXPECT_EQ(text.drawn.front().x, 200 + (400 - 100) / 2);

    // Back by a seek to 10.7 s (t = 11000: k = 2 of the first line).
    ASSERT_EQ(player.SetPosition(10700), 1);
    DrawOnce(*panel);
    EXPECT_EQ(text.Text(), u"0123456789");
    EXPECT_EQ(text.Colours(), "SSSuuuuuuu");
}

TEST_F(LyricPanelTest, TextWithoutTimingIsAllUnsung) {
    MakeFrame();
    Song("song", Utf16Le(u"[ti:只有标题]\n"));
    Play("song");
    auto panel = Panel();
    MixTo(5000);
    DrawOnce(*panel);
    EXPECT_EQ(text.Text(), u"只有标题");
    EXPECT_EQ(text.Colours(), "uuuu");
}

TEST_F(LyricPanelTest, ALineWiderThanThePanelShowsPageByPage) {
    WritePackage(100, 40, u"{0,0}");
    MakeFrame();
    // 20 characters sung from 10 s to 30 s: one more each second.
    Song("song", "[00:10.00]abcdefghijklmnopqrst\n[00:30.00]short\n");
    Play("song");
    auto panel = Panel();
    auto page = [&](uint32_t ms) {
        MixTo(ms - 300);
        DrawOnce(*panel);
        return text.Text();
    };
    // From x 2, nine characters fit in 100 pixels.
    EXPECT_EQ(page(12500), u"abcdefghi");
    EXPECT_EQ(text.drawn.front().x, 2);
    EXPECT_EQ(text.Colours(), "SSSuuuuuu");
    EXPECT_EQ(page(18500), u"abcdefghi");    // k = 8: still the first page
    EXPECT_EQ(page(19500), u"jklmnopqr");    // k = 9 reaches the first character left out
    EXPECT_EQ(text.Colours(), "Suuuuuuuu");
    EXPECT_EQ(page(20500), u"jklmnopqr");
    EXPECT_EQ(page(28500), u"st");           // k = 18
    EXPECT_EQ(page(30500), u"short");        // a new line starts at its first character
}

TEST_F(LyricPanelTest, NothingIsDrawnWhileLyricsAreOffOrNothingPlays) {
    MakeFrame();
    Song("song", kTwoLines);
    auto panel = Panel();  // not playing
    DrawOnce(*panel);
    EXPECT_TRUE(text.drawn.empty());

    Play("song");
    MixTo(11750);
    panel->Hide();
    EXPECT_EQ(lyricsOn, 0);
    EXPECT_FALSE(panel->IsShown());
    EXPECT_EQ(indicator.m_bVisible, 0);
    DrawOnce(*panel);
    EXPECT_TRUE(text.drawn.empty());

    panel->Show();
    EXPECT_EQ(lyricsOn, 1);
    EXPECT_TRUE(panel->IsShown());
    DrawOnce(*panel);
    EXPECT_EQ(text.Text(), u"0123456789");

    // A song without a lyrics file: loaded as nothing, never drawn.
    panel->Hide();
    panel->Show();
    panel->Load(&owner, u"\\Music\\none.lrc", &indicator);
    EXPECT_FALSE(panel->IsLyricLoaded());
    DrawOnce(*panel);
    EXPECT_TRUE(text.drawn.empty());
}

TEST_F(LyricPanelTest, ThePanelIsDrawnOverTheFrameWithItsBackground) {
    MakeFrame();
    frameDc.FillSolidRect(0, 0, 800, 480, 0x00FF00);
    Song("song", kTwoLines);
    Play("song");
    auto panel = Panel();
    panel->SetTextOut(nullptr);  // the real font
    MixTo(11700);
    panel->Paint(frameDc);
    panel->Draw(frameDc);
    EXPECT_EQ(frameDc.GetPixel(201, 401), 0x403020u);  // the background image (0x203040 as BGR)
    EXPECT_EQ(frameDc.GetPixel(100, 401), 0x00FF00u);  // beside the panel, untouched
    int sung = 0;
    for (int x = 200; x < 600; ++x)
        for (int y = 400; y < 460; ++y) sung += frameDc.GetPixel(x, y) == kSung;
    EXPECT_GT(sung, 20);  // the sung characters in the foreground colour
}

TEST_F(LyricPanelTest, DraggingStopsAtTheScreenEdgeAndFollowsAgainAtOnce) {
    rcLyrics = {20, 100, 420, 160};
    auto panel = Panel();
    panel->BeginDrag(50, 120);
    EXPECT_EQ(panel->IsDragging(), 1);
    panel->DragTo(40, 120);  // left by 10: x 10
    EXPECT_EQ(panel->GetRect().left, 10);
    panel->DragTo(20, 120);  // would be -10: refused
    EXPECT_EQ(panel->GetRect().left, 10);
    panel->DragTo(25, 130);  // right by 5 from the last touch: x 15 at once
    EXPECT_EQ(panel->GetRect().left, 15);
    EXPECT_EQ(panel->GetRect().top, 110);
    panel->DragTo(25, 600);  // past the bottom: refused
    EXPECT_EQ(panel->GetRect().bottom, 170);
    EXPECT_EQ(rcLyrics.left, 20);  // written only when the drag ends
    panel->EndDrag();
    EXPECT_EQ(panel->IsDragging(), 0);
    EXPECT_EQ((std::vector<int>{rcLyrics.left, rcLyrics.top, rcLyrics.right, rcLyrics.bottom}),
              (std::vector<int>{15, 110, 415, 170}));
    panel->DragTo(100, 100);  // no longer dragging
    EXPECT_EQ(panel->GetRect().left, 15);
}

TEST(LyricSungCount, IsComputedWithoutOverflow) {
    EXPECT_EQ(LyricSungCount(12000, 10000, 14000, 0, 10), 5);
    EXPECT_EQ(LyricSungCount(12000, 10000, 14000, 1000, 10), 7);
    EXPECT_EQ(LyricSungCount(12000, -1, -1, 0, 10), 0);
    EXPECT_EQ(LyricSungCount(12000, 14000, 14000, 0, 10), 0);
    // Two minutes of 80 characters: the product passes 2^31.
    EXPECT_EQ(LyricSungCount(119999, 0, 120000, 0, 80), 79);
    EXPECT_EQ(LyricSungCount(INT_MAX, 0, 1, 0, 1000), INT_MAX);
}

TEST(LyricsPathOf, ReplacesTheThreeCharactersAfterTheLastDot) {
    EXPECT_EQ(LyricsPathOf(u"\\Music\\a.mp3"), u"\\Music\\a.lrc");
    EXPECT_EQ(LyricsPathOf(u"\\Music\\a.flac"), u"\\Music\\a.lrcc");
    EXPECT_EQ(LyricsPathOf(u"\\Music\\a.x"), u"\\Music\\a.lrc");
    EXPECT_EQ(LyricsPathOf(u"\\Music\\b.WAV"), u"\\Music\\b.lrc");
    EXPECT_EQ(LyricsPathOf(u"\\My.Music\\c.d.mp3"), u"\\My.Music\\c.d.lrc");
    EXPECT_EQ(LyricsPathOf(u""), u"");
    EXPECT_EQ(LyricsPathOf(u"\\Music\\song"), u"");
    EXPECT_EQ(LyricsPathOf(u"\\My.Music\\song"), u"");
}

}  // namespace

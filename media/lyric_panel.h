// The lyrics panel: the current line of the playing song, karaoke-style, in a panel that
// floats over the main screen and follows the driver's finger. It has no window of its own:
// the main screen draws it into its composed frame after everything else (Paint, then Draw)
// and hands it the touches that start, move and end a drag.
//
// Whether lyrics are on and where the panel stands belong to the central object (kept in
// the registry as "lrc_on" and "lrc_rect"); the panel reads and writes them through the
// references it is given.
#pragma once

#include <cstdint>
#include <memory>

#include "core/win_types.h"
#include "media/lyric.h"
#include "media/music_player.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_font.h"
#include "skin/skin_dialog.h"
#include "skin/skin_element_sprite.h"

// How the panel measures and draws its text, one character at a time (a fixed-width fake
// stands in for the fonts in tests).
class ILyricTextOut {
public:
    virtual ~ILyricTextOut() = default;
    // Width and cell height of the text in the DC's selected font.
    virtual platform::Size Extent(platform::Dc& dc, platform::StringView text) = 0;
    // Draws the text with its cell's top-left at (x, y) in the DC's text colour, unclipped.
    virtual void Out(platform::Dc& dc, int x, int y, platform::StringView text) = 0;
};

// The drawing layer's text.
ILyricTextOut& DefaultLyricTextOut();

class CLyricPanel {
public:
    // Skin items.
    static constexpr const char16_t* kBackgroundItem = u"歌词_背景_底图";
    static constexpr const char16_t* kPositionItem = u"歌词_背景_位置";
    static constexpr const char16_t* kSungColourItem = u"歌词_字体_前景颜色";
    static constexpr const char16_t* kUnsungColourItem = u"歌词_字体_背景颜色";
    static constexpr const char16_t* kFontSizeItem = u"歌词_字体_大小";
    static constexpr const char16_t* kFontFaceItem = u"歌词_字体_类型";
    // The panel is never taller than this.
    static constexpr int kMaxHeight = 240;
    // The line shown runs this far ahead of the music (ms).
    static constexpr int kLeadMs = 300;

    CLyricPanel(CMusicPlayer& player, int32_t& lyricsOn, RECT& rcLyrics);
    ~CLyricPanel();
    CLyricPanel(const CLyricPanel&) = delete;
    CLyricPanel& operator=(const CLyricPanel&) = delete;

    // Lays the panel out over `owner` on the first call; on every call replaces the lyric
    // with the file at `path` (a device path) and shows the panel when lyrics are on and
    // the file exists. `element` is the owner's lyrics indicator (may be null). Returns 1.
    int Load(CSkinDialog* owner, platform::StringView path, CSkinSprite* element);
    // Takes the owner's picture under the panel and draws the background image over it.
    void Paint(platform::Dc& dc);
    // The current line, when a lyric is loaded.
    void Draw(platform::Dc& dc);
    // The line into `rect` (null: the panel's rectangle) while lyrics are on and music plays.
    void DrawLine(platform::Dc& dc, const RECT* rect = nullptr);
    void Show();
    void Hide();
    void BeginDrag(int x, int y);
    void DragTo(int x, int y);
    void EndDrag();
    int IsDragging() const { return m_bDragging; }

    const RECT& GetRect() const { return m_rect; }
    int IsShown() const { return m_bShown; }
    // A lyric exists and its file was found.
    bool IsLyricLoaded() const { return m_pLyric && m_pLyric->IsLoaded(); }
    const platform::LogFont& GetLogFont() const { return m_logFont; }
    uint32_t GetSungColour() const { return m_crSung; }
    uint32_t GetUnsungColour() const { return m_crUnsung; }
    int GetFontSize() const { return m_nFontSize; }
    // Replaces the text drawing (tests); null restores the drawing layer's.
    void SetTextOut(ILyricTextOut* textOut) { m_pTextOut = textOut ? textOut : &DefaultLyricTextOut(); }

private:
    void LayOut(CSkinDialog* owner);
    void SetShown(int shown);
    void PlaceBackground();

    CMusicPlayer& m_player;
    int32_t& m_bLyricsOn;
    RECT& m_rcLyrics;

    CSkinDialog* m_pOwner = nullptr;
    int m_bLaidOut = 0;  // at the first Load
    RECT m_rect{0, 0, 0, 0};
    CSkinSprite m_spriteBackground;
    POINT m_ptPress{0, 0};
    std::unique_ptr<CLyric> m_pLyric;
    int m_nScreenWidth = 0;
    int m_nScreenHeight = 0;
    int m_bDragging = 0;
    platform::Font m_font;
    uint32_t m_crSung = 0;
    uint32_t m_crUnsung = 0;
    int m_nFontSize = 0;
    platform::LogFont m_logFont;
    int m_bShown = 0;
    CSkinSprite* m_pElement = nullptr;
    platform::Dc m_dcBackground;
    platform::Bitmap m_bmpBackground;

    // The line drawing's state: the line drawn last and the page of a line wider than the
    // panel (the character it starts at, and the start last confirmed by the sung count).
    int m_nLastLine = 0;
    int m_nPageStart = 0;
    int m_nCommittedPageStart = 0;

    ILyricTextOut* m_pTextOut;
};

// The sung count of a line: how many characters past the first are sung at time t (the
// index of the last sung character), 0 when the line has no timing.
int LyricSungCount(int t, int start, int end, int offset, int length);

// The lyrics file of a music file: the path with the three characters after its last "."
// replaced by "lrc". Empty when the path is empty or its file name has no extension.
platform::String LyricsPathOf(platform::StringView musicPath);

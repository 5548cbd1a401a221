// The main screen's side of the lyrics panel: the panel built on the first request to load
// lyrics (message 3038 with an lParam other than 1), the playing song's lyrics loaded into
// it, the tap area that switches lyrics on and off, and the touches that drag it. The main
// screen owns one and forwards its message, touches and drawing to it.
#pragma once

#include <cstdint>
#include <memory>

#include "media/lyric_panel.h"

class CLyricHost {
public:
    // Skin items of the main screen's layout: the tap area, and the fuel position whose
    // presence also enables the lyrics.
    static constexpr const char16_t* kTapAreaItem = u"主_歌词_点击区域";
    static constexpr const char16_t* kFuelPositionItem = u"主_油耗_位置";
    // The message's lParam of the voice thread's "a track started".
    static constexpr intptr_t kTrackStarted = 1;

    CLyricHost(CMusicPlayer& player, int32_t& lyricsOn, RECT& rcLyrics);
    ~CLyricHost();
    CLyricHost(const CLyricHost&) = delete;
    CLyricHost& operator=(const CLyricHost&) = delete;

    // Reads the layout from the skin: the flag (0 none, 1 with the tap area, 2 with the
    // fuel position; any non-zero value enables the lyrics) and the tap area, a rectangle in
    // design pixels. `indicator` is the main screen's lyrics sprite, handed to the panel.
    void LoadLayout(CSkinDialog* owner, CSkinSprite* indicator);
    void SetLayout(CSkinDialog* owner, int layoutFlag, const RECT& tapArea, CSkinSprite* indicator);
    int GetLayoutFlag() const { return m_nLayoutFlag; }
    const RECT& GetTapArea() const { return m_rcTapArea; }

    // Message 3038. Any lParam but 1 loads the lyrics of the song open in the player,
    // building the panel first; lParam 1 (a new track started) reloads them when a panel
    // exists, so that it never shows the last song's lines against the new one.
    void OnTrackMessage(intptr_t lParam);
    // A press at (x, y), design pixels, inside the panel while its lyrics are loaded and on:
    // a drag begins; true when taken.
    bool OnPanelPress(int x, int y);
    // A press inside the tap area: lyrics switched on or off; true when taken.
    bool OnTapAreaPress(int x, int y);
    // Pointer moves and the release while the panel is dragged; the release is taken (true)
    // only when it ends a drag.
    void OnMove(int x, int y);
    bool OnRelease();
    // The panel over the composed frame: Paint, then Draw.
    void DrawOver(platform::Dc& dc);
    // Drops the panel (a skin reload builds it again on the next request).
    void DeletePanel();

    CLyricPanel* Panel() { return m_pPanel.get(); }

private:
    CMusicPlayer& m_player;
    int32_t& m_bLyricsOn;
    RECT& m_rcLyrics;
    CSkinDialog* m_pOwner = nullptr;
    CSkinSprite* m_pIndicator = nullptr;
    int m_nLayoutFlag = 0;
    RECT m_rcTapArea{0, 0, 0, 0};
    std::unique_ptr<CLyricPanel> m_pPanel;
};

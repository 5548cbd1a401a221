/*
 * Ties a lyrics panel to a skin dialog: it reads the layout, loads lyrics on track messages and
 * passes presses, moves and drawing on to the panel. A layout has to be set first, since with flag
 * 0 track messages and tap presses do nothing. The panel is made on demand, so the other methods
 * also work without one.
 */
#include "media/lyric_host.h"

#include "platform/window/window.h"
#include "skin/skin_items.h"

namespace {

// The right and bottom edges lie outside, so an all-zero rectangle contains no point.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

CLyricHost::CLyricHost(CMusicPlayer& player, int32_t& lyricsOn, RECT& rcLyrics)
    : m_player(player), m_bLyricsOn(lyricsOn), m_rcLyrics(rcLyrics) {}

CLyricHost::~CLyricHost() = default;

void CLyricHost::LoadLayout(CSkinDialog* owner, CSkinSprite* indicator) {
    int flag = 0;
    RECT area{0, 0, 0, 0};
    if (!GetSkinItem2(kTapAreaItem).empty()) {
        flag = 1;
        GetSkinRect2(area, kTapAreaItem);
    }
    // Overrides the 1 set above; without a tap area item the area stays empty and no press hits
    // it.
    if (!GetSkinItem2(kFuelPositionItem).empty()) flag = 2;
    SetLayout(owner, flag, area, indicator);
}

void CLyricHost::SetLayout(CSkinDialog* owner, int layoutFlag, const RECT& tapArea, CSkinSprite* indicator) {
    m_pOwner = owner;
    m_nLayoutFlag = layoutFlag;
    m_rcTapArea = tapArea;
    m_pIndicator = indicator;
}

void CLyricHost::OnTrackMessage(intptr_t lParam) {
    if (m_nLayoutFlag == 0) return;
    // A start message reloads an existing panel but never creates one; other messages do both.
    if (lParam == kTrackStarted && !m_pPanel) return;
    // A player with no file, or a file without an extension, has no lyrics file to look for.
    const platform::String path = LyricsPathOf(m_player.GetFileName());
    if (path.empty()) return;
    if (!m_pPanel) m_pPanel = std::make_unique<CLyricPanel>(m_player, m_bLyricsOn, m_rcLyrics);
    m_pPanel->Load(m_pOwner, path, m_pIndicator);
    if (m_pOwner && m_pOwner->Window()) platform::InvalidateRect(m_pOwner->Window(), nullptr, false);
}

bool CLyricHost::OnPanelPress(int x, int y) {
    if (!m_pPanel || !Inside(m_pPanel->GetRect(), x, y) || !m_pPanel->IsLyricLoaded() || !m_bLyricsOn) return false;
    m_pPanel->BeginDrag(x, y);
    return true;
}

bool CLyricHost::OnTapAreaPress(int x, int y) {
    if (m_nLayoutFlag == 0 || !Inside(m_rcTapArea, x, y)) return false;
    // Switched first, because the indicator and the panel below follow the new value; it also
    // changes when there is no panel yet.
    m_bLyricsOn = m_bLyricsOn ? 0 : 1;
    if (m_pIndicator) m_pIndicator->m_bVisible = m_bLyricsOn;
    if (m_pOwner && m_pOwner->Window()) platform::InvalidateRect(m_pOwner->Window(), nullptr, true);
    if (m_pPanel) {
        if (m_bLyricsOn)
            m_pPanel->Show();
        else
            m_pPanel->Hide();
    }
    return true;
}

void CLyricHost::OnMove(int x, int y) {
    if (m_pPanel && m_pPanel->IsDragging()) m_pPanel->DragTo(x, y);
}

bool CLyricHost::OnRelease() {
    // True is returned only when this release ended a drag.
    if (!m_pPanel || !m_pPanel->IsDragging()) return false;
    m_pPanel->EndDrag();
    return true;
}

void CLyricHost::DrawOver(platform::Dc& dc) {
    if (!m_pPanel) return;
    m_pPanel->Paint(dc);
    m_pPanel->Draw(dc);
}

void CLyricHost::DeletePanel() { m_pPanel.reset(); }

// What the main screen shows: the composed frame, the alert and status area, the
// information panel with the centred speed, the covered test, the blinds transition and
// the favourite pictures.
#include <cstdlib>

#include "app/appcore/app_core.h"
#include "app/main_dlg.h"
#include "app/main_rules.h"
#include "core/files.h"
#include "core/geometry.h"
#include "core/relaxed.h"
#include "platform/base/fs.h"
#include "platform/window/window_dc.h"
#include "skin/skin_dialog_layout.h"
#include "skin/skin_folder.h"

// Turns shared engine state, read through relaxed loads, into sprites and labels and composes them
// into a frame. DrawAll is the hub: before start it runs the start-up sequence instead of drawing,
// a covered window gets no frame, and a non-zero slide offset shows just the favourite picture.
// Otherwise DrawAlert settles what is visible before the skin is drawn, and it may call SlideIn,
// which redraws repeatedly with the alert pass switched off. DrawInfo fills its labels on separate
// calls. ShowRandomFavorite and then DrawFavorite prepare the picture that DrawAll copies during a
// slide.
void CMainDlg::DrawAll(platform::Dc& dc) {
    if (!m_bStarted) {
        RunStartUpSequence();
        return;
    }
    if (IsCovered()) return;
    // Made on the first frame that needs it, because it is built from the frame's own dc. Until
    // then DrawFavorite finds no target and returns 0.
    if (!m_pFavoriteDC && m_bAutoShowImage)
        m_pFavoriteDC = std::make_unique<CMemDC>(dc, RECT{0, 0, m_nBackgroundWidth, m_nBackgroundHeight});
    if (m_nSlideOffset != 0 && m_pFavoriteDC) {
        dc.PatBlt(0, 0, m_nBackgroundWidth, m_nBackgroundHeight, platform::kBlackness);
        const RECT r = GetSlideRect();
        dc.BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, *m_pFavoriteDC, 0, 0);
        return;
    }
    // This has to come before the skin is drawn: DrawAlert paints nothing itself, it sets the
    // frames, texts and visibility that the skin drawing then uses.
    if (m_bAlertEnabled) DrawAlert(dc);
    CSkinDialog::DrawAll(dc);
    if (m_pLyricPanel) {
        m_pLyricPanel->Paint(dc);
        m_pLyricPanel->Draw(dc);
    }
    // OnTimerSupervise compares this stamp with the clock and forces a redraw once it is 5000
    // ticks old. The early returns above leave it untouched.
    m_dwLastDrawTick = m_clock.Tick();
}

void CMainDlg::SlideIn(CSkinSprite& sprite, int frame) {
    // Nested redraws compose without the alert area, so they never come back here.
    m_bAlertEnabled = 0;
    // Every step needs its own Redraw, or just the last position would be seen. The call returns
    // after seven frames, steps 0 to 6.
    for (int step = 0; step <= 6; ++step) {
        sprite.SetFrameSliding(frame, step);
        Redraw();
    }
    m_bAlertEnabled = 1;
}

// A hidden picture slides in, while one already on show just changes its frame. A caller that
// wants the slide again must therefore hide the sprite first. The flag is set before SlideIn so
// that the nested redraws include the sprite.
void CMainDlg::ShowAlertPicture(CSkinSprite& sprite, int frame) {
    if (!sprite.m_bVisible) {
        sprite.m_bVisible = 1;
        SlideIn(sprite, frame);
    } else {
        sprite.SetFrame(frame);
    }
}

// Decides the alert area afresh for each full frame. A visible radar picture takes precedence over
// the point warning, and the warning over the radar's normal message and the section limit. The
// reference to the shared record is not const because an expired section zone is cleared here.
void CMainDlg::DrawAlert(platform::Dc&) {
    GPS_INFO& g = m_core.m_gpsInfo;
    // Each value is loaded once, so that the branches below decide on the same number even if an
    // engine stores a new one meanwhile.
    const uint16_t fix = LoadRelaxed(g.wFixStatus);
    const uint16_t speed = LoadRelaxed(g.wSpeed);
    const uint16_t warnActive = LoadRelaxed(g.wWarnActive);
    const uint16_t radarMode = LoadRelaxed(g.settings.wRadarMode);
    const uint16_t radarOnline = LoadRelaxed(g.wRadarOnline);

    m_spriteMute.SetFrame(LoadRelaxed(g.settings.wMute));

    // Satellites: no signal while no receiver's line is open (a port that never opened, or a
    // line that failed, waiting to be opened again).
    if (m_core.m_gpsManager.IsLineDown()) {
        m_spriteNoSignal.m_bVisible = 1;
        m_spriteFixed.m_bVisible = 0;
        m_spriteLocating.m_bVisible = 0;
        m_lblSatellites.SetText(u"");
    } else {
        m_spriteNoSignal.m_bVisible = 0;
        // Below 3 the locating picture is animated and the number stays blank. From 3 on the value
        // itself is the text, so 7 is shown as "7".
        if (fix < 3) {
            m_spriteLocating.m_bVisible = 1;
            m_spriteLocating.Step(0);
            m_spriteFixed.m_bVisible = 0;
            m_lblSatellites.SetText(u"");
        } else {
            m_spriteFixed.m_bVisible = 1;
            m_spriteLocating.m_bVisible = 0;
            m_lblSatellites.SetText(platform::Format(u"%d", fix));
        }
    }

    // A latch: one reading of 7 or more sets it, and a later stop does not clear it here. The
    // new-point button therefore stays available at a standstill as long as the fix is 3 or
    // better.
    if (speed > 6) m_bMoved = 1;
    m_btnNewPoint.m_bVisible = fix >= 3 && m_bMoved ? 1 : 0;
    m_btnRevisePoint.m_bVisible = warnActive != 0 ? 1 : 0;

    // Radar display.
    auto radarOff = [&] {
        m_lblRadar.SetText(u"");
        m_lblRadar.m_bVisible = 0;
        m_spriteRadar.m_bVisible = 0;
    };
    if (radarMode != 0) {
        if (radarOnline == 0) {
            // Just the picture is hidden here. What becomes of the radar label is settled further
            // down, where the time since the first quiet pass is looked at.
            m_spriteRadar.m_bVisible = 0;
        } else if (LoadRelaxed(g.wRadarAlert) != 0) {
            // The picture advances before it is tested, and a hidden one is brought in when the
            // cycle reaches frame 0. Until that moment the sprite stays invisible, so the warning
            // part below still runs.
            m_spriteRadar.NextFrame();
            if (m_spriteRadar.GetFrame() == 0) {
                m_lblRadar.SetText(RadarBandText(LoadRelaxed(g.nRadarBand)));
                m_lblRadar.m_bVisible = 1;
                m_lblDistance.m_bVisible = 0;
                if (!m_spriteRadar.m_bVisible) ShowAlertPicture(m_spriteRadar, m_spriteRadar.GetFrame());
            } else {
                m_lblRadar.m_bVisible = 0;  // the band text blinks with the three pictures
            }
        } else {
            radarOff();
        }
    } else if (m_spriteRadar.m_bVisible) {
        radarOff();
    }

    m_spriteType.SetFrame(0);
    // These record what the current pass has claimed. Whatever is left false is hidden at the end,
    // so a visible radar picture, which skips the whole block, also removes the limit, the type
    // and the distance.
    bool limitShown = false, typeShown = false, distanceShown = false;
    if (!m_spriteRadar.m_bVisible) {
        if (warnActive != 0) {
            m_lblDistance.SetText(platform::Format(u"%dm", LoadRelaxed(g.wWarnDistance)));
            m_lblDistance.m_bVisible = 1;
            distanceShown = true;
            const WarningPicture picture =
                ChooseWarningPicture(LoadRelaxed(g.wWarnType), LoadRelaxed(g.wWarnLimit), LoadRelaxed(g.wSectionCode));
            if (picture.limit) {
                // The other picture goes first, because ShowAlertPicture may redraw seven times
                // and both would appear in those frames.
                m_spriteType.m_bVisible = 0;
                ShowAlertPicture(m_spriteLimit, picture.frame);
                limitShown = true;
            } else {
                m_spriteLimit.m_bVisible = 0;
                ShowAlertPicture(m_spriteType, picture.frame);
                typeShown = true;
            }
        } else {
            const uint32_t now = m_clock.Tick();
            // Stamped on the first pass with neither a warning nor a radar picture. The normal
            // message thus waits until more than 13000 ticks have passed since then, and the radar
            // must be online as well.
            if (!m_bRadarNormalTickSet) {
                m_bRadarNormalTickSet = true;
                m_dwRadarNormalTick = now;
            }
            if (platform::TickElapsed(now, m_dwRadarNormalTick) > 13000 && radarOnline != 0) {
                m_lblRadar.m_bVisible = 1;
                m_lblDistance.m_bVisible = 0;
                if (m_lblRadar.GetText().empty()) m_lblRadar.SetText(u"雷达正常");
            } else {
                m_lblRadar.SetText(u"");
                m_lblRadar.m_bVisible = 0;
                uint16_t section = LoadRelaxed(g.wSectionCode);
                if (section != 0) {
                    // The zone's start was stamped on the engines' tick; its end is read on
                    // the same clock, whatever the receiver's time and the device clock say.
                    if (SectionZoneOver(m_core.Clock().Tick(), LoadRelaxed(g.dwSectionTick))) {
                        // The shared code ends the zone for later frames and the local copy ends
                        // it for this one. Without the second store the limit would be chosen once
                        // more from the old code.
                        StoreRelaxed(g.wSectionCode, 0);
                        section = 0;
                    }
                }
                // A negative frame means there is no picture for this code. limitShown then stays
                // false and the sprite is hidden below.
                const int frame = SectionLimitFrame(section);
                if (frame >= 0) {
                    m_spriteType.m_bVisible = 0;
                    ShowAlertPicture(m_spriteLimit, frame);
                    limitShown = true;
                    m_lblDistance.SetText(u"区间测速");
                    m_lblDistance.m_bVisible = 1;
                    distanceShown = true;
                }
            }
        }
    }
    if (!limitShown) m_spriteLimit.m_bVisible = 0;
    if (!typeShown) m_spriteType.m_bVisible = 0;
    if (!distanceShown) m_lblDistance.m_bVisible = 0;

    // Music bar.
    if (!m_core.IsMusicActive() && !m_bUserStopped) {
        // Reached when playback is inactive without the stop button having been used. After that
        // button m_bUserStopped is 1, so the other branch keeps the track's title in place.
        m_lblTrackTitle.SetText(u"");
        m_lblTrackTime.SetText(u"");
    } else {
        const platform::String track = m_core.GetCurrentTrack();
        if (!track.empty() && FileExists(track)) {
            m_lblTrackTime.SetText(TrackTimeText(m_core.m_musicPlayer.GetTime(), m_core.m_musicPlayer.GetLength()));
            m_lblTrackTitle.SetText(TrackTitle(track));
        }
    }
}

// With redraw 0 the labels are brought up to date even while the window is covered, and nothing is
// composed. With any other value the work is skipped when no frame could be shown.
void CMainDlg::DrawInfo(int redraw) {
    if (!m_bStarted) return;
    if (redraw && (IsCovered() || !m_dcCompose.HasTarget())) return;
    const GPS_INFO& g = m_core.m_gpsInfo;
    const uint16_t fix = LoadRelaxed(g.wFixStatus);
    // The record counts years from 2000, so 24 becomes 2024 before the date is checked and
    // formatted.
    const int year = LoadRelaxed(g.wYear) + 2000, month = LoadRelaxed(g.wMonth), day = LoadRelaxed(g.wDay);
    const int hour = LoadRelaxed(g.wHour), minute = LoadRelaxed(g.wMinute), second = LoadRelaxed(g.wSecond);
    // A record without a valid date and time (before the first one, or after a failed
    // conversion) shows no clock rather than a wrong one.
    if (fix >= 1 && IsValidFixTime(year, month, day, hour % 24, minute, second)) {
        m_lblTime.SetText(ClockText(hour, minute));
        m_lblWeekday.SetText(WeekdayText(year, month, day));
        m_lblDate.SetText(DateText(year, month, day));
    } else {
        m_lblTime.SetText(u"");
        m_lblWeekday.SetText(u"");
        m_lblDate.SetText(u"");
    }

    const uint16_t maxSpeed = LoadRelaxed(g.trip.wMaxSpeed);
    const uint16_t avgSpeed = LoadRelaxed(g.trip.wAvgSpeed);
    const uint32_t distance = LoadRelaxed(g.trip.dwDistance);
    const int64_t withFix = LoadRelaxed(g.trip.nSecondsWithFix);
    // A zero total leaves the label's present text alone instead of writing a zero value. The same
    // holds for the three lines that follow.
    if (maxSpeed != 0) m_lblMaxSpeed.SetText(TripSpeedText(maxSpeed));
    if (avgSpeed != 0) m_lblAvgSpeed.SetText(TripSpeedText(avgSpeed));
    if (distance != 0) m_lblDistanceDriven.SetText(MainDistanceText(distance));
    if (withFix != 0) m_lblDrivingTime.SetText(DrivingTimeText(withFix, LoadRelaxed(g.trip.nSecondsWithoutFix)));

    if (fix >= 3) {
        // A negative result leaves the direction picture at its last frame.
        const int frame = CourseFrame(LoadRelaxed(g.wCourse), m_nDirectionFrames);
        if (frame >= 0) m_spriteDirection.SetFrame(frame);
        ShowSpeed(LoadRelaxed(g.wSpeed));
        m_lblLatitude.SetText(CoordinateText(LoadRelaxed(g.nLatitude)));
        m_lblLongitude.SetText(CoordinateText(LoadRelaxed(g.nLongitude)));
        m_lblAltitude.SetText(platform::Format(u"%dm", LoadRelaxed(g.nAltitude)));
        m_lblLatitude.m_bVisible = m_lblLongitude.m_bVisible = m_lblAltitude.m_bVisible = 1;
    } else {
        // Without a position fix the speed reads 0 and the coordinates are hidden, although the
        // clock above already appears from status 1.
        ShowSpeed(0);
        m_lblLatitude.m_bVisible = m_lblLongitude.m_bVisible = m_lblAltitude.m_bVisible = 0;
    }
    if (redraw) Redraw();
}

// Digits are set first and then placed, because the centring depends on which of them are visible
// and how wide their current pictures are. A negative number leaves the old display standing.
void CMainDlg::ShowSpeed(int n) {
    if (n < 0) return;
    ShowNumberDigits(n, static_cast<CSkinSprite*>(nullptr), &m_spriteHundreds, &m_spriteTens, &m_spriteUnits, 0);
    CSkinSprite* digits[3] = {&m_spriteHundreds, &m_spriteTens, &m_spriteUnits};
    int widths[3];
    bool visible[3];
    for (int i = 0; i < 3; ++i) {
        const RECT& r = digits[i]->GetRect();
        widths[i] = r.right - r.left;
        visible[i] = digits[i]->m_bVisible != 0;
    }
    const std::array<int, 3> xs = CentreDigits(m_ptDigitAnchor, widths, visible);
    for (int i = 0; i < 3; ++i)
        if (visible[i]) digits[i]->Place(xs[i], m_ptDigitAnchor[i].y, this);
}

// Returns 1 when drawing would be wasted. A suspended screen, or one with a sub-screen open,
// counts as uncovered without any look at the windows.
int CMainDlg::IsCovered() {
    if (m_bSuspended || m_bSubScreenOpen) return 0;
    if (!platform::IsWindowVisible(m_hWnd)) return 1;
    platform::Rect r;
    platform::GetWindowRect(m_hWnd, r);
    // One hit is enough to count as uncovered. For a window from (0,0) to (800,480) the points are
    // (400,240), (5,5) and (795,475).
    const platform::Point points[3] = {
        {(r.left + r.right) / 2, (r.top + r.bottom) / 2}, {r.left + 5, r.top + 5}, {r.right - 5, r.bottom - 5}};
    for (const platform::Point& p : points)
        if (platform::WindowFromPoint(p) == m_hWnd) return 0;
    return 1;
}

// Composes the whole frame in memory first, then reveals it in 20 passes, so that no half-composed
// picture reaches the window.
void CMainDlg::BlindsTransition() {
    platform::Rect client;
    platform::GetClientRect(m_hWnd, client);
    platform::WindowDc window(m_hWnd);
    {
        CMemDC memory(window, RECT{client.left, client.top, client.right, client.bottom});
        memory.PatBlt(0, 0, client.Width(), client.Height(), platform::kBlackness);
        PaintFrame(memory);
        const int strips = client.Width() / 20;
        for (int s = 0; s < 20; ++s) {
            for (int i = 0; i < strips; ++i) {
                // Every strip is 20 pixels wide and gains one column per pass. With a width of 800
                // there are 40 strips: pass 0 copies x = 0, 20 and so on to 780, and pass 19
                // copies 19 to 799.
                const int x = client.left + 20 * i + s;
                window.BitBlt(x, client.top, 1, client.Height(), memory, x, client.top);
            }
            platform::MarkWindowDirty(m_hWnd);
            m_clock.Sleep(10);
        }
    }
}

void CMainDlg::ShowRandomFavorite() {
    if (m_arrFavorites.empty()) return;
    // The old picture is dropped before anything can fail, so after a failed size check, read or
    // decode DrawFavorite finds no picture and returns 0.
    m_imgFavorite.reset();
    const platform::String& name = m_arrFavorites[static_cast<size_t>(std::rand()) % m_arrFavorites.size()];
    const platform::String path = GetAppPath() + u"MyFavor\\" + name;
    const int64_t size = platform::fs::FileSize(path);
    // A negative size means the file could not be measured. The limit of 4194304 bytes, 4 MB, is
    // itself already refused.
    if (size < 0 || size >= 4194304) return;
    const auto bytes = platform::fs::ReadFile(path, 4194304);
    if (!bytes) return;
    m_imgFavorite = platform::DecodeImage(GetImageTypeByExt(name), bytes->data(), bytes->size());
}

// Returns 1 when a picture now stands in the favourites' dc, otherwise 0. The size must be stored
// before GetFavoriteRect is called, which computes from it.
int CMainDlg::DrawFavorite() {
    m_sizeFavorite = {0, 0};
    if (!m_pFavoriteDC || !m_imgFavorite) return 0;
    m_sizeFavorite = {m_imgFavorite->width, m_imgFavorite->height};
    const int windowWidth = m_rcWindow.right - m_rcWindow.left;
    const int windowHeight = m_rcWindow.bottom - m_rcWindow.top;
    // Pictures under a third of the window in either direction are refused. In an 800 by 480
    // window that means narrower than 266 or lower than 160.
    if (m_sizeFavorite.y < windowHeight / 3 || m_sizeFavorite.x < windowWidth / 3) {
        m_imgFavorite.reset();
        return 0;
    }
    RECT target = GetFavoriteRect();
    // Moved to the origin because DrawAll copies from (0,0) of this dc and takes the place on the
    // screen from GetSlideRect.
    target = {0, 0, target.right - target.left, target.bottom - target.top};
    m_nSlideSide = std::rand() % 4 + 1;
    m_pFavoriteDC->PatBlt(0, 0, m_nBackgroundWidth, m_nBackgroundHeight, platform::kBlackness);
    m_pFavoriteDC->DrawImage(*m_imgFavorite, platform::Rect{target.left, target.top, target.right, target.bottom});
    // The pixels now live in the dc, so the decoded picture can go. The stored size stays, since
    // the slide still needs it.
    m_imgFavorite.reset();
    return 1;
}

RECT CMainDlg::GetFavoriteRect() const {
    return FavoriteRect(m_nBackgroundWidth, m_nBackgroundHeight, m_sizeFavorite.x, m_sizeFavorite.y);
}

RECT CMainDlg::GetSlideRect() {
    // A side outside 1 to 4 is replaced and remembered, so that the following steps of the same
    // slide come from the same side.
    if (m_nSlideSide < 1 || m_nSlideSide > 4) m_nSlideSide = std::rand() % 4 + 1;
    return SlideRect(GetFavoriteRect(), m_nSlideSide, m_nSlideOffset, m_nBackgroundWidth, m_nBackgroundHeight);
}

// The main screen's rules apart from its window: the settings keys it reads, the volume
// steps, swipe gestures, which picture and frame the alert area shows, the centred speed
// number, the texts of the information panel and the music bar, and the favourite picture's rectangles.
#pragma once

#include <array>
#include <cstdint>

#include "core/win_types.h"
#include "platform/base/text.h"

// ---- Settings keys -----------------------------------------------------------------------
// Every key the settings thread reads, after the text was read; each field holds the value
// it had before when its key is absent or does not apply.
struct MainSettings {
    int bAutoLock = 0;
    int nSoundVolume = -1;  // 0..5 from "sound_volum"; -1 none
    int bReportRadarError = 0;
    int bAutoHide = 0;
    uint32_t nMaxSpeedAlarm = 150;
    int bSaveLog = -1;  // -1 unchanged
    int bFullScreenMode = 0;
    int32_t nSpeedCompensation = 0;
    int nAutoLoadNavi = 0;
    int nLoadNaviStyle = 1;
    bool bOverlayPos = false;
    POINT ptOverlay{0, 0};
    int bAutoShowImage = 0;
};
void ReadMainSettings(platform::StringView text, MainSettings& settings);
// "voice_style": the wave player's mode, or -1 when the key is absent or empty.
int ReadVoiceStyle(platform::StringView text);
// Channel volume for a "sound_volum" step 0..5.
inline uint32_t SoundVolumeWord(int step) { return static_cast<uint32_t>(step) * 13107u; }

// ---- Volume steps ------------------------------------------------------------------------
inline constexpr double kMusicVolumeStep = 0.142857;
struct VolumeStepResult {
    uint32_t word;
    const char16_t* text;  // "音量增大", "音量最大", "音量减小", "音量最小"
    double musicFactor;
};
// One step of the volume word (two 8-bit halves up to 0xFFFF, else two 16-bit halves) and
// of the music factor. A step down never goes below the floor word.
VolumeStepResult StepVolume(uint32_t volume, double musicFactor, bool up);

// ---- Swipes ------------------------------------------------------------------------------
enum class Swipe { None, Right, Left, Down, Up };
// Horizontal first; a swipe needs strictly more than a fifth of the background's size.
Swipe ClassifySwipe(POINT press, POINT release, int width, int height);
// Where the swipe's picture of size w x h is placed.
POINT SwipeSpritePlace(Swipe swipe, POINT press, POINT release, int w, int h);

// ---- Alert area --------------------------------------------------------------------------
// Frame of the type picture for a warning type code.
int TypeFrame(uint16_t type);
// What the warning display shows: the limit picture on a frame, or the type picture.
struct WarningPicture {
    bool limit;
    int frame;
};
WarningPicture ChooseWarningPicture(uint16_t type, uint16_t limit, uint16_t sectionCode);
// The limit frame of a section zone's code (z = code / 2 in 46..55 gives z - 45), or -1.
int SectionLimitFrame(uint16_t sectionCode);
// The course picture for a course with n pictures; -1 when n is outside 1..360.
int CourseFrame(int course, int frames);
// Band text of the radar display.
const char16_t* RadarBandText(int band);

// ---- Speed digits ------------------------------------------------------------------------
// x of each of the hundreds, tens and units digit: the visible ones side by side, centred
// between the hundreds anchor's x and the units digit's right edge (anchors[3].x).
std::array<int, 3> CentreDigits(const POINT anchors[4], const int widths[3], const bool visible[3]);

// ---- Texts -------------------------------------------------------------------------------
// "%3d°%.2d′%.2d″" of a coordinate in degrees x 100000.
platform::String CoordinateText(int32_t value);
// Whether the record's date and time make a calendar time (month 1..12, day 1..31 of the
// month, hour < 24, minute and second < 60).
bool IsValidFixTime(int year, int month, int day, int hour, int minute, int second);
platform::String ClockText(int hour, int minute);
platform::String DateText(int year, int month, int day);  // full year
platform::String WeekdayText(int year, int month, int day);
platform::String TripSpeedText(int kmh);
platform::String MainDistanceText(uint32_t metres);
platform::String DrivingTimeText(int64_t withFix, int64_t withoutFix);
platform::String TrackTimeText(uint32_t positionMs, uint32_t lengthMs);
// The file name without folder and extension.
platform::String TrackTitle(platform::StringView path);
// Capture times of a new (zero-padded) and a revised point.
platform::String NewPointTime(int year, int month, int day, int hour, int minute, int second);
platform::String RevisePointTime(int year, int month, int day, int hour, int minute, int second);

// ---- Favourite pictures ------------------------------------------------------------------
// The picture fitted into the background (W x H) shrunk by 2 pixels, centred horizontally.
RECT FavoriteRect(int width, int height, int pictureWidth, int pictureHeight);
// The fitted rectangle moved in by `offset` from side 1 left, 2 right, 3 top, 4 bottom.
RECT SlideRect(const RECT& fitted, int side, int offset, int width, int height);

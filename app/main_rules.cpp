/*
 * Turns plain values into what the main screen sets or shows, with no window and no state kept
 * between calls. Settings text goes into a struct whose earlier values serve as defaults, a press
 * and release give a swipe that then places its picture, warning codes give picture frames, and
 * measured values give display text. Rounding and limits are applied here, so callers pass raw
 * numbers.
 */
#include "app/main_rules.h"

#include <cstdlib>

#include "core/settings_text.h"
#include "core/warning_types.h"
#include "platform/base/clock.h"

using platform::Format;
using platform::String;
using platform::StringView;

// ---- Settings keys -----------------------------------------------------------------------

namespace {

// "(x,y)" with both fields.
bool ParsePointValue(StringView value, POINT& out) {
    const std::string text = platform::Utf16ToUtf8(value);
    int x = 0, y = 0;
    // Two converted numbers are enough; on fewer, out stays untouched.
    if (std::sscanf(text.c_str(), "(%d,%d)", &x, &y) != 2) return false;
    out = {x, y};
    return true;
}

}  // namespace

void ReadMainSettings(StringView text, MainSettings& s) {
    auto value = [&](const char16_t* key) { return GetKeyValue(text, key); };
    // This key can only switch the lock on: any other value leaves the field alone.
    if (value(u"auto_lock") == u"1") s.bAutoLock = 1;

    const String volume = value(u"sound_volum");
    if (!volume.empty() && volume != u"off") {
        const int n = ParseLeadingInt(volume);
        if (n >= 0 && n <= 5) s.nSoundVolume = n;
    }
    // Testing for empty text lets an explicit "0" overwrite the field. The keys tested with != 0
    // instead treat 0 like a missing key, so "speedlimit" 0 keeps the earlier limit.
    if (const String v = value(u"reportradarerror"); !v.empty()) s.bReportRadarError = ParseLeadingInt(v);
    s.bAutoHide = ParseLeadingInt(value(u"autohide"));
    if (const int v = ParseLeadingInt(value(u"speedlimit")); v != 0) s.nMaxSpeedAlarm = static_cast<uint32_t>(v);
    if (const String v = value(u"savelog"); !v.empty()) s.bSaveLog = ParseLeadingInt(v);
    if (const int v = ParseLeadingInt(value(u"fullscreen")); v != 0) s.bFullScreenMode = v;
    if (const int v = ParseLeadingInt(value(u"speed_compensation")); v != 0) s.nSpeedCompensation = v;
    const String navi = value(u"auto_loadnavi");
    // Compared as whole text, so anything but exactly "1" or "2" gives 0.
    s.nAutoLoadNavi = navi == u"1" ? 1 : navi == u"2" ? 2 : 0;
    if (const String v = value(u"loadnavi_style"); !v.empty()) s.nLoadNaviStyle = ParseLeadingInt(v);
    POINT point;
    if (ParsePointValue(value(u"overlay_pos"), point)) {
        s.bOverlayPos = true;
        s.ptOverlay = point;
    }
    if (const String v = value(u"auto_show_image"); !v.empty()) s.bAutoShowImage = ParseLeadingInt(v);
}

int ReadVoiceStyle(StringView text) {
    const String v = GetKeyValue(text, u"voice_style");
    return v.empty() ? -1 : ParseLeadingInt(v);
}

// ---- Volume steps ------------------------------------------------------------------------

VolumeStepResult StepVolume(uint32_t volume, double factor, bool up) {
    factor += up ? kMusicVolumeStep : -kMusicVolumeStep;
    if (factor > 1.0) factor = 1.0;
    if (factor < kMusicVolumeStep) factor = kMusicVolumeStep;

    const bool narrow = volume <= 0xFFFF;
    const uint32_t bits = narrow ? 8 : 16;
    const uint32_t mask = narrow ? 0xFFu : 0xFFFFu;
    const uint32_t step = narrow ? 36 : 9362;
    const uint32_t full = narrow ? 0xFFFFu : 0xFFFFFFFFu;
    const uint32_t floorWord = narrow ? 0x2424u : 0x24922492u;
    // The two channels are averaged and both get the same new level, so a left/right difference is
    // lost at the first step. For example 0x8080 averages to 128, and one step up gives 164, or
    // 0xA4A4.
    const uint32_t a = ((volume & mask) + ((volume >> bits) & mask)) / 2;
    auto both = [&](uint32_t half) { return half | (half << bits); };

    if (up) {
        const uint32_t raised = a + step;
        // The last step jumps to exact full scale, as seven steps of 36 reach only 252 of 255. The
        // music factor is set to 1.0 with it, whatever it was, so both end together.
        if (raised >= mask) return {full, u"音量最大", 1.0};
        return {both(raised), u"音量增大", factor};
    }
    // A step that would end below one step's worth stops at the floor instead, so that the
    // next step down never raises the volume again.
    if (a <= step || a - step < step) return {floorWord, u"音量最小", kMusicVolumeStep};
    return {both(a - step), u"音量减小", factor};
}

// ---- Swipes ------------------------------------------------------------------------------

Swipe ClassifySwipe(POINT press, POINT release, int width, int height) {
    const int dx = release.x - press.x;
    // On a background 800 wide the threshold is 160, so a move of 160 is no horizontal swipe and
    // 161 is. Past it the vertical distance is not looked at, however large.
    if (std::abs(dx) > width / 5) return dx > 0 ? Swipe::Right : Swipe::Left;
    const int dy = release.y - press.y;
    if (std::abs(dy) > height / 5) return dy > 0 ? Swipe::Down : Swipe::Up;
    return Swipe::None;
}

POINT SwipeSpritePlace(Swipe swipe, POINT press, POINT release, int w, int h) {
    // The picture is centred on the midpoint of the movement across the swipe, and along it starts
    // at the press point and extends in the swipe's direction.
    const int midY = (press.y + release.y) / 2 - h / 2;
    const int midX = (press.x + release.x) / 2 - w / 2;
    switch (swipe) {
    case Swipe::Right: return {press.x, midY};
    case Swipe::Left: return {press.x - w, midY};
    case Swipe::Down: return {midX, press.y};
    case Swipe::Up: return {midX, press.y - h};
    case Swipe::None: break;
    }
    return press;
}

// ---- Alert area --------------------------------------------------------------------------

int TypeFrame(uint16_t t) {
    // Table entries 4 to 19 give frames 5 to 20. They must be tried before the ranges below, which
    // would otherwise claim the same codes.
    for (int i = 0; i < 16; ++i)
        if (t == kWarningTypeNames[4 + i].wCode) return 5 + i;
    if (t >= 34) return 4;
    if (t >= 23) return 3;
    if (t >= 12) return 2;
    if (t >= 1) return 1;
    return 0;
}

int SectionLimitFrame(uint16_t sectionCode) {
    // Halving makes two neighbouring codes share a frame: 92 and 93 both give z 46 and frame 1.
    const int z = sectionCode / 2;
    return z >= 46 && z <= 55 ? z - 45 : -1;
}

WarningPicture ChooseWarningPicture(uint16_t t, uint16_t limit, uint16_t sectionCode) {
    // Speed, mobile and elevated cameras show their limit.
    if (t >= 12 && t <= 80 && limit != 0) return {true, (limit - 20) / 10};
    // Type 131 takes its limit from the section code; other types stand for themselves. Types 46
    // to 55 get this far only without a limit, and 50 then shows frame 5, the same one a limit of
    // 70 selects above.
    const int z = t == 131 ? sectionCode / 2 : t;
    if (z >= 46 && z <= 55) return {true, z - 45};
    return {false, TypeFrame(t)};
}

int CourseFrame(int course, int n) {
    // A skin without a usable picture count leaves the course picture alone.
    if (n < 1 || n > 360) return -1;
    const int step = 360 / n;
    // Adding half a step centres each picture on its direction, and the modulo brings the end of
    // the circle back to picture 0. With 8 pictures the step is 45: course 22 gives 0, 23 gives 1,
    // and 350 gives 372 / 45 = 8, so 0 again.
    int frame = ((course + step / 2) / step) % n;
    // A negative course can leave a negative remainder, which falls back to picture 0.
    if (frame < 0) frame = 0;
    if (frame > n - 1) frame = n - 1;
    return frame;
}

const char16_t* RadarBandText(int band) {
    switch (band) {
    case 1: return u"K频";
    case 2: return u"X频";
    case 3: return u"Ka频";
    case 4: return u"Ku频";
    case 5: return u"镭射";
    default: return u"";
    }
}

// ---- Speed digits ------------------------------------------------------------------------

std::array<int, 3> CentreDigits(const POINT anchors[4], const int widths[3], const bool visible[3]) {
    const int centre = (anchors[0].x + anchors[3].x) / 2;
    int total = 0;
    for (int i = 0; i < 3; ++i)
        if (visible[i]) total += widths[i];
    int x = centre - total / 2;
    // Hidden digits keep their anchor's x. With outer anchors at 100 and 190 and two visible
    // digits 30 wide, the centre is 145 and the digits start at 115 and 145.
    std::array<int, 3> out{anchors[0].x, anchors[1].x, anchors[2].x};
    for (int i = 0; i < 3; ++i) {
        if (!visible[i]) continue;
        out[i] = x;
        x += widths[i];
    }
    return out;
}

// ---- Texts -------------------------------------------------------------------------------

String CoordinateText(int32_t value) {
    // Converts to whole seconds, dropping the fraction, in 64 bits because 36 times a large
    // int32_t overflows. 11632500 gives 418770 seconds, shown as 116°19′30″.
    const int64_t s = static_cast<int64_t>(value) * 36 / 1000;
    const int degrees = static_cast<int>(s / 3600);
    const int minutes = static_cast<int>((s % 3600) / 60);
    const int seconds = static_cast<int>(s % 60);
    return Format(u"%3d°%.2d′%.2d″", degrees, minutes, seconds);
}

bool IsValidFixTime(int year, int month, int day, int hour, int minute, int second) {
    return platform::IsValidDate(year, month, day) && platform::IsValidTime(hour, minute, second);
}

// An hour past 23 wraps, so 25 shows as 01; the minute is not wrapped.
String ClockText(int hour, int minute) { return Format(u"%.2d:%.2d", hour % 24, minute); }

String DateText(int year, int month, int day) { return Format(u"%.4d年%.2d月%.2d日 ", year, month, day); }

String WeekdayText(int year, int month, int day) {
    static const char16_t* const kNames[7] = {u"星期日", u"星期一", u"星期二", u"星期三",
                                              u"星期四", u"星期五", u"星期六"};
    // 1970-01-01 was a Thursday.
    const int64_t days = platform::DaysFromCivil(year, month, day);
    // Adding 7 keeps the index non-negative for days before 1970, whose remainder is negative. Day
    // 0 gives 11 % 7 = 4, Thursday, and day -1 gives 3, Wednesday.
    const int64_t weekday = ((days % 7) + 7 + 4) % 7;
    return kNames[weekday];
}

String TripSpeedText(int kmh) { return Format(u"%4d km/h", kmh); }

String MainDistanceText(uint32_t metres) {
    // Adding 300 moves the rounding point to 700 metres: 1699 shows 1 km and 1700 shows 2. The
    // 64-bit sum cannot wrap.
    return Format(u"%4d km", static_cast<int64_t>((static_cast<uint64_t>(metres) + 300) / 1000));
}

String DrivingTimeText(int64_t withFix, int64_t withoutFix) {
    // Both times are in seconds and are summed before rounding to the nearest minute, so 3570 in
    // total shows as one hour.
    const int64_t m = (withFix + withoutFix + 30) / 60;
    return Format(u"行驶时间:%.2d时%.2d分", m / 60, m % 60);
}

String TrackTimeText(uint32_t positionMs, uint32_t lengthMs) {
    // Rounded to the nearest second, in 64 bits so that adding 500 cannot wrap near the top of the
    // range.
    const uint32_t p = static_cast<uint32_t>((static_cast<uint64_t>(positionMs) + 500) / 1000);
    const uint32_t l = static_cast<uint32_t>((static_cast<uint64_t>(lengthMs) + 500) / 1000);
    return Format(u"%.2d:%.2d | %.2d:%.2d", p / 60, p % 60, l / 60, l % 60);
}

String TrackTitle(StringView path) {
    const size_t slash = path.rfind(u'\\');
    StringView name = slash == StringView::npos ? path : path.substr(slash + 1);
    // The folder is cut off first, so a dot in a folder name is not taken for the extension. Only
    // the last dot counts: "a.b.mp3" gives "a.b".
    const size_t dot = name.rfind(u'.');
    if (dot != StringView::npos) name = name.substr(0, dot);
    return String(name);
}

String NewPointTime(int year, int month, int day, int hour, int minute, int second) {
    return Format(u"%.4d-%.2d-%.2d %.2d:%.2d:%.2d", year, month, day, hour, minute, second);
}

String RevisePointTime(int year, int month, int day, int hour, int minute, int second) {
    return Format(u"%d-%d-%d %d:%d:%d", year, month, day, hour, minute, second);
}

// ---- Favourite pictures ------------------------------------------------------------------

RECT FavoriteRect(int width, int height, int pictureWidth, int pictureHeight) {
    RECT r{2, 2, width - 2, height - 2};
    const float h = static_cast<float>(r.bottom - r.top);
    // The height decides the scale, and the width follows from the picture's proportions without a
    // limit, so a very wide picture can reach past the background's sides. Adding 1 also avoids
    // dividing by a zero height.
    const float w = h * static_cast<float>(pictureWidth + 1) / static_cast<float>(pictureHeight + 1);
    const int half = static_cast<int>(w / 2);
    r.left = width / 2 - half;
    r.right = width / 2 + half;
    return r;
}

RECT SlideRect(const RECT& fitted, int side, int d, int width, int height) {
    const int w = fitted.right - fitted.left;
    const int h = fitted.bottom - fitted.top;
    RECT r = fitted;
    // At d = 0 the picture lies just outside its edge, and its size never changes. From the left
    // it reaches the fitted place when d equals fitted.right; d is not limited, so the caller must
    // stop there.
    switch (side) {
    case 1: r.left = -w + d; r.right = d; break;                 // from the left
    case 2: r.left = width - d; r.right = width - d + w; break;  // from the right
    case 3: r.top = -h + d; r.bottom = d; break;                 // from the top
    default: r.top = height - d; r.bottom = height - d + h; break;  // from the bottom
    }
    return r;
}

/*
 * Computes distances, bearings and pixel offsets from scaled integer positions, and holds small
 * helpers for numbers, screen tests and byte order. Nothing is kept between calls. Differences are
 * widened to 64 bits before subtracting, so extreme inputs do not overflow.
 */
#include "core/geometry.h"

#include <algorithm>
#include <cmath>

#include "core/saturate.h"
#include "platform/base/screen.h"

namespace {

constexpr double kEarthRadius = 6371117.673;
// Hundredths of an arc-second to radians, as the distance has always been computed.
constexpr double kCentiArcSecond = 4.848136728395e-08;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// One degree is 100000 units and 360000 hundredths of an arc-second, hence the factor 3.6; any
// fraction is cut off.
double ToRadians(int32_t v) { return std::trunc(v * 3.6) * kCentiArcSecond; }

}  // namespace

int32_t GetDistance(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2) {
    const double l1 = ToRadians(lon1), p1 = ToRadians(lat1), l2 = ToRadians(lon2), p2 = ToRadians(lat2);
    const double x = std::cos(std::fabs(l1 - l2));
    const double y = std::cos(std::fabs(p1 - p2));
    const double p = std::sin(p1) * std::sin(p2);
    // Since y is the cosine of the latitude difference, y - p equals cos(p1) * cos(p2), which
    // completes the law of cosines.
    const double c = std::clamp((y - p) * x + p, -1.0, 1.0);  // rounding never makes acos fail
    return SaturateCast<int32_t>(std::fabs(kEarthRadius * std::acos(c)));
}

int GetAngle(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2) {
    const int64_t dx = int64_t(lon2) - lon1, dy = int64_t(lat2) - lat1;
    // Due north gives 0, due south 180; two identical points also give 180.
    if (dx == 0) return dy > 0 ? 0 : 180;
    const int a = static_cast<int>(std::atan2(double(dy), double(dx)) * kDegreesPerRadian);
    // Turns the angle counted anticlockwise from east into a compass bearing: due west has a =
    // 180, so b is -90 and becomes 270.
    int b = 90 - a;
    if (b < 0) b += 360;
    return b;
}

void AngleToOffset(int heading, int& x, int& y) {
    int64_t m = 90 - int64_t(heading);
    if (m < 0) {
        m %= 360;
        if (m < 0) m += 360;
    }
    const double r = double(m) * kRadiansPerDegree;
    // Heading 90 has m = 0 and gives (40, 0); heading 0 has m = 90 and gives (0, 40).
    x = static_cast<int>(std::cos(r) * 40.0 + 0.5);
    y = static_cast<int>(std::sin(r) * 40.0 + 0.5);
}

uint16_t GetSpeedByType(uint16_t code) {
    if (code == 0 || code > 44) return 0;
    // The codes form four runs of eleven speeds: 1 gives 20, 11 gives 120, and 12 starts again at
    // 20.
    return static_cast<uint16_t>((code - 1) % 11 * 10 + 20);
}

platform::String NumberToChineseText(int n) {
    using platform::Format;
    if (n < 10) return Format(u"%d", n);
    if (n <= 99) return n % 10 == 0 ? Format(u"%d", n) : Format(u"%d0%d", n / 10, n % 10);

    // A "0" goes before a digit when the place just above it is empty and the one above that is
    // not: 10503 becomes "1万05百03".
    const int w = n / 10000, t = (n % 10000) / 1000, h = (n % 1000) / 100, e = (n % 100) / 10, u = n % 10;
    platform::String text;
    if (w != 0) text += Format(u"%d万", w);
    if (t != 0) text += Format(u"%d千", t);
    if (h != 0) {
        if (w != 0 && t == 0) text += u"0";
        text += Format(u"%d百", h);
    }
    if (e != 0) {
        if (t != 0 && h == 0) text += u"0";
        text += Format(u"%d0", e);
    }
    if (u != 0) {
        if (h != 0 && e == 0) text += u"0";
        text += Format(u"%d", u);
    }
    return text;
}

int GetScreenWidth() { return platform::GetScreenSize().width; }
int GetScreenHeight() { return platform::GetScreenSize().height; }

int IsPointOnScreen(const POINT& point) {
    const platform::ScreenSize s = platform::GetScreenSize();
    return point.x >= 0 && point.x < s.width && point.y >= 0 && point.y < s.height ? 1 : 0;
}

int IsRectOnScreen(const RECT& rect) {
    const platform::ScreenSize s = platform::GetScreenSize();
    // The intersection with the screen; an empty one is all zero.
    RECT i = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, s.width),
              std::min(rect.bottom, s.height)};
    if (i.left >= i.right || i.top >= i.bottom) i = {0, 0, 0, 0};
    const int64_t w = int64_t(rect.right) - rect.left, h = int64_t(rect.bottom) - rect.top;
    // The sizes agree only when the screen edges cut nothing off: left -10 and right 50 leave a
    // width of 50 against 60, so the result is 0.
    return (int64_t(i.right) - i.left == w && int64_t(i.bottom) - i.top == h) ? 1 : 0;
}

void ClampValue(int* value, int low, int high) {
    if (*value < low)
        *value = low;
    else if (*value > high)
        *value = high;
}

uint32_t ReadBigEndian32(const uint8_t* p) {
    // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t ReadBigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

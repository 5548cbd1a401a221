#include "core/geometry.h"

platform::String NumberToChineseText(int n) {
    using platform::Format;
    if (n < 10) return Format(u"%d", n);
    if (n <= 99) return n % 10 == 0 ? Format(u"%d", n) : Format(u"%d0%d", n / 10, n % 10);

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

uint32_t ReadBigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t ReadBigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

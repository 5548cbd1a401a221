/*
 * Turns a one-line description such as "button round 120x40 fill=#336699 text=OK" into the bytes
 * of an image file. ParsePictureSpec splits the line into words and fills a PictureSpec,
 * DrawPicture paints background, shape, caption and text in that order on a canvas of floats, and
 * EncodePicture writes the finished pixels in a chosen format. The pressed look uses a second set
 * of colours, which the parser derives from the normal set where none are given.
 * EvalPictureExpression stands apart and computes whole-number formulas over n and i.
 */
#include "tools/mkskin/skin_picture.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>

#include "core/byte_order.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_font.h"

using platform::String;
using platform::StringView;

namespace {

bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

// Splits at blanks; a "quoted" part keeps its blanks (\" and \\ escape, \n is a new line).
bool Tokens(StringView text, std::vector<String>& out, std::string* error) {
    out.clear();
    String current;
    // inToken is kept apart from whether current is empty: a bare "" sets it and yields an empty
    // word, while a run of blanks yields none.
    bool inToken = false, quoted = false;
    for (size_t k = 0; k < text.size(); ++k) {
        const char16_t c = text[k];
        if (quoted) {
            // A backslash as the very last character has nothing to escape and is kept as it is;
            // the quote is then still open, so the call fails.
            if (c == u'\\' && k + 1 < text.size()) {
                const char16_t e = text[++k];
                current.push_back(e == u'n' ? u'\n' : e);
            } else if (c == u'"') {
                quoted = false;
            } else {
                current.push_back(c);
            }
            continue;
        }
        if (c == u'"') {
            // A quote may open in the middle of a word, so text="Save as" is one word and reads
            // text=Save as.
            quoted = inToken = true;
        } else if (platform::IsBlank(c)) {
            if (inToken) out.push_back(current);
            current.clear();
            inToken = false;
        } else {
            current.push_back(c);
            inToken = true;
        }
    }
    if (quoted) return Fail(error, "a quoted text is not closed");
    if (inToken) out.push_back(current);
    return true;
}

bool ParseShape(StringView word, PictureShape& shape) {
    if (word == u"box") shape = PictureShape::Box;
    else if (word == u"round") shape = PictureShape::Round;
    else if (word == u"circle") shape = PictureShape::Circle;
    else if (word == u"arrow") shape = PictureShape::Arrow;
    else if (word == u"clear") shape = PictureShape::Clear;
    else return false;
    return true;
}

bool ParseInt(StringView text, long& out) {
    const std::string s = platform::Utf16ToUtf8(text);
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so only a text that is a number to its
    // end passes: "12" does, "12px" does not.
    return end && *end == 0;
}

// Takes "120x40", or the same with a multiplication sign. w and h are written only on success. The
// limit of 2048 a side also keeps the byte counts in the encoders small: 2048 * 2048 * 4 is 16 MB.
bool ParseSize(StringView text, int& w, int& h) {
    size_t x = text.find(u'x');
    if (x == StringView::npos) x = text.find(u'×');
    long a = 0, b = 0;
    if (x == StringView::npos || !ParseInt(text.substr(0, x), a) || !ParseInt(text.substr(x + 1), b)) return false;
    if (a < 1 || b < 1 || a > 2048 || b > 2048) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

bool ParseColor(StringView text, uint32_t& out) {
    // 0 is fully transparent, and the drawing code also reads it as "no colour": no edge, no
    // gradient, no background.
    if (text == u"none") {
        out = 0;
        return true;
    }
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != u'#') return false;
    uint32_t v = 0;
    for (size_t k = 1; k < text.size(); ++k) {
        const char16_t c = text[k];
        int d;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    // Colours are kept as alpha, red, green, blue from the top byte down. Six digits get full
    // alpha; with eight, the alpha moves from the bottom to the top, so #33669980 becomes
    // 0x80336699.
    out = text.size() == 7 ? 0xFF000000u | v : (v >> 8) | (v & 0xFF) << 24;
    return true;
}

// --- expressions --------------------------------------------------------------------

struct Expr {
    // A recursive descent parser: Sum calls Product, Product calls Primary, and Primary calls Sum
    // again for parentheses, which makes * / % bind tighter than + and -. With n = 4, "2+3*n"
    // gives 14. p is the next unread character. Once ok is false it stays false, and the numbers
    // returned mean nothing.
    std::string_view s;
    size_t p = 0;
    long n = 0, i = 0;
    bool ok = true;

    void Skip() {
        while (p < s.size() && s[p] == ' ') ++p;
    }
    long Primary() {
        Skip();
        // The comma expression clears ok and returns 0, so an error needs no other way out of the
        // nested calls.
        if (p >= s.size()) return ok = false, 0;
        const char c = s[p];
        if (c == '(') {
            ++p;
            const long v = Sum();
            Skip();
            if (p >= s.size() || s[p] != ')') return ok = false, 0;
            ++p;
            return v;
        }
        if (c == '-') {
            ++p;
            // Calling Primary again lets signs stack ("--3" is 3) and ties the minus to the
            // operand, before any multiplication.
            return -Primary();
        }
        if (c == 'n' || c == 'i') {
            ++p;
            return c == 'n' ? n : i;
        }
        if (c < '0' || c > '9') return ok = false, 0;
        long v = 0;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
            v = v * 10 + (s[p++] - '0');
            // Literals go up to 1000000000; checking after each digit ends a long run of digits
            // early.
            if (v > 1000000000L) return ok = false, 0;
        }
        return v;
    }
    // Works from left to right in whole numbers, so 7/2*2 is 6 and -7/2 is -3. It stops at the
    // first character that is not one of its operators and leaves it to the caller, which is how a
    // ')' gets back to Primary.
    long Product() {
        long v = Primary();
        for (;;) {
            Skip();
            if (p >= s.size() || (s[p] != '*' && s[p] != '/' && s[p] != '%')) return v;
            const char op = s[p++];
            const long r = Primary();
            if (op == '*') v *= r;
            else if (r == 0) return ok = false, 0;
            else v = op == '/' ? v / r : v % r;
        }
    }
    long Sum() {
        long v = Product();
        for (;;) {
            Skip();
            if (p >= s.size() || (s[p] != '+' && s[p] != '-')) return v;
            const char op = s[p++];
            // Taking a whole Product as the right side keeps the precedence, and the loop groups
            // from the left: 10-3-2 is 5.
            const long r = Product();
            v = op == '+' ? v + r : v - r;
        }
    }
};

// --- drawing ------------------------------------------------------------------------

struct Canvas {
    int w, h;
    std::vector<float> px;  // premultiplied r, g, b, a in 0..1

    // All zeros means that each pixel starts fully transparent.
    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0.f) {}

    // Paints colour `argb` over (x, y) with coverage 0..1.
    void Over(int x, int y, uint32_t argb, float coverage) {
        const float a = float(argb >> 24) / 255.f * coverage;
        if (a <= 0) return;
        // x and y must lie inside the canvas; the callers loop over exactly its width and height.
        float* d = &px[(static_cast<size_t>(y) * w + x) * 4];
        const float r = float((argb >> 16) & 0xFF) / 255.f, g = float((argb >> 8) & 0xFF) / 255.f,
                    b = float(argb & 0xFF) / 255.f;
        // With premultiplied colours, painting over is one formula for all four channels. White at
        // coverage 0.5 over opaque black gives 0.5 in each colour channel and an alpha of 0.5 + 1
        // * 0.5 = 1.
        d[0] = r * a + d[0] * (1 - a);
        d[1] = g * a + d[1] * (1 - a);
        d[2] = b * a + d[2] * (1 - a);
        d[3] = a + d[3] * (1 - a);
    }

    platform::Image ToImage() const {
        platform::Image image;
        image.width = w;
        image.height = h;
        image.pixels.resize(static_cast<size_t>(w) * h);
        for (size_t k = 0; k < image.pixels.size(); ++k) {
            const float* s = &px[k * 4];
            const float a = s[3];
            auto chan = [&](float c) {
                // The image holds plain colours, so the alpha multiplied in by Over is divided out
                // again. A pixel with no alpha would divide by zero and becomes 0 instead.
                const float v = a > 0 ? c / a : 0;
                return static_cast<uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
            };
            const uint32_t alpha = static_cast<uint32_t>(std::lround(std::clamp(a, 0.f, 1.f) * 255.f));
            // One pixel below full alpha, after rounding, is enough to mark the whole image.
            if (alpha < 255) image.hasAlpha = true;
            image.pixels[k] = alpha << 24 | chan(s[0]) << 16 | chan(s[1]) << 8 | chan(s[2]);
        }
        return image;
    }
};

// Blends all four bytes, alpha included, from a (t = 0) to b (t = 1). Halfway between 0xFF000000
// and 0xFFFFFFFF each colour byte is 127.5, rounded to 128, giving 0xFF808080.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// Moves the colour 45 percent of the way to black and keeps its alpha: 0xFFC86400 becomes
// 0xFF6E3700. A 0, meaning no colour, stays 0.
uint32_t Darker(uint32_t c) {
    if (c == 0) return 0;
    return (c & 0xFF000000u) | Mix(c & 0xFFFFFF, 0, 0.45);
}

struct Pt {
    double x, y;
};

// The shape in its own frame: the centre at (0, 0), unrotated.
class ShapeGeometry {
public:
    ShapeGeometry(const PictureSpec& spec) : m_spec(spec) {
        m_hw = spec.width / 2.0;
        m_hh = spec.height / 2.0;
        if (spec.shape == PictureShape::Arrow) {
            const double s = std::min(spec.width, spec.height);
            // The corners of an arrow pointing up, in order round the outline, as fractions of the
            // shorter side; y grows downwards. In a 100x60 picture the tip is 27.6 pixels above
            // the centre. No corner is further than 0.46 from the centre, so the arrow stays
            // inside the picture at any angle.
            const double pts[][2] = {{0, -0.46}, {0.34, 0.02}, {0.13, 0.02}, {0.13, 0.44},
                                     {-0.13, 0.44}, {-0.13, 0.02}, {-0.34, 0.02}};
            for (const auto& p : pts) m_poly.push_back({p[0] * s, p[1] * s});
        }
    }

    // Whether a point is inside the shape shrunk by `inset` pixels.
    bool Inside(Pt p, double inset) const {
        switch (m_spec.shape) {
            case PictureShape::Box:
                return std::fabs(p.x) <= m_hw - inset && std::fabs(p.y) <= m_hh - inset;
            case PictureShape::Round: {
                // The radius is capped at half the shorter side and then shrinks with the inset,
                // so the edge keeps its width round the corners. For 100x40 with radius 30 it is
                // 20 at inset 0 and 18 at inset 2.
                const double r = std::max(0.0, std::min<double>(m_spec.radius, std::min(m_hw, m_hh)) - inset);
                const double hw = m_hw - inset, hh = m_hh - inset;
                const double dx = std::fabs(p.x), dy = std::fabs(p.y);
                if (dx > hw || dy > hh) return false;
                const double cx = hw - r, cy = hh - r;
                // Only a point beyond both cx and cy lies in a corner square, where the arc
                // decides; elsewhere the box test above is enough.
                if (dx <= cx || dy <= cy) return true;
                return (dx - cx) * (dx - cx) + (dy - cy) * (dy - cy) <= r * r;
            }
            case PictureShape::Circle: {
                const double rx = m_hw - inset, ry = m_hh - inset;
                // With an inset of half a side or more nothing is left inside, and the division
                // below would have a zero or negative radius. With unequal sides the shape is an
                // ellipse.
                if (rx <= 0 || ry <= 0) return false;
                return (p.x * p.x) / (rx * rx) + (p.y * p.y) / (ry * ry) <= 1.0;
            }
            case PictureShape::Arrow: {
                if (!InPolygon(p)) return false;
                // For the arrow the inset is measured as distance to the nearest edge, which gives
                // a line of even width along all its sides.
                return inset <= 0 || DistanceToEdge(p) >= inset;
            }
            case PictureShape::Clear:
                return false;
        }
        return false;
    }

private:
    bool InPolygon(Pt p) const {
        bool in = false;
        for (size_t a = 0, b = m_poly.size() - 1; a < m_poly.size(); b = a++) {
            const Pt& u = m_poly[a];
            const Pt& v = m_poly[b];
            // Counts the edges crossed by a ray to the right of the point; an odd number means
            // inside. The first test requires the ends to lie on different sides of p.y, so the
            // division never has a zero divisor.
            if ((u.y > p.y) != (v.y > p.y) && p.x < (v.x - u.x) * (p.y - u.y) / (v.y - u.y) + u.x) in = !in;
        }
        return in;
    }
    double DistanceToEdge(Pt p) const {
        double best = 1e9;
        for (size_t a = 0, b = m_poly.size() - 1; a < m_poly.size(); b = a++) {
            const Pt& u = m_poly[b];
            const Pt& v = m_poly[a];
            const double dx = v.x - u.x, dy = v.y - u.y;
            const double len = dx * dx + dy * dy;
            // t is where the point projects onto the edge, 0 at u and 1 at v; len is the squared
            // length. Clamping t makes an end corner the nearest point when the projection falls
            // beyond it.
            double t = len > 0 ? ((p.x - u.x) * dx + (p.y - u.y) * dy) / len : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = u.x + t * dx - p.x, ey = u.y + t * dy - p.y;
            best = std::min(best, std::sqrt(ex * ex + ey * ey));
        }
        return best;
    }

    // Only a reference is kept, so the spec must outlive this object.
    const PictureSpec& m_spec;
    double m_hw = 0, m_hh = 0;
    std::vector<Pt> m_poly;
};

void DrawShape(Canvas& canvas, const PictureSpec& spec, const PictureColors& colors) {
    if (spec.shape == PictureShape::Clear) return;
    const ShapeGeometry shape(spec);
    const double rad = spec.angle * std::numbers::pi / 180.0;
    const double cs = std::cos(rad), sn = std::sin(rad);
    const double cx = spec.width / 2.0, cy = spec.height / 2.0;
    // Each pixel is tested at 3 by 3 points, at 1/6, 1/2 and 5/6 of its width and height. Coverage
    // therefore comes in ninths, which smooths slanted and curved borders.
    const int kSub = 3;
    // Without an edge colour the line width counts as 0, and the fill reaches the border of the
    // shape.
    const double line = colors.edge ? spec.line : 0;
    for (int y = 0; y < spec.height; ++y) {
        // The gradient runs down the picture, with `fill` in the top row and `to` in the bottom
        // one; of 5 rows, row 2 is an even mix. A single row has no range to divide by and uses t
        // = 0.
        const uint32_t fill = colors.to ? Mix(colors.fill, colors.to, spec.height > 1 ? double(y) / (spec.height - 1) : 0)
                                        : colors.fill;
        for (int x = 0; x < spec.width; ++x) {
            int inFill = 0, inEdge = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const double px = x + (sx + 0.5) / kSub - cx, py = y + (sy + 0.5) / kSub - cy;
                    // Into the shape's frame: rotate back by the angle (clockwise on screen).
                    const Pt p{px * cs + py * sn, -px * sn + py * cs};
                    if (!shape.Inside(p, 0)) continue;
                    // The edge is the band inside the full shape but outside the shape shrunk by
                    // the line width, so it grows inwards and does not enlarge the shape.
                    if (line > 0 && !shape.Inside(p, line)) ++inEdge;
                    else ++inFill;
                }
            const float n = kSub * kSub;
            if (inFill) canvas.Over(x, y, fill, inFill / n);
            if (inEdge) canvas.Over(x, y, colors.edge, inEdge / n);
        }
    }
}

// Breaks a line into pieces no wider than `width` (at any character; blanks at a break go).
std::vector<String> Wrap(platform::Dc& dc, const String& line, int width) {
    std::vector<String> out;
    String current;
    for (char16_t c : line) {
        String next = current + c;
        // The whole piece is measured again with each new character. The test for an empty piece
        // lets a character wider than the box stand on a line of its own.
        if (!current.empty() && dc.GetTextExtent(next).cx > width) {
            out.push_back(platform::TrimRight(current));
            current = platform::IsBlank(c) ? String() : String(1, c);
        } else {
            current = next;
        }
    }
    // An empty line still gives one empty piece, so a blank line in the text keeps its height in
    // DrawTextLines.
    if (!current.empty() || out.empty()) out.push_back(current);
    return out;
}

// Draws centred lines of text in a rectangle of the canvas, in the colour given.
void DrawTextLines(Canvas& canvas, const String& text, int size, bool bold, uint32_t color, platform::Rect box,
                   bool bottom) {
    if (text.empty() || size <= 0) return;
    // The text is drawn in white on a scratch bitmap as large as the canvas, and its brightness is
    // then used as coverage. That way smoothed glyphs can be painted in any colour and alpha over
    // what is already there.
    platform::Bitmap bitmap;
    if (!bitmap.Create(canvas.w, canvas.h)) return;
    platform::Dc dc;
    dc.SelectObject(&bitmap);
    platform::LogFont description;
    description.height = size;
    description.weight = bold ? platform::kFwBold : platform::kFwNormal;
    description.quality = platform::kAntialiasedQuality;
    description.faceName = u"宋体";
    platform::Font font;
    font.CreateFontIndirect(description);
    platform::Font* old = dc.SelectObject(&font);
    dc.SetTextColor(0xFFFFFF);
    dc.SetBkMode(platform::kTransparent);

    std::vector<String> lines;
    // Each '\n' ends a line, and the parts between are wrapped separately. A '\n' at the very end
    // adds one more empty line.
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find(u'\n', start);
        const String part = text.substr(start, nl == String::npos ? String::npos : nl - start);
        for (String& piece : Wrap(dc, part, box.right - box.left)) lines.push_back(std::move(piece));
        if (nl == String::npos) break;
        start = nl + 1;
    }
    const int total = static_cast<int>(lines.size()) * size;
    // Every line takes `size` pixels. Two lines of 20 in a box from 0 to 100 start at 30 when
    // centred and at 60 when set to the bottom. A text taller than its box starts above it, and
    // the draw flags do not clip it.
    int top = bottom ? box.bottom - total : box.top + (box.bottom - box.top - total) / 2;
    for (const String& line : lines) {
        platform::Rect rect{box.left, top, box.right, top + size};
        dc.DrawText(line, rect, platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine | platform::kDtNoClip);
        top += size;
    }
    // font is declared after dc and so is destroyed first; the old font goes back before that, so
    // dc does not end up holding a destroyed one.
    dc.SelectObject(old);
    const platform::Surface& mask = *bitmap.GetSurface();
    for (int y = 0; y < canvas.h; ++y)
        for (int x = 0; x < canvas.w; ++x) {
            const uint32_t v = mask.At(x, y);
            const uint32_t level = std::max({(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF});
            if (level) canvas.Over(x, y, color, float(level) / 255.f);
        }
}

// --- encoders -----------------------------------------------------------------------

uint32_t OverBlack(uint32_t argb) {
    // Flattens a colour onto black for the formats written without alpha. The top byte of the
    // result is 0: 0x80FF0000 becomes 0x00800000.
    const uint32_t a = argb >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) out |= (((argb >> shift) & 0xFF) * a / 255) << shift;
    return out;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) { AppendLe32(out, v); }
void PutLe16(std::vector<uint8_t>& out, uint16_t v) { AppendLe16(out, v); }

// A BITMAPINFOHEADER with bottom-up rows; `rowsFactor` 2 for an icon (colour and mask rows).
void DibHeader(std::vector<uint8_t>& out, int w, int h, int bpp, int rowsFactor, uint32_t imageBytes) {
    PutLe32(out, 40);
    PutLe32(out, static_cast<uint32_t>(w));
    // An icon's header counts the colour rows and the mask rows together, so one 32 pixels high
    // stores 64. A positive height means that the bottom row comes first.
    PutLe32(out, static_cast<uint32_t>(h * rowsFactor));
    PutLe16(out, 1);
    PutLe16(out, static_cast<uint16_t>(bpp));
    PutLe32(out, 0);
    PutLe32(out, imageBytes);
    // Pixels per metre across and down, about 72 per inch.
    PutLe32(out, 2835);
    PutLe32(out, 2835);
    PutLe32(out, 0);
    PutLe32(out, 0);
}

std::vector<uint8_t> EncodeBmp(const platform::Image& image) {
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    const size_t stride = (static_cast<size_t>(image.width) * 3 + 3) / 4 * 4;
    const uint32_t bytes = static_cast<uint32_t>(stride * image.height);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    PutLe32(out, 14 + 40 + bytes);
    PutLe32(out, 0);
    // The pixels start right after the 14-byte file header and the 40-byte bitmap header; there is
    // no palette between them.
    PutLe32(out, 14 + 40);
    DibHeader(out, image.width, image.height, 24, 1, bytes);
    for (int y = image.height - 1; y >= 0; --y) {
        const size_t at = out.size();
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = OverBlack(image.pixels[static_cast<size_t>(y) * image.width + x]);
            // BMP stores a pixel as blue, green, red.
            out.push_back(p & 0xFF);
            out.push_back((p >> 8) & 0xFF);
            out.push_back((p >> 16) & 0xFF);
        }
        out.resize(at + stride, 0);
    }
    return out;
}

std::vector<uint8_t> EncodeIco(const platform::Image& image) {
    // The mask has one bit per pixel and its rows are padded to 32 bits, so 33 pixels need 8
    // bytes.
    const size_t maskStride = (static_cast<size_t>(image.width) + 31) / 32 * 4;
    const uint32_t colorBytes = static_cast<uint32_t>(static_cast<size_t>(image.width) * 4 * image.height);
    const uint32_t maskBytes = static_cast<uint32_t>(maskStride * image.height);
    std::vector<uint8_t> out;
    PutLe16(out, 0);
    PutLe16(out, 1);
    PutLe16(out, 1);
    // The directory has one byte for each side, where 0 stands for 256. The full size is also in
    // the bitmap header that follows.
    out.push_back(image.width >= 256 ? 0 : static_cast<uint8_t>(image.width));
    out.push_back(image.height >= 256 ? 0 : static_cast<uint8_t>(image.height));
    out.push_back(0);
    out.push_back(0);
    PutLe16(out, 1);
    PutLe16(out, 32);
    PutLe32(out, 40 + colorBytes + maskBytes);
    // The image data begins after the 6-byte icon header and the single 16-byte directory entry.
    PutLe32(out, 6 + 16);
    DibHeader(out, image.width, image.height, 32, 2, colorBytes + maskBytes);
    for (int y = image.height - 1; y >= 0; --y)
        for (int x = 0; x < image.width; ++x) PutLe32(out, image.pixels[static_cast<size_t>(y) * image.width + x]);
    // The mask: a pixel without any alpha is transparent.
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskStride, 0);
        for (int x = 0; x < image.width; ++x)
            if ((image.pixels[static_cast<size_t>(y) * image.width + x] >> 24) == 0)
                row[static_cast<size_t>(x) >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> EncodeWbmp(const platform::Image& image) {
    std::vector<uint8_t> out{0, 0};
    auto multiByte = [&](uint32_t v) {
        // WBMP sizes are stored in groups of 7 bits, highest first, with the top bit set on all
        // but the last byte. The groups are collected from the low end and sent in reverse: 300 is
        // 2 * 128 + 44 and becomes 0x82 0x2C. Five groups are enough for 32 bits.
        uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = v & 0x7F;
            v >>= 7;
        } while (v);
        while (n--) out.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
    };
    multiByte(static_cast<uint32_t>(image.width));
    multiByte(static_cast<uint32_t>(image.height));
    const size_t stride = (static_cast<size_t>(image.width) + 7) / 8;
    for (int y = 0; y < image.height; ++y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = OverBlack(image.pixels[static_cast<size_t>(y) * image.width + x]);
            // Brightness weighs red, green and blue as 3, 6 and 1 tenths. Pure green gives 153 and
            // sets the bit, which is white; pure red gives 76 and stays black.
            const uint32_t lum = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
            if (lum >= 128) row[static_cast<size_t>(x) >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> EncodeJpeg(const platform::Image& image) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates the memory itself and enlarges it as needed. It
    // belongs to the caller afterwards, hence the free at the end.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality comes after
    // them because the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
    // jpeg_write_scanlines moves next_scanline forward, so the loop needs no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* src = image.pixels.data() + static_cast<size_t>(cinfo.next_scanline) * image.width;
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = OverBlack(src[x]);
            row[x * 3] = (p >> 16) & 0xFF;
            row[x * 3 + 1] = (p >> 8) & 0xFF;
            row[x * 3 + 2] = p & 0xFF;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // buffer and size are final only after jpeg_finish_compress, so the copy is made here and the
    // library's memory released after it.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace

// Looks only at the optional "button", the shape and the size. A value with a bad option still
// counts as a picture, and ParsePictureSpec then reports what is wrong with it.
bool LooksLikePicture(StringView value) {
    std::vector<String> words;
    if (!Tokens(value, words, nullptr) || words.empty()) return false;
    size_t k = words[0] == u"button" ? 1 : 0;
    PictureShape shape;
    int w, h;
    return words.size() > k + 1 && ParseShape(words[k], shape) && ParseSize(words[k + 1], w, h);
}

bool ParsePictureSpec(StringView value, PictureSpec& spec, std::string* error) {
    // Starts from the defaults, so nothing from an earlier picture carries over. After a failure
    // the spec is only partly filled.
    spec = PictureSpec();
    std::vector<String> words;
    if (!Tokens(value, words, error)) return false;
    size_t k = 0;
    if (k < words.size() && words[k] == u"button") {
        spec.button = true;
        ++k;
    }
    if (k >= words.size() || !ParseShape(words[k], spec.shape))
        return Fail(error, "a picture starts with box, round, circle, arrow or clear");
    if (++k >= words.size() || !ParseSize(words[k], spec.width, spec.height))
        return Fail(error, "a picture's size is WIDTHxHEIGHT, 1 to 2048 each");
    // These flags record that an option was given. The colour alone cannot tell, because "none" is
    // stored as 0 too.
    bool downFill = false, downColor = false;
    for (++k; k < words.size(); ++k) {
        const String& word = words[k];
        // A word without '=' is an option with an empty value: "text" alone is accepted, while
        // "fill" alone fails as a colour.
        const size_t eq = word.find(u'=');
        const String key = eq == String::npos ? word : word.substr(0, eq);
        const String val = eq == String::npos ? String() : word.substr(eq + 1);
        const std::string key8 = platform::Utf16ToUtf8(key);
        auto color = [&](uint32_t& out) {
            // Fail returns false, so the || both reports the error and passes the failure on.
            return ParseColor(val, out) || Fail(error, "option " + key8 + ": a colour is #RRGGBB, #RRGGBBAA or none");
        };
        auto number = [&](long lo, long hi, long& out) {
            return (ParseInt(val, out) && out >= lo && out <= hi) ||
                   Fail(error, "option " + key8 + ": a whole number " + std::to_string(lo) + " to " +
                                   std::to_string(hi));
        };
        long n = 0;
        if (key == u"fill") {
            if (!color(spec.colors.fill)) return false;
        } else if (key == u"to") {
            if (!color(spec.colors.to)) return false;
        } else if (key == u"edge") {
            if (!color(spec.colors.edge)) return false;
            // An edge given while the line is 0 gets a width of 2, so it shows without a line
            // option. A later "line=" still replaces that width.
            if (spec.line == 0) spec.line = 2;
        } else if (key == u"color") {
            if (!color(spec.colors.text)) return false;
        } else if (key == u"down.fill") {
            if (!color(spec.down.fill)) return false;
            downFill = true;
        } else if (key == u"down.to") {
            if (!color(spec.down.to)) return false;
        } else if (key == u"down.edge") {
            if (!color(spec.down.edge)) return false;
        } else if (key == u"down.color") {
            if (!color(spec.down.text)) return false;
            downColor = true;
        } else if (key == u"bg") {
            if (!color(spec.background)) return false;
        } else if (key == u"line") {
            if (!number(0, 1024, n)) return false;
            spec.line = static_cast<int>(n);
        } else if (key == u"radius") {
            if (!number(0, 1024, n)) return false;
            spec.radius = static_cast<int>(n);
        } else if (key == u"angle") {
            if (!number(-100000, 100000, n)) return false;
            spec.angle = static_cast<double>(n);
        } else if (key == u"text") {
            spec.text = val;
        } else if (key == u"size") {
            if (!number(1, 1024, n)) return false;
            spec.textSize = static_cast<int>(n);
        } else if (key == u"caption") {
            spec.caption = val;
        } else if (key == u"captionsize") {
            if (!number(1, 1024, n)) return false;
            spec.captionSize = static_cast<int>(n);
        } else if (key == u"bold") {
            if (!number(0, 1, n)) return false;
            spec.bold = n != 0;
        } else if (key == u"textbox") {
            const std::string v = platform::Utf16ToUtf8(val);
            int l, t, r, b;
            char tail;
            // The extra %c catches anything after the fourth number: "0,0,50,20" scans 4 values
            // and is accepted, "0,0,50,20x" scans 5 and is refused.
            if (std::sscanf(v.c_str(), "%d,%d,%d,%d%c", &l, &t, &r, &b, &tail) != 4 || r <= l || b <= t)
                return Fail(error, "option textbox: LEFT,TOP,RIGHT,BOTTOM");
            spec.textBox[0] = l, spec.textBox[1] = t, spec.textBox[2] = r, spec.textBox[3] = b;
        } else if (key == u"as") {
            if (val == u"png") spec.format = PictureFormat::Png;
            else if (val == u"jpg" || val == u"jpeg") spec.format = PictureFormat::Jpeg;
            else if (val == u"bmp") spec.format = PictureFormat::Bmp;
            else if (val == u"ico") spec.format = PictureFormat::Ico;
            else if (val == u"wbmp") spec.format = PictureFormat::Wbmp;
            else return Fail(error, "option as: png, jpg, bmp, ico or wbmp");
        } else {
            return Fail(error, "unknown picture option " + key8);
        }
    }
    // Without a pressed fill, the normal fill and gradient are darkened. When one is given, the
    // gradient end is not derived, so a plain "down.fill" stays a flat colour.
    if (!downFill) {
        spec.down.fill = Darker(spec.colors.fill);
        if (!spec.down.to) spec.down.to = Darker(spec.colors.to);
    }
    if (!spec.down.edge) spec.down.edge = spec.colors.edge;
    if (!downColor) spec.down.text = spec.colors.text;
    return true;
}

platform::Image DrawPicture(const PictureSpec& spec, bool pressed) {
    Canvas canvas(spec.width, spec.height);
    // The background fills the whole rectangle and goes first, so it shows through wherever the
    // shape is absent or translucent.
    if (spec.background)
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x) canvas.Over(x, y, spec.background, 1.f);
    const PictureColors& colors = pressed ? spec.down : spec.colors;
    DrawShape(canvas, spec, colors);
    // The pressed state moves caption and text 2 pixels right and down; the shape itself stays in
    // place.
    const int shift = pressed ? 2 : 0;
    platform::Rect box{0, 0, spec.width, spec.height};
    // The parser accepts only boxes whose right is greater than their left, so this test tells a
    // given box from an unset one.
    if (spec.textBox[2] > spec.textBox[0]) box = {spec.textBox[0], spec.textBox[1], spec.textBox[2], spec.textBox[3]};
    const int inset = spec.line + 2;
    platform::Rect inner{box.left + inset + shift, box.top + inset + shift, box.right - inset + shift,
                         box.bottom - inset + shift};
    // Sizes not given follow the height: at 96 pixels the caption is 12 high and the main text 32.
    int captionSize = spec.captionSize ? spec.captionSize : std::max(12, spec.height / 8);
    if (!spec.caption.empty()) {
        DrawTextLines(canvas, spec.caption, captionSize, false, colors.text,
                      {inner.left, inner.top, inner.right, inner.bottom}, true);
        inner.bottom -= captionSize;
    }
    const int size = spec.textSize ? spec.textSize : std::max(8, spec.height / 3);
    DrawTextLines(canvas, spec.text, size, spec.bold, colors.text, inner, false);
    return canvas.ToImage();
}

// JPEG, BMP and WBMP lose transparency by being flattened onto black, while ICO keeps it.
std::vector<uint8_t> EncodePicture(const platform::Image& image, PictureFormat format) {
    switch (format) {
        case PictureFormat::Png: return platform::EncodePng(image);
        case PictureFormat::Jpeg: return EncodeJpeg(image);
        case PictureFormat::Bmp: return EncodeBmp(image);
        case PictureFormat::Ico: return EncodeIco(image);
        case PictureFormat::Wbmp: return EncodeWbmp(image);
    }
    return {};
}

// These are the type codes that SkinPackageWriter::AddImage takes.
int PictureTypeCode(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png: return 3;
        case PictureFormat::Jpeg: return 2;
        case PictureFormat::Bmp: return 0;
        case PictureFormat::Ico: return 5;
        case PictureFormat::Wbmp: return 9;
    }
    return -1;
}

bool EvalPictureExpression(std::string_view text, long n, long i, long& value) {
    Expr e{text, 0, n, i, true};
    value = e.Sum();
    e.Skip();
    // The whole text has to be used up: trailing blanks are skipped, and anything else left over,
    // such as a stray ')', is a failure. value is written in either case, so it counts only when
    // the result is true. With n = 4 and i = 3, "100/n*i" gives 75.
    return e.ok && e.p == text.size();
}

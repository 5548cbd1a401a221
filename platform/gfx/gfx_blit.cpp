// Block copies, stretches and image drawing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_internal.h"

namespace platform {

using gfx_detail::BlendRow;
using gfx_detail::CopyOpaqueRow;
using gfx_detail::FromSize;
using gfx_detail::Intersect;

#if defined(__SSE2__)
namespace {

// Four source pixels over four destination pixels, in 16-bit lanes:
// c = (s x a + d x (255 - a) + 127) / 255 exactly, the division as (v x 0x8081) >> 23, exact
// for every 16-bit v. A source alpha of 0 leaves the destination pixel as it is, top byte
// included; every other result has a top byte of 0.
inline __m128i BlendFour(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i round = _mm_set1_epi16(127);
    const __m128i reciprocal = _mm_set1_epi16(static_cast<short>(0x8081));
    auto blendTwo = [&](__m128i s16, __m128i d16) {
        // Each pixel's alpha in all four of its lanes.
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i v =
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(full, a))), round);
        return _mm_srli_epi16(_mm_mulhi_epu16(v, reciprocal), 7);
    };
    const __m128i lo = blendTwo(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = blendTwo(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    const __m128i blended = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
    const __m128i keep = _mm_cmpeq_epi32(_mm_srli_epi32(s, 24), zero);
    return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, blended));
}

}  // namespace
#endif

void gfx_detail::BlendRow(const uint32_t* src, Pixel* dst, int n) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), BlendFour(s, d));
    }
#endif
    for (; i < n; ++i) dst[i] = Blend(src[i], dst[i], src[i] >> 24);
}

void gfx_detail::BlendInkRow(Pixel ink, const uint8_t* cover, Pixel* dst, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i color = _mm_set1_epi32(static_cast<int>(ink & 0x00FFFFFF));
    for (; i + 4 <= n; i += 4) {
        uint32_t four;
        std::memcpy(&four, cover + i, sizeof four);
        if (four == 0) continue;  // nothing of the glyph in these four pixels
        if (four == 0xFFFFFFFFu) {  // wholly inside the glyph: the ink itself
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), color);
            continue;
        }
        // The four coverage bytes into the top byte of each pixel's lane.
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(four));
        const __m128i alpha = _mm_unpacklo_epi16(_mm_setzero_si128(), _mm_unpacklo_epi8(_mm_setzero_si128(), bytes));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), BlendFour(_mm_or_si128(color, alpha), d));
    }
#endif
    for (; i < n; ++i)
        if (cover[i]) dst[i] = Blend(ink, dst[i], cover[i]);
}

void gfx_detail::CopyOpaqueRow(const uint32_t* src, Pixel* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = src[i] & 0x00FFFFFF;
}

namespace {

// Nearest-pixel map of one axis: destination index i of n shows source index
// start + floor((i + 0.5) * length / n).
inline int NearestSource(int start, int length, int n, int i) {
    return start + static_cast<int>((2 * static_cast<int64_t>(i) + 1) * length / (2 * static_cast<int64_t>(n)));
}

struct Tap {
    int index;
    float weight;
};

// Filter taps of one axis for halftone stretching: bilinear when enlarging, area average
// when reducing. Taps stay inside [lo, hi), the usable source range; `taps` is refilled.
void AxisTaps(int start, int length, int n, int i, int lo, int hi, std::vector<Tap>& taps) {
    taps.clear();
    const double scale = static_cast<double>(length) / n;
    auto add = [&](int k, double w) {
        if (w <= 0) return;
        k = std::clamp(k, lo, hi - 1);
        for (Tap& t : taps)
            if (t.index == k) {
                t.weight += static_cast<float>(w);
                return;
            }
        taps.push_back({k, static_cast<float>(w)});
    };
    if (scale <= 1.0) {
        const double p = start + (i + 0.5) * scale - 0.5;
        const double base = std::floor(p);
        const double f = p - base;
        add(static_cast<int>(base), 1.0 - f);
        add(static_cast<int>(base) + 1, f);
    } else {
        const double a = start + i * scale, b = start + (i + 1) * scale;
        for (int k = static_cast<int>(std::floor(a)); k < static_cast<int>(std::ceil(b)); ++k)
            add(k, std::min<double>(b, k + 1) - std::max<double>(a, k));
    }
    float total = 0;
    for (const Tap& t : taps) total += t.weight;
    for (Tap& t : taps) t.weight /= total;
}

// A channel sum rounded and limited to 0..255 (written as min of max, which maps onto the
// processor's min and max instructions).
inline uint32_t HalftoneChannel(float v) {
    return static_cast<uint32_t>(static_cast<int32_t>(std::min(std::max(v + 0.5f, 0.0f), 255.0f)));
}

// The halftone filter of a stretch, a row at a time. A destination pixel is the sum over
// its row taps and, within each, its column taps of (row weight x column weight) x channel,
// added in that order in float. Columns with fewer taps than the most any column has get
// taps of weight 0, which add exactly nothing, so every column runs the same arithmetic and
// the loops over a row vectorise.
class HalftoneStretcher {
public:
    // Destination columns [first, first + count) of the stretch's clipped area, whose source
    // columns are `sx..sx+sw` mapped onto `w` columns from `x`, taps kept inside [xlo, xhi).
    HalftoneStretcher(int x, int w, int sx, int sw, int first, int count, int xlo, int xhi) : m_count(count) {
        std::vector<Tap> taps;
        std::vector<std::vector<Tap>> columns(static_cast<size_t>(count));
        for (int j = 0; j < count; ++j) {
            AxisTaps(sx, sw, w, first + j - x, xlo, xhi, taps);
            columns[static_cast<size_t>(j)] = taps;
            m_taps = std::max(m_taps, static_cast<int>(taps.size()));
        }
        // At least two, so that the two-tap row always has both.
        m_taps = std::max(m_taps, 2);
        const size_t n = static_cast<size_t>(m_taps) * static_cast<size_t>(count);
        m_index.assign(n, 0);
        m_weight.assign(n, 0.0f);
        for (int j = 0; j < count; ++j) {
            const std::vector<Tap>& c = columns[static_cast<size_t>(j)];
            for (int t = 0; t < m_taps; ++t) {
                const size_t at = Slot(t, j);
                // A padding tap reads the column's first source pixel with weight 0.
                m_index[at] = t < static_cast<int>(c.size()) ? c[static_cast<size_t>(t)].index
                              : c.empty()                    ? xlo
                                                             : c.front().index;
                m_weight[at] = t < static_cast<int>(c.size()) ? c[static_cast<size_t>(t)].weight : 0.0f;
            }
        }
        m_acc.assign(3 * static_cast<size_t>(count), 0.0f);
        if (m_taps == 2) m_planes.assign(2 * kPlaneCount * static_cast<size_t>(count), 0.0f);
    }

    // One destination row from the source rows of `rowTaps` into out[0..count).
    void Row(const Surface& from, const std::vector<Tap>& rowTaps, Pixel* out) {
        if (m_taps == 2 && rowTaps.size() <= 2)
            RowOfTwo(from, rowTaps, out);
        else
            RowAny(from, rowTaps, out);
    }

private:
    // Two column taps, three channels.
    static constexpr size_t kPlaneCount = 6;

    size_t Slot(int t, int j) const { return static_cast<size_t>(t) * static_cast<size_t>(m_count) + static_cast<size_t>(j); }

    // Source row k's channels at each column's two taps, kept for the next destination rows
    // that use the same source row (a row's taps are neighbouring rows, so two places do).
    const float* Planes(const Surface& from, int k) {
        const int place = k & 1;
        float* planes = m_planes.data() + static_cast<size_t>(place) * kPlaneCount * static_cast<size_t>(m_count);
        if (m_planeRow[place] == k) return planes;
        m_planeRow[place] = k;
        const Pixel* in = from.Row(k);
        const size_t count = static_cast<size_t>(m_count);
        for (int t = 0; t < 2; ++t) {
            float* red = planes + (3 * static_cast<size_t>(t)) * count;
            float* green = red + count;
            float* blue = green + count;
            const int* index = m_index.data() + Slot(t, 0);
            for (size_t j = 0; j < count; ++j) {
                const Pixel p = in[index[j]];
                red[j] = static_cast<float>((p >> 16) & 0xFF);
                green[j] = static_cast<float>((p >> 8) & 0xFF);
                blue[j] = static_cast<float>(p & 0xFF);
            }
        }
        return planes;
    }

    void RowOfTwo(const Surface& from, const std::vector<Tap>& rowTaps, Pixel* out) {
        // A single row tap gets a second one of weight 0 on the same row.
        const Tap y0 = rowTaps[0];
        const Tap y1 = rowTaps.size() > 1 ? rowTaps[1] : Tap{y0.index, 0.0f};
        const size_t count = static_cast<size_t>(m_count);
        const float* a = Planes(from, y0.index);
        const float* b = Planes(from, y1.index);
        const float* wx0 = m_weight.data();
        const float* wx1 = m_weight.data() + count;
        const float wy0 = y0.weight, wy1 = y1.weight;
        size_t j = 0;
#if defined(__SSE2__)
        // The same sums four columns at a time.
        const __m128 vy0 = _mm_set1_ps(wy0), vy1 = _mm_set1_ps(wy1);
        const __m128 half = _mm_set1_ps(0.5f), top = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
        auto term = [](__m128 sum, __m128 wgt, const float* plane) { return _mm_add_ps(sum, _mm_mul_ps(wgt, _mm_loadu_ps(plane))); };
        auto channel = [&](__m128 v) {
            return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(v, half), zero), top));
        };
        for (; j + 4 <= count; j += 4) {
            __m128 red = zero, green = zero, blue = zero;
            __m128 wgt = _mm_mul_ps(vy0, _mm_loadu_ps(wx0 + j));
            red = term(red, wgt, a + j);
            green = term(green, wgt, a + count + j);
            blue = term(blue, wgt, a + 2 * count + j);
            wgt = _mm_mul_ps(vy0, _mm_loadu_ps(wx1 + j));
            red = term(red, wgt, a + 3 * count + j);
            green = term(green, wgt, a + 4 * count + j);
            blue = term(blue, wgt, a + 5 * count + j);
            wgt = _mm_mul_ps(vy1, _mm_loadu_ps(wx0 + j));
            red = term(red, wgt, b + j);
            green = term(green, wgt, b + count + j);
            blue = term(blue, wgt, b + 2 * count + j);
            wgt = _mm_mul_ps(vy1, _mm_loadu_ps(wx1 + j));
            red = term(red, wgt, b + 3 * count + j);
            green = term(green, wgt, b + 4 * count + j);
            blue = term(blue, wgt, b + 5 * count + j);
            const __m128i pixel =
                _mm_or_si128(_mm_or_si128(_mm_slli_epi32(channel(red), 16), _mm_slli_epi32(channel(green), 8)), channel(blue));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), pixel);
        }
#endif
        for (; j < count; ++j) {
            float red = 0, green = 0, blue = 0;
            float wgt = wy0 * wx0[j];
            red += wgt * a[j];
            green += wgt * a[count + j];
            blue += wgt * a[2 * count + j];
            wgt = wy0 * wx1[j];
            red += wgt * a[3 * count + j];
            green += wgt * a[4 * count + j];
            blue += wgt * a[5 * count + j];
            wgt = wy1 * wx0[j];
            red += wgt * b[j];
            green += wgt * b[count + j];
            blue += wgt * b[2 * count + j];
            wgt = wy1 * wx1[j];
            red += wgt * b[3 * count + j];
            green += wgt * b[4 * count + j];
            blue += wgt * b[5 * count + j];
            out[j] = (HalftoneChannel(red) << 16) | (HalftoneChannel(green) << 8) | HalftoneChannel(blue);
        }
    }

    void RowAny(const Surface& from, const std::vector<Tap>& rowTaps, Pixel* out) {
        const size_t count = static_cast<size_t>(m_count);
        float* red = m_acc.data();
        float* green = red + count;
        float* blue = green + count;
        std::fill(m_acc.begin(), m_acc.end(), 0.0f);
        for (const Tap& ty : rowTaps) {
            const Pixel* in = from.Row(ty.index);
            for (int t = 0; t < m_taps; ++t) {
                const int* index = m_index.data() + Slot(t, 0);
                const float* weight = m_weight.data() + Slot(t, 0);
                for (size_t j = 0; j < count; ++j) {
                    const Pixel p = in[index[j]];
                    const float wgt = ty.weight * weight[j];
                    red[j] += wgt * static_cast<float>((p >> 16) & 0xFF);
                    green[j] += wgt * static_cast<float>((p >> 8) & 0xFF);
                    blue[j] += wgt * static_cast<float>(p & 0xFF);
                }
            }
        }
        for (size_t j = 0; j < count; ++j)
            out[j] = (HalftoneChannel(red[j]) << 16) | (HalftoneChannel(green[j]) << 8) | HalftoneChannel(blue[j]);
    }

    int m_count = 0;
    int m_taps = 0;  // the most taps of any column, at least 2
    std::vector<int> m_index;     // [tap][column]
    std::vector<float> m_weight;  // [tap][column]
    std::vector<float> m_acc;     // three channel rows
    std::vector<float> m_planes;  // two source rows, kPlaneCount planes each
    int m_planeRow[2] = {-1, -1};
};

}  // namespace

bool Dc::BitBlt(int x, int y, int w, int h, const Dc& src, int sx, int sy, uint32_t rop) {
    if (rop == kBlackness || rop == kWhiteness) return PatBlt(x, y, w, h, rop);
    if (rop != kSrcCopy) return false;
    Scope scope(*this, &src);
    if (!scope.target || !scope.source) return false;
    if (w <= 0 || h <= 0) return true;
    const Surface& from = *scope.source;
    Surface& to = *scope.target;
    // The destination area whose source pixels exist.
    const int dx = x - sx, dy = y - sy;
    Rect r = Intersect(FromSize(x, y, w, h), scope.Bounds());
    r = Intersect(r, {dx, dy, dx + from.width, dy + from.height});
    if (r.IsEmpty()) return true;
    const size_t bytes = static_cast<size_t>(r.Width()) * sizeof(Pixel);
    // Whole rows of two pictures of one width follow each other in both: one block.
    if (r.left == 0 && r.Width() == to.width && to.width == from.width && dx == 0) {
        std::memmove(to.Row(r.top), from.Row(r.top - dy), bytes * static_cast<size_t>(r.Height()));
        scope.Touch(r);
        return true;
    }
    // Rows in an order that also suits an overlapping copy within one picture.
    const bool upward = &from == &to && dy > 0;
    for (int k = 0; k < r.Height(); ++k) {
        const int row = upward ? r.bottom - 1 - k : r.top + k;
        std::memmove(to.Row(row) + r.left, from.Row(row - dy) + (r.left - dx), bytes);
    }
    scope.Touch(r);
    return true;
}

bool Dc::StretchBlt(int x, int y, int w, int h, const Dc& src, int sx, int sy, int sw, int sh, uint32_t rop) {
    if (rop == kBlackness || rop == kWhiteness) return PatBlt(x, y, w, h, rop);
    if (rop != kSrcCopy) return false;
    if (w == sw && h == sh) return BitBlt(x, y, w, h, src, sx, sy, rop);
    Scope scope(*this, &src);
    if (!scope.target || !scope.source) return false;
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return true;
    // Stretching within one picture reads from a copy of it.
    Surface copy;
    if (scope.source == scope.target) copy = *scope.source;
    const Surface& from = copy.Empty() ? *scope.source : copy;
    Surface& to = *scope.target;
    const Rect r = Intersect(FromSize(x, y, w, h), scope.Bounds());
    if (r.IsEmpty()) return true;
    // A destination pixel is drawn when its nearest source pixel exists.
    std::vector<int> column(static_cast<size_t>(r.Width()));
    for (int px = r.left; px < r.right; ++px) column[static_cast<size_t>(px - r.left)] = NearestSource(sx, sw, w, px - x);
    const bool halftone = m_stretchMode == kStretchHalftone;
    const int xlo = std::max(sx, 0), xhi = std::min(sx + sw, from.width);
    const int ylo = std::max(sy, 0), yhi = std::min(sy + sh, from.height);
    if (halftone && xlo < xhi && ylo < yhi) {
        // The nearest source column grows with the destination column, so the drawn columns
        // are one run.
        int first = 0, last = r.Width();
        while (first < last && (column[static_cast<size_t>(first)] < 0 || column[static_cast<size_t>(first)] >= from.width)) ++first;
        while (last > first && (column[static_cast<size_t>(last - 1)] < 0 || column[static_cast<size_t>(last - 1)] >= from.width)) --last;
        if (first < last) {
            HalftoneStretcher stretcher(x, w, sx, sw, r.left + first, last - first, xlo, xhi);
            std::vector<Tap> rowTaps;
            for (int py = r.top; py < r.bottom; ++py) {
                const int srcY = NearestSource(sy, sh, h, py - y);
                if (srcY < 0 || srcY >= from.height) continue;
                AxisTaps(sy, sh, h, py - y, ylo, yhi, rowTaps);
                stretcher.Row(from, rowTaps, to.Row(py) + r.left + first);
            }
        }
        scope.Touch(r);
        return true;
    }
    for (int py = r.top; py < r.bottom; ++py) {
        const int srcY = NearestSource(sy, sh, h, py - y);
        if (srcY < 0 || srcY >= from.height) continue;
        Pixel* out = to.Row(py);
        const Pixel* in = from.Row(srcY);
        for (int px = r.left; px < r.right; ++px) {
            const int srcX = column[static_cast<size_t>(px - r.left)];
            if (srcX >= 0 && srcX < from.width) out[px] = in[srcX];
        }
    }
    scope.Touch(r);
    return true;
}

void Dc::DrawImage(const Image& image, int x, int y) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return;
    Scope scope(*this);
    if (!scope.target) return;
    const Rect r = Intersect(FromSize(x, y, image.width, image.height), scope.Bounds());
    if (r.IsEmpty()) return;
    for (int py = r.top; py < r.bottom; ++py) {
        const uint32_t* in = image.pixels.data() + static_cast<size_t>(py - y) * static_cast<size_t>(image.width) +
                             (r.left - x);
        Pixel* out = scope.target->Row(py) + r.left;
        if (image.hasAlpha)
            BlendRow(in, out, r.Width());
        else
            CopyOpaqueRow(in, out, r.Width());
    }
    scope.Touch(r);
}

void Dc::DrawImage(const Image& image, const Rect& rect) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return;
    if (rect.Width() == image.width && rect.Height() == image.height) return DrawImage(image, rect.left, rect.top);
    if (rect.IsEmpty()) return;
    Scope scope(*this);
    if (!scope.target) return;
    const Rect r = Intersect(rect, scope.Bounds());
    if (r.IsEmpty()) return;
    std::vector<int> column(static_cast<size_t>(r.Width()));
    for (int px = r.left; px < r.right; ++px)
        column[static_cast<size_t>(px - r.left)] = NearestSource(0, image.width, rect.Width(), px - rect.left);
    std::vector<uint32_t> picked(column.size());
    for (int py = r.top; py < r.bottom; ++py) {
        const int srcY = NearestSource(0, image.height, rect.Height(), py - rect.top);
        const uint32_t* in = image.pixels.data() + static_cast<size_t>(srcY) * static_cast<size_t>(image.width);
        for (size_t i = 0; i < column.size(); ++i) picked[i] = in[column[i]];
        Pixel* out = scope.target->Row(py) + r.left;
        if (image.hasAlpha)
            BlendRow(picked.data(), out, r.Width());
        else
            CopyOpaqueRow(picked.data(), out, r.Width());
    }
    scope.Touch(r);
}

}  // namespace platform

#include "platform/base/text.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {

// ---- Conversions ----------------------------------------------------------------------

String FromAscii(std::string_view text) {
    String out;
    out.reserve(text.size());
    for (unsigned char c : text) out.push_back(c < 0x80 ? char16_t(c) : char16_t(0xFFFD));
    return out;
}

namespace {

enum class Direction { Utf8ToUtf16, Utf16ToUtf8, GbkToUtf16, Utf16ToGbk, Count };

// One converter per direction and thread, opened at the thread's first conversion that way
// and closed when the thread ends: opening one costs a look-up and, for GBK, the loading of
// the conversion module, which a reader of GBK text would otherwise pay on every line.
// The handles are plain thread data, valid all the thread's life; once they are closed (a
// conversion made by another object's clean-up at the thread's end), each conversion opens
// and closes its own.
struct ThreadConverters {
    iconv_t cd[static_cast<size_t>(Direction::Count)];
    bool ended;
};
thread_local ThreadConverters t_converters = {};

struct ConverterCloser {
    ~ConverterCloser() {
        for (iconv_t& cd : t_converters.cd) {
            if (cd) iconv_close(cd);
            cd = nullptr;
        }
        t_converters.ended = true;
    }
};

iconv_t OpenConverter(Direction d) {
    static const char* const kNames[][2] = {
        {"UTF-16LE", "UTF-8"}, {"UTF-8", "UTF-16LE"}, {"UTF-16LE", "GBK"}, {"GBK", "UTF-16LE"}};
    iconv_t cd = iconv_open(kNames[static_cast<size_t>(d)][0], kNames[static_cast<size_t>(d)][1]);
    return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

// A converter in its initial state, or nullptr. `own` tells whether the caller closes it.
iconv_t TakeConverter(Direction d, bool& own) {
    own = t_converters.ended;
    if (own) return OpenConverter(d);
    iconv_t& cd = t_converters.cd[static_cast<size_t>(d)];
    if (cd) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }
    thread_local ConverterCloser closer;  // closes the thread's converters at its end
    (void)closer;
    cd = OpenConverter(d);  // tried again next time when it fails
    return cd;
}

// One iconv pass. Without a substitute it stops at an invalid sequence or at an
// incomplete one at the end, keeping everything converted before it. With one (already in
// the target encoding), an invalid byte is replaced by it and the conversion goes on after
// that byte; an incomplete sequence at the end is replaced as well.
std::string Convert(Direction direction, const char* data, size_t size, bool* complete,
                    std::string_view substitute = {}) {
    if (complete) *complete = false;
    bool own = false;
    iconv_t cd = TakeConverter(direction, own);
    if (!cd) return {};
    std::string out;
    char buf[4096];
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buf, sizeof buf - outLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            ok = false;  // EILSEQ or EINVAL
            if (substitute.empty()) break;  // stop, keep what came before
            out.append(substitute);
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        }
    }
    if (own) iconv_close(cd);
    if (complete) *complete = ok;
    return out;
}

String BytesToU16(const std::string& bytes) {
    String out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

std::string U16ToBytes(StringView text) {
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

}  // namespace

String Utf8ToUtf16(std::string_view text, bool* complete) {
    return BytesToU16(Convert(Direction::Utf8ToUtf16, text.data(), text.size(), complete));
}

std::string Utf16ToUtf8(StringView text, bool* complete) {
    std::string bytes = U16ToBytes(text);
    return Convert(Direction::Utf16ToUtf8, bytes.data(), bytes.size(), complete);
}

String GbkToUtf16(std::string_view bytes, bool* complete) {
    return BytesToU16(Convert(Direction::GbkToUtf16, bytes.data(), bytes.size(), complete));
}

String GbkToUtf16Substituting(std::string_view bytes, bool* complete) {
    return BytesToU16(Convert(Direction::GbkToUtf16, bytes.data(), bytes.size(), complete, "\xFD\xFF"));
}

std::string Utf16ToGbk(StringView text, bool* complete) {
    std::string bytes = U16ToBytes(text);
    return Convert(Direction::Utf16ToGbk, bytes.data(), bytes.size(), complete);
}

// ---- Case and blanks ------------------------------------------------------------------

namespace {

locale_t Utf8Locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return loc;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

char16_t ToLowerChar(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (IsSurrogate(c)) return c;
    wint_t r = towlower_l(c, Utf8Locale());
    return r <= 0xFFFF ? char16_t(r) : c;
}

char16_t ToUpperChar(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    if (IsSurrogate(c)) return c;
    wint_t r = towupper_l(c, Utf8Locale());
    return r <= 0xFFFF ? char16_t(r) : c;
}

String ToLower(StringView text) {
    String out(text);
    for (char16_t& c : out) c = ToLowerChar(c);
    return out;
}

String ToUpper(StringView text) {
    String out(text);
    for (char16_t& c : out) c = ToUpperChar(c);
    return out;
}

bool EqualsNoCase(StringView a, StringView b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToLowerChar(a[i]) != ToLowerChar(b[i])) return false;
    return true;
}

bool IsBlank(char16_t c) {
    if (c == u' ' || (c >= 0x09 && c <= 0x0D)) return true;
    if (c < 0x80 || IsSurrogate(c)) return false;
    return iswspace_l(c, Utf8Locale()) != 0 || c == 0x3000 || c == 0x00A0;
}

String TrimLeft(StringView text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return String(text.substr(i));
}

String TrimRight(StringView text) {
    size_t n = text.size();
    while (n > 0 && IsBlank(text[n - 1])) --n;
    return String(text.substr(0, n));
}

String Trim(StringView text) { return TrimLeft(TrimRight(text)); }

size_t BoundedLength(const char16_t* text, size_t max) {
    size_t n = 0;
    if (!text) return 0;
    while (n < max && text[n] != 0) ++n;
    return n;
}

// ---- Formatting -----------------------------------------------------------------------

int64_t FormatArg::AsInt() const {
    switch (m_kind) {
        case Kind::Int: return m_int;
        case Kind::UInt:
        case Kind::Char: return static_cast<int64_t>(m_uint);
        case Kind::Double:
            if (std::isnan(m_double)) return 0;
            if (m_double >= 9.2e18) return INT64_MAX;
            if (m_double <= -9.2e18) return INT64_MIN;
            return static_cast<int64_t>(m_double);
        default: return 0;
    }
}

uint64_t FormatArg::AsUInt() const {
    if (m_kind == Kind::UInt || m_kind == Kind::Char) return m_uint;
    return static_cast<uint64_t>(AsInt());
}

double FormatArg::AsDouble() const {
    switch (m_kind) {
        case Kind::Double: return m_double;
        case Kind::Int: return static_cast<double>(m_int);
        case Kind::UInt:
        case Kind::Char: return static_cast<double>(m_uint);
        default: return 0;
    }
}

namespace {

struct Spec {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    int width = 0;
    int precision = -1;
    char conv = 0;
};

// Formats into UTF-16 units; the narrow variant converts the result to UTF-8 afterwards.
void Pad(String& out, const String& body, const Spec& spec, bool numeric) {
    const int len = static_cast<int>(body.size());
    if (len >= spec.width) {
        out += body;
        return;
    }
    const int fill = spec.width - len;
    if (spec.left) {
        out += body;
        out.append(fill, u' ');
    } else if (spec.zero && numeric && spec.precision < 0) {
        size_t signLen = (!body.empty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' ')) ? 1 : 0;
        out += body.substr(0, signLen);
        out.append(fill, u'0');
        out += body.substr(signLen);
    } else {
        out.append(fill, u' ');
        out += body;
    }
}

String Digits(uint64_t v, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    String s;
    do {
        s.insert(s.begin(), char16_t(set[v % base]));
        v /= base;
    } while (v != 0);
    return s;
}

void FormatOne(String& out, const Spec& spec, const FormatArg* arg) {
    if (!arg) return;
    switch (spec.conv) {
        case 'd':
        case 'i': {
            int64_t v = arg->AsInt();
            uint64_t mag = v < 0 ? (~static_cast<uint64_t>(v) + 1) : static_cast<uint64_t>(v);
            String digits = Digits(mag, 10, false);
            if (spec.precision >= 0 && static_cast<int>(digits.size()) < spec.precision)
                digits.insert(0, spec.precision - digits.size(), u'0');
            if (spec.precision == 0 && v == 0) digits.clear();
            String body = (v < 0 ? u"-" : spec.plus ? u"+" : spec.space ? u" " : u"") + digits;
            Pad(out, body, spec, true);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            uint64_t v = arg->AsUInt();
            if (arg->kind() == FormatArg::Kind::Int && arg->AsInt() < 0 && spec.conv != 'u')
                v = static_cast<uint32_t>(arg->AsInt());  // %x of a negative int: its 32-bit form
            String digits = Digits(v, spec.conv == 'u' ? 10 : 16, spec.conv == 'X');
            if (spec.precision >= 0 && static_cast<int>(digits.size()) < spec.precision)
                digits.insert(0, spec.precision - digits.size(), u'0');
            Pad(out, digits, spec, true);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'g': {
            char fmt[16];
            std::snprintf(fmt, sizeof fmt, "%%.%d%c", spec.precision < 0 ? 6 : spec.precision, spec.conv);
            char buf[512];
            double v = arg->AsDouble();
            if (std::isfinite(v) && std::fabs(v) > 1e300) v = v > 0 ? 1e300 : -1e300;
            std::snprintf(buf, sizeof buf, fmt, v);
            // The sign goes in first and the digits after it (no insertion at the front).
            String body;
            if (spec.plus && v >= 0) body.push_back(u'+');
            body += FromAscii(buf);
            Pad(out, body, spec, true);
            break;
        }
        case 'c': {
            String body(1, static_cast<char16_t>(arg->AsUInt() & 0xFFFF));
            Pad(out, body, spec, false);
            break;
        }
        case 's':
        case 'S': {
            String body;
            if (arg->kind() == FormatArg::Kind::Text16)
                body = String(arg->text16());
            else if (arg->kind() == FormatArg::Kind::Text8)
                body = Utf8ToUtf16(arg->text8());
            else if (arg->kind() == FormatArg::Kind::Char)
                body = String(1, static_cast<char16_t>(arg->AsUInt()));
            else
                body = Digits(arg->AsUInt(), 10, false);
            if (spec.precision >= 0 && static_cast<int>(body.size()) > spec.precision) body.resize(spec.precision);
            Pad(out, body, spec, false);
            break;
        }
        default: break;
    }
}

template <class CharT>
String FormatImpl(std::basic_string_view<CharT> format, std::initializer_list<FormatArg> args) {
    String out;
    const FormatArg* next = args.begin();
    auto take = [&]() -> const FormatArg* { return next != args.end() ? next++ : nullptr; };
    size_t i = 0;
    const size_t n = format.size();
    while (i < n) {
        char16_t c = static_cast<char16_t>(format[i]);
        if (c != u'%') {
            if constexpr (sizeof(CharT) == 1) {
                // narrow format: copy a run of bytes, converting it from UTF-8
                size_t j = i;
                while (j < n && format[j] != '%') ++j;
                out += Utf8ToUtf16(std::string_view(format.data() + i, j - i));
                i = j;
            } else {
                out.push_back(c);
                ++i;
            }
            continue;
        }
        ++i;
        if (i < n && format[i] == '%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        Spec spec;
        for (; i < n; ++i) {
            char16_t f = static_cast<char16_t>(format[i]);
            if (f == u'-') spec.left = true;
            else if (f == u'0') spec.zero = true;
            else if (f == u'+') spec.plus = true;
            else if (f == u' ') spec.space = true;
            else if (f == u'#') {}
            else break;
        }
        if (i < n && format[i] == '*') {
            const FormatArg* w = take();
            spec.width = w ? static_cast<int>(w->AsInt()) : 0;
            ++i;
        }
        while (i < n && format[i] >= '0' && format[i] <= '9') {
            if (spec.width < 10000) spec.width = spec.width * 10 + (format[i] - '0');
            ++i;
        }
        if (i < n && format[i] == '.') {
            ++i;
            spec.precision = 0;
            while (i < n && format[i] >= '0' && format[i] <= '9') {
                if (spec.precision < 10000) spec.precision = spec.precision * 10 + (format[i] - '0');
                ++i;
            }
        }
        while (i < n && (format[i] == 'l' || format[i] == 'h' || format[i] == 'I' || format[i] == 'z' ||
                         format[i] == '6' || format[i] == '4' || format[i] == 'L'))
            ++i;
        if (i >= n) break;
        spec.conv = static_cast<char>(format[i]);
        ++i;
        FormatOne(out, spec, take());
    }
    return out;
}

}  // namespace

String FormatList(StringView format, std::initializer_list<FormatArg> args) {
    return FormatImpl<char16_t>(format, args);
}

std::string FormatList8(std::string_view format, std::initializer_list<FormatArg> args) {
    return Utf16ToUtf8(FormatImpl<char>(format, args));
}

// ---- Numbers ----------------------------------------------------------------------------

size_t ParseDecimal(std::string_view text, double& value) {
    // The form is checked here and converted with correct rounding, as strtod in the "C"
    // locale would. Forms strtod would also take (nan, inf, hex) never get there.
    value = 0;
    size_t i = 0;
    const size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The digits as one integer while it stays exact in a double, and the fraction's length.
    constexpr uint64_t kExact = uint64_t{1} << 53;
    uint64_t mantissa = 0;
    bool exact = true;
    size_t digits = 0, fraction = 0;
    auto take = [&](char c) {
        if (mantissa > (kExact - 9) / 10) exact = false;
        if (exact) mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
        ++digits;
    };
    while (i < n && text[i] >= '0' && text[i] <= '9') take(text[i++]);
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') take(text[i++]), ++fraction;
    }
    if (digits == 0) return 0;
    bool exponent = false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < n && text[j] >= '0' && text[j] <= '9') {
            while (j < n && text[j] >= '0' && text[j] <= '9') ++j;
            i = j;
            exponent = true;
        }
    }
    // An integer below 2^53 divided by an exactly held power of ten is one correctly rounded
    // operation: the same double strtod gives.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (exact && !exponent && fraction < std::size(kPowers)) {
        const double v = static_cast<double>(mantissa) / kPowers[fraction];
        value = negative ? -v : v;
        return i;
    }
    // Otherwise from_chars, which also rounds correctly, without a copy or a locale; it takes
    // no "+" sign. Where it declines (a value out of its range) or stops early, strtod decides.
    const bool plus = text[0] == '+';
    double v = 0;
    const auto [end, error] = std::from_chars(text.data() + (plus ? 1 : 0), text.data() + i, v);
    if (error != std::errc() || end != text.data() + i) {
        static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
        std::string copy(text.substr(0, i));
        v = strtod_l(copy.c_str(), nullptr, cLocale);
    }
    value = std::isfinite(v) ? v : 0;  // out of range: no number worth using
    return i;
}

}  // namespace platform

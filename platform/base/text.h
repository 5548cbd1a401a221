// UTF-16 text: the string type of the system, printf-style formatting, case folding and
// conversion between GBK, UTF-8 and UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <initializer_list>

namespace platform {

using String = std::u16string;
using StringView = std::u16string_view;

// ---- Conversions ----------------------------------------------------------------------

// Bytes below 0x80 widened one to one; any other byte becomes U+FFFD.
String FromAscii(std::string_view text);

// UTF-8 <-> UTF-16. Malformed input stops the conversion; what was converted before it is
// kept. `complete` (optional) tells whether the whole input was converted.
String Utf8ToUtf16(std::string_view text, bool* complete = nullptr);
std::string Utf16ToUtf8(StringView text, bool* complete = nullptr);

// GBK (code page 936, the device's "ANSI" code page) <-> UTF-16, through iconv.
// A character cut off at the end of the input is dropped; at an invalid byte the
// conversion stops and keeps what came before it.
String GbkToUtf16(std::string_view bytes, bool* complete = nullptr);
// The same, but as the device converts a whole text file: every byte that does not start a
// valid character (and a character cut off at the end) becomes U+FFFD and the conversion
// goes on. `complete` tells whether nothing was replaced.
String GbkToUtf16Substituting(std::string_view bytes, bool* complete = nullptr);
std::string Utf16ToGbk(StringView text, bool* complete = nullptr);

// ---- Case and blanks ------------------------------------------------------------------

char16_t ToLowerChar(char16_t c);
char16_t ToUpperChar(char16_t c);
String ToLower(StringView text);
String ToUpper(StringView text);
bool EqualsNoCase(StringView a, StringView b);

// Blank: ASCII space, tab, CR, LF, VT, FF and every other Unicode space (U+3000 included).
bool IsBlank(char16_t c);
String Trim(StringView text);
String TrimLeft(StringView text);
String TrimRight(StringView text);

// Length of a zero-terminated UTF-16 text, at most `max` units.
size_t BoundedLength(const char16_t* text, size_t max);

// ---- Formatting -----------------------------------------------------------------------

// One argument of Format: an integer, a floating value, a UTF-16 text or a narrow text.
class FormatArg {
public:
    enum class Kind { Int, UInt, Double, Text16, Text8, Char };

    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> &&
                                            !std::is_same_v<T, char> && !std::is_same_v<T, bool>,
                                        int> = 0>
    FormatArg(T v) : m_kind(Kind::Int), m_int(v) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                            !std::is_same_v<T, char16_t> && !std::is_same_v<T, bool>,
                                        int> = 0>
    FormatArg(T v) : m_kind(Kind::UInt), m_uint(v) {}
    FormatArg(bool v) : m_kind(Kind::Int), m_int(v ? 1 : 0) {}
    FormatArg(char16_t c) : m_kind(Kind::Char), m_uint(c) {}
    FormatArg(char c) : m_kind(Kind::Char), m_uint(static_cast<unsigned char>(c)) {}
    FormatArg(double v) : m_kind(Kind::Double), m_double(v) {}
    FormatArg(float v) : m_kind(Kind::Double), m_double(v) {}
    FormatArg(const char16_t* s) : m_kind(Kind::Text16), m_text16(s ? StringView(s) : StringView()) {}
    FormatArg(StringView s) : m_kind(Kind::Text16), m_text16(s) {}
    FormatArg(const String& s) : m_kind(Kind::Text16), m_text16(s) {}
    FormatArg(const char* s) : m_kind(Kind::Text8), m_text8(s ? std::string_view(s) : std::string_view()) {}
    FormatArg(std::string_view s) : m_kind(Kind::Text8), m_text8(s) {}
    FormatArg(const std::string& s) : m_kind(Kind::Text8), m_text8(s) {}

    Kind kind() const { return m_kind; }
    int64_t AsInt() const;
    uint64_t AsUInt() const;
    double AsDouble() const;
    StringView text16() const { return m_text16; }
    std::string_view text8() const { return m_text8; }

private:
    Kind m_kind;
    int64_t m_int = 0;
    uint64_t m_uint = 0;
    double m_double = 0;
    StringView m_text16;
    std::string_view m_text8;
};

// printf-style formatting of the forms the system uses: %d %i %u %x %X %c %s %f %%, with
// flags '-' and '0', a width and a precision (%4d, %.2d, %02d, %.1f); length modifiers
// (l, h, ll) are accepted and ignored. %s takes a UTF-16 or a narrow (ASCII/UTF-8) text.
// An argument that does not fit its conversion is converted as well as it can be; a
// missing argument prints nothing. Never undefined behaviour.
String FormatList(StringView format, std::initializer_list<FormatArg> args);
std::string FormatList8(std::string_view format, std::initializer_list<FormatArg> args);

template <class... A>
String Format(StringView format, const A&... args) {
    return FormatList(format, {FormatArg(args)...});
}
template <class... A>
std::string Format8(std::string_view format, const A&... args) {
    return FormatList8(format, {FormatArg(args)...});
}

// Locale-independent parse of a decimal number (sign, digits, '.', digits, optional
// exponent); no "nan", "inf" or hexadecimal forms. Returns the count of characters used
// (0 when there is no number) and stores the value.
size_t ParseDecimal(std::string_view text, double& value);

}  // namespace platform

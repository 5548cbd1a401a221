#include "gps/nmea_parser.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/saturate.h"

namespace {

// The double nearest to 1/60: minutes to degrees.
constexpr double kMinute = 1.0 / 60.0;
// Integers are read no further than this; every member they go to is far smaller.
constexpr int64_t kIntegerCap = 1000000000000LL;

// One sentence kind: its address and its field parser. ParseSentence compares addresses
// exactly, so the order matters only to ParseLine, which looks for the tags in this order.
struct SentenceRule {
    const char* address;
    void (CNmeaParser::*parse)(const char* data);
};
constexpr SentenceRule kRules[] = {
    {"GPGGA", &CNmeaParser::ParseGGA}, {"GPRMC", &CNmeaParser::ParseRMC},
    {"GPGSA", &CNmeaParser::ParseGSA}, {"GPGSV", &CNmeaParser::ParseGSV},
    {"GPRMB", &CNmeaParser::ParseRMB}, {"GPZDA", &CNmeaParser::ParseZDA},
};
// ParseSentence tells the addresses apart by their last three letters.
static_assert([] {
    for (const SentenceRule& rule : kRules)
        if (rule.address[0] != 'G' || rule.address[1] != 'P' || !rule.address[2] || !rule.address[3] ||
            !rule.address[4] || rule.address[5])
            return false;
    return true;
}());

// Characters that end a field: ",", "*" and the terminator, looked up in a table so that the
// scan over a field's characters is one test a character.
struct FieldStops {
    bool stops[256] = {};
    constexpr FieldStops() { stops[0] = stops[static_cast<uint8_t>(',')] = stops[static_cast<uint8_t>('*')] = true; }
};
constexpr FieldStops kFieldStops;
inline bool StopsField(char c) { return kFieldStops.stops[static_cast<uint8_t>(c)]; }

// Where the fields of a sentence's data start and end, found in one pass. Field k begins
// after the k-th comma and ends at the next one; a "*" or the end of the text ends the last
// field.
class Fields {
public:
    explicit Fields(const char* data) : m_data(data) {
        m_start[0] = 0;
        int at = 0;
        for (;;) {
            while (!StopsField(data[at])) ++at;
            if (data[at] != ',') break;
            m_stop[m_count - 1] = at;
            if (m_count == kKept) {
                m_more = true;
                return;
            }
            m_start[m_count++] = ++at;
        }
        m_stop[m_count - 1] = at;
    }
    // Field `index`: where it starts and its length, at most `limit` characters of it. A
    // missing field is empty.
    std::string_view Get(int index, size_t limit) const {
        if (index < 0) return {};
        if (index < m_count) {
            const size_t length = static_cast<size_t>(m_stop[index] - m_start[index]);
            return std::string_view(m_data + m_start[index], std::min(length, limit));
        }
        if (!m_more) return {};
        // Beyond the fields kept: walk on from the last one kept.
        const char* p = m_data + m_start[kKept - 1];
        for (int i = kKept - 1; i < index; ++i) {
            while (*p && *p != ',' && *p != '*') ++p;
            if (*p != ',') return {};
            ++p;
        }
        size_t length = 0;
        while (length < limit && p[length] && p[length] != ',' && p[length] != '*') ++length;
        return std::string_view(p, length);
    }

private:
    static constexpr int kKept = 32;
    const char* m_data;
    // Entries from m_count on are never read: left unset, as the sentence rate asks.
    int m_start[kKept];
    int m_stop[kKept];
    int m_count = 1;
    bool m_more = false;
};

// One field of a sentence's data, at most 24 characters of it (as GetField copies it), read
// in place.
struct Field {
    std::string_view view;
    bool present = false;  // non-empty

    Field(const Fields& fields, int index) : view(fields.Get(index, CNmeaParser::kFieldChars)), present(!view.empty()) {}
    std::string_view View() const { return view; }
    // The first character, or 0 for an empty field.
    char First() const { return present ? view[0] : 0; }
};

std::string_view Slice(std::string_view s, size_t pos, size_t count = std::string_view::npos) {
    return s.substr(std::min(pos, s.size()), count);
}

// A number in decimal form (sign, digits, fraction, exponent) from the start of the text;
// 0 when the text does not start with one. No "nan", "inf" or hexadecimal forms.
double Number(std::string_view s) {
    double value = 0;
    platform::ParseDecimal(s, value);
    return value;
}

// Leading decimal digits with an optional sign; 0 when there are none.
int64_t Integer(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = std::min(value * 10 + (s[i] - '0'), kIntegerCap);
    return negative ? -value : value;
}

// An integer from the text, saturated to the member's type.
template <class I>
I IntegerAs(std::string_view s) {
    using Limits = std::numeric_limits<I>;
    return static_cast<I>(std::clamp<int64_t>(Integer(s), Limits::min(), Limits::max()));
}

// The run of data characters from `from` below `limit`: up to the first "*" or carriage
// return, else up to `limit`. Copies the run to `out`, folds it into the checksum `x` and
// returns where it ends.
int TakeRun(const uint8_t* data, int from, int limit, char* out, uint8_t& x) {
    int at = from;
#if defined(__SSE2__)
    // Sixteen characters at a time. A chunk is stored whole (it lies within `limit`); of the
    // chunk holding the end only the characters before it enter the checksum.
    static constexpr uint8_t kLeading[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i star = _mm_set1_epi8('*'), cr = _mm_set1_epi8('\r');
    __m128i sum = _mm_setzero_si128();
    bool ended = false;
    for (; at + 16 <= limit; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (at - from)), chunk);
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, star), _mm_cmpeq_epi8(chunk, cr)));
        if (hits) {
            const int n = __builtin_ctz(static_cast<unsigned>(hits));
            const __m128i leading = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLeading + 16 - n));
            sum = _mm_xor_si128(sum, _mm_and_si128(chunk, leading));
            at += n;
            ended = true;
            break;
        }
        sum = _mm_xor_si128(sum, chunk);
    }
    sum = _mm_xor_si128(sum, _mm_srli_si128(sum, 8));
    sum = _mm_xor_si128(sum, _mm_srli_si128(sum, 4));
    uint32_t folded = static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
    folded ^= folded >> 16;
    folded ^= folded >> 8;
    x = static_cast<uint8_t>(x ^ folded);
    if (ended) return at;
#endif
    uint8_t sum8 = x;
    for (; at < limit && data[at] != '*' && data[at] != '\r'; ++at) {
        sum8 ^= data[at];
        out[at - from] = static_cast<char>(data[at]);
    }
    x = sum8;
    return at;
}

// Counters run for the life of the device: they wrap instead of overflowing. Readers only
// compare them for a change.
void Bump(int32_t& count) { count = static_cast<int32_t>(static_cast<uint32_t>(count) + 1u); }

// The first character's digit value, as the receiver sent it (not checked).
uint8_t Digit(const Field& f) { return static_cast<uint8_t>(f.First() - '0'); }

char CharOr(const Fields& data, int index, char empty) {
    Field f(data, index);
    return f.present ? f.First() : empty;
}

// Checksum character value: standard for "0"-"9" and "A"-"F"; anything else is taken as
// it comes, so a lower-case letter sets a bit too many.
int HexValue(uint8_t c) {
    const int v = static_cast<int>(c) - 48;
    return v <= 9 ? v : static_cast<int>(c) - 55;
}

// hhmmss with an optional fraction behind; each pair converted on its own.
void ReadTime(const Field& f, uint8_t& hour, uint8_t& minute, uint8_t& second) {
    const std::string_view s = f.View();
    hour = IntegerAs<uint8_t>(Slice(s, 0, 2));
    minute = IntegerAs<uint8_t>(Slice(s, 2, 2));
    second = IntegerAs<uint8_t>(Slice(s, 4, 2));
}

// The text member takes the field's first six characters, zero-filled behind.
void CopySix(const Field& f, char (&text)[32]) {
    std::memset(text, 0, sizeof text);
    std::memcpy(text, f.view.data(), std::min<size_t>(6, f.view.size()));
}

// A text member of 32 characters takes the whole field (at most 24), or becomes empty.
void CopyText(const Field& f, char (&text)[32]) {
    std::memset(text, 0, sizeof text);
    if (f.present) std::memcpy(text, f.view.data(), f.view.size());
}

// "$" and the address somewhere in a UTF-16 line.
bool HasTag(platform::StringView line, std::string_view address) {
    for (size_t at = 0; at + address.size() < line.size(); ++at) {
        if (line[at] != u'$') continue;
        size_t i = 0;
        while (i < address.size() && line[at + 1 + i] == static_cast<char16_t>(address[i])) ++i;
        if (i == address.size()) return true;
    }
    return false;
}

// A coordinate field (ddmm.mmmm, or dddmm.mmmm with three degree digits) and the
// hemisphere field behind it. An empty coordinate leaves the member unchanged, and the
// hemisphere letter negates only a value read from this sentence.
void ReadCoordinate(const Fields& data, int index, size_t degreeDigits, char negative, double& member) {
    Field value(data, index);
    if (!value.present) return;
    const std::string_view s = value.View();
    member = Number(Slice(s, degreeDigits)) * kMinute +
             static_cast<double>(Integer(Slice(s, 0, degreeDigits)));
    if (Field(data, index + 1).First() == negative) member = -member;
}

}  // namespace

CNmeaParser::CNmeaParser() { Reset(); }

void CNmeaParser::Reset() {
    m_nGgaHour = m_nGgaMinute = m_nGgaSecond = 0;
    m_dGgaLatitude = m_dGgaLongitude = 0;
    m_nGgaQuality = 0;
    m_nGgaSatsInUse = 0;
    m_dGgaHdop = 0;
    m_nGgaCount = 0;
    m_dGgaAltitude = 0;

    m_cGsaMode = 'M';
    m_nGsaFixType = 1;
    std::fill(std::begin(m_wGsaPrn), std::end(m_wGsaPrn), 0);
    m_dGsaPdop = m_dGsaHdop = m_dGsaVdop = 0;
    m_nGsaCount = 0;

    m_wGsvSatsInView = 0;
    std::fill(std::begin(m_gsvSatellites), std::end(m_gsvSatellites), GPS_SATELLITE{});
    m_nGsvCount = 0;

    m_cRmbStatus = 'V';
    m_dRmbCrossTrack = 0;
    m_cRmbSteer = '?';
    std::memset(m_szRmbOrigin, 0, sizeof m_szRmbOrigin);
    std::memset(m_szRmbDestination, 0, sizeof m_szRmbDestination);
    m_dRmbDestLatitude = m_dRmbDestLongitude = 0;
    m_dRmbRange = m_dRmbBearing = m_dRmbClosingVelocity = 0;
    m_cRmbArrival = 'V';
    m_nRmbCount = 0;

    m_nRmcHour = m_nRmcMinute = m_nRmcSecond = 0;
    m_cRmcStatus = 'V';
    m_dRmcLatitude = m_dRmcLongitude = 0;
    m_dRmcSpeed = m_dRmcCourse = 0;
    m_nRmcDay = m_nRmcMonth = 1;
    m_wRmcYear = 2000;
    m_dRmcMagVar = 0;
    m_nRmcCount = 0;

    m_nZdaHour = m_nZdaMinute = m_nZdaSecond = 0;
    m_nZdaDay = m_nZdaMonth = 1;
    m_wZdaYear = 2000;
    m_nZdaZoneHours = 0;
    m_nZdaZoneMinutes = 0;
    m_nZdaCount = 0;

    std::memset(m_szRmcDate, 0, sizeof m_szRmcDate);
    std::memset(m_szRmcTime, 0, sizeof m_szRmcTime);
}

void CNmeaParser::InputChar(uint8_t c) {
    switch (m_nState) {
    case 0:  // idle: only "$" starts a sentence
        if (c == '$') {
            m_nXor = 0;
            m_nLength = 0;
            m_nState = 1;
        }
        break;
    case 1:  // address, up to its delimiter
        m_nXor ^= c;
        if (c == ',' || c == '*') {
            m_szAddress[m_nLength] = 0;
            m_nLength = 0;
            m_nState = 2;
        } else {
            m_szAddress[m_nLength++] = static_cast<char>(c);
            if (m_nLength >= kAddressSize) m_nState = 0;  // too long: abandoned
        }
        break;
    case 2:  // data, up to "*" or a carriage return
        if (c == '*') {
            m_szData[m_nLength] = 0;
            m_nState = 3;
        } else if (c == '\r') {
            // No checksum came: taken as it is.
            m_szData[m_nLength] = 0;
            m_nState = 0;
            ParseSentence(m_szAddress, m_szData);
        } else {
            m_nXor ^= c;
            m_szData[m_nLength++] = static_cast<char>(c);
            if (m_nLength >= kDataSize) m_nState = 0;  // too long: abandoned
        }
        break;
    case 3:
        m_nChecksum = static_cast<uint8_t>(static_cast<unsigned>(HexValue(c)) << 4);
        m_nState = 4;
        break;
    case 4:
        m_nChecksum = static_cast<uint8_t>(static_cast<unsigned>(HexValue(c)) | m_nChecksum);
        m_nState = 0;
        if (m_nChecksum == m_nXor) ParseSentence(m_szAddress, m_szData);
        break;
    default:
        m_nState = 0;
        break;
    }
}

int CNmeaParser::InputData(const uint8_t* data, int len) {
    if (!data) return 1;
    int i = 0;
    while (i < len) {
        // The address and the data are taken a run at a time, as InputChar would take them
        // byte by byte; the checksum characters go through InputChar.
        if (m_nState == 0) {
            const void* dollar = std::memchr(data + i, '$', static_cast<size_t>(len - i));
            if (!dollar) break;
            i = static_cast<int>(static_cast<const uint8_t*>(dollar) - data) + 1;
            m_nXor = 0;
            m_nLength = 0;
            m_nState = 1;
        } else if (m_nState == 1) {
            uint8_t x = m_nXor;
            int length = m_nLength;
            while (i < len) {
                const uint8_t c = data[i++];
                x ^= c;
                if (c == ',' || c == '*') {
                    m_szAddress[length] = 0;
                    length = 0;
                    m_nState = 2;
                    break;
                }
                m_szAddress[length++] = static_cast<char>(c);
                if (length >= kAddressSize) {
                    m_nState = 0;  // too long: abandoned
                    break;
                }
            }
            m_nXor = x;
            m_nLength = static_cast<uint16_t>(length);
        } else if (m_nState == 2) {
            // The run of data characters ends before "*" or a carriage return, at the end of
            // the input, or where the buffer is full.
            const int room = kDataSize - m_nLength;
            const int limit = len - i < room ? len : i + room;
            const int end = TakeRun(data, i, limit, m_szData + m_nLength, m_nXor);
            m_nLength = static_cast<uint16_t>(m_nLength + (end - i));
            i = end;
            if (m_nLength >= kDataSize) m_nState = 0;  // too long: abandoned
            if (m_nState == 2 && i < len) InputChar(data[i++]);
        } else {
            InputChar(data[i++]);
        }
    }
    return 1;
}

int CNmeaParser::ParseSentence(const char* address, const char* data) {
    // Every address the parser knows is "GP" and three letters: others are told apart by
    // their first characters.
    if (address && data && address[0] == 'G' && address[1] == 'P' && address[2] && address[3] && address[4] &&
        !address[5]) {
        for (const SentenceRule& rule : kRules) {
            if (address[2] == rule.address[2] && address[3] == rule.address[3] && address[4] == rule.address[4]) {
                (this->*rule.parse)(data);
                break;
            }
        }
    }
    Bump(m_nSentenceCount);
    return 1;
}

int CNmeaParser::GetField(const char* text, char* buf, int index, int size) {
    if (!text || !buf || size < 1) return 0;
    buf[0] = 0;
    if (index < 0) return 0;
    const char* p = text;
    for (int i = 0; i < index; ++i) {
        while (*p && *p != ',' && *p != '*') ++p;
        if (*p != ',') return 0;  // the text ends before the field begins
        ++p;
    }
    int n = 0;
    while (p[n] && p[n] != ',' && p[n] != '*' && n < size - 1) {
        buf[n] = p[n];
        ++n;
    }
    buf[n] = 0;
    return (*p && *p != ',' && *p != '*') ? 1 : 0;
}

int CNmeaParser::GgaLocalHour(int& hour) const {
    if (m_nGgaSatsInUse == 0) return 0;
    hour = (m_nGgaHour + 8) % 24;
    return 1;
}

// $GPGGA,hhmmss.ss,ddmm.mmmm,N,dddmm.mmmm,E,q,nn,hdop,alt,M,...
void CNmeaParser::ParseGGA(const char* text) {
    const Fields data(text);
    if (Field f(data, 0); f.present) ReadTime(f, m_nGgaHour, m_nGgaMinute, m_nGgaSecond);
    ReadCoordinate(data, 1, 2, 'S', m_dGgaLatitude);
    ReadCoordinate(data, 3, 3, 'W', m_dGgaLongitude);
    if (Field f(data, 5); f.present) m_nGgaQuality = Digit(f);
    if (Field f(data, 6); f.present) m_nGgaSatsInUse = IntegerAs<uint8_t>(Slice(f.View(), 0, 2));
    if (Field f(data, 7); f.present) m_dGgaHdop = Number(f.View());
    if (Field f(data, 8); f.present) m_dGgaAltitude = Number(f.View());
    Bump(m_nGgaCount);
}

// $GPGSA,mode,fix,prn1,...,prn12,pdop,hdop,vdop
void CNmeaParser::ParseGSA(const char* text) {
    const Fields data(text);
    if (Field f(data, 0); f.present) m_cGsaMode = f.First();
    if (Field f(data, 1); f.present) m_nGsaFixType = Digit(f);
    for (int i = 0; i < kGsaPrns; ++i)
        m_wGsaPrn[i] = IntegerAs<uint16_t>(Slice(Field(data, 2 + i).View(), 0, 2));
    m_dGsaPdop = Number(Field(data, 14).View());
    m_dGsaHdop = Number(Field(data, 15).View());
    m_dGsaVdop = Number(Field(data, 16).View());
    Bump(m_nGsaCount);
}

// $GPGSV,messages,number,inview,{prn,elevation,azimuth,snr} x 4
void CNmeaParser::ParseGSV(const char* text) {
    const Fields data(text);
    const Field messages(data, 0);
    if (!messages.present) return;
    const int64_t total = Integer(messages.View());
    if (total < 1 || total > 8) return;
    const Field number(data, 1);
    if (!number.present) return;
    const int64_t n = Integer(number.View());
    if (n < 1 || n > 9) return;

    if (Field f(data, 2); f.present) m_wGsvSatsInView = IntegerAs<uint16_t>(f.View());
    for (int k = 0; k < 4; ++k) {
        GPS_SATELLITE& sat = m_gsvSatellites[4 * (n - 1) + k];
        sat.wPrn = IntegerAs<uint16_t>(Field(data, 3 + 4 * k).View());
        sat.wElevation = IntegerAs<uint16_t>(Field(data, 4 + 4 * k).View());
        sat.wAzimuth = IntegerAs<uint16_t>(Field(data, 5 + 4 * k).View());
        sat.wSnr = IntegerAs<uint16_t>(Field(data, 6 + 4 * k).View());
        sat.bInUse = sat.wPrn != 0 && std::find(m_wGsaPrn, m_wGsaPrn + kGsaPrns, sat.wPrn) !=
                                          m_wGsaPrn + kGsaPrns;
    }
    Bump(m_nGsvCount);
}

// $GPRMB,status,xte,dir,origin,dest,lat,N,lon,E,range,bearing,closing,arrival
void CNmeaParser::ParseRMB(const char* text) {
    const Fields data(text);
    m_cRmbStatus = CharOr(data, 0, 'V');
    m_dRmbCrossTrack = Number(Field(data, 1).View());
    m_cRmbSteer = CharOr(data, 2, '?');
    CopyText(Field(data, 3), m_szRmbOrigin);
    CopyText(Field(data, 4), m_szRmbDestination);
    ReadCoordinate(data, 5, 2, 'S', m_dRmbDestLatitude);
    ReadCoordinate(data, 7, 3, 'W', m_dRmbDestLongitude);
    m_dRmbRange = Number(Field(data, 9).View());
    m_dRmbBearing = Number(Field(data, 10).View());
    m_dRmbClosingVelocity = Number(Field(data, 11).View());
    m_cRmbArrival = CharOr(data, 12, 'V');
    Bump(m_nRmbCount);
}

// $GPRMC,hhmmss.ss,status,ddmm.mmmm,N,dddmm.mmmm,E,knots,course,ddmmyy,magvar,E
void CNmeaParser::ParseRMC(const char* text) {
    const Fields data(text);
    if (Field f(data, 0); f.present) {
        ReadTime(f, m_nRmcHour, m_nRmcMinute, m_nRmcSecond);
        CopySix(f, m_szRmcTime);
    }
    m_cRmcStatus = CharOr(data, 1, 'V');
    ReadCoordinate(data, 2, 2, 'S', m_dRmcLatitude);
    ReadCoordinate(data, 4, 3, 'W', m_dRmcLongitude);
    m_dRmcSpeed = Number(Field(data, 6).View()) * kKnotsToKmh;
    m_dRmcCourse = Number(Field(data, 7).View());
    if (Field f(data, 8); f.present) {
        const std::string_view s = f.View();
        m_nRmcDay = IntegerAs<uint8_t>(Slice(s, 0, 2));
        m_nRmcMonth = IntegerAs<uint8_t>(Slice(s, 2, 2));
        m_wRmcYear = SaturateCast<uint16_t>(2000.0 + static_cast<double>(Integer(Slice(s, 4, 2))));
        CopySix(f, m_szRmcDate);
    }
    const Field variation(data, 9);
    m_dRmcMagVar = Number(variation.View());
    if (variation.present && Field(data, 10).First() == 'W') m_dRmcMagVar = -m_dRmcMagVar;
    Bump(m_nRmcCount);
}

// $GPZDA,hhmmss.ss,dd,mm,yyyy,zone hours,zone minutes
void CNmeaParser::ParseZDA(const char* text) {
    const Fields data(text);
    if (Field f(data, 0); f.present) ReadTime(f, m_nZdaHour, m_nZdaMinute, m_nZdaSecond);
    const Field day(data, 1), month(data, 2), year(data, 3);
    m_nZdaDay = day.present ? IntegerAs<uint8_t>(day.View()) : 1;
    m_nZdaMonth = month.present ? IntegerAs<uint8_t>(month.View()) : 1;
    m_wZdaYear = year.present ? IntegerAs<uint16_t>(year.View()) : 1;
    m_nZdaZoneHours = IntegerAs<int8_t>(Field(data, 4).View());
    m_nZdaZoneMinutes = IntegerAs<uint8_t>(Field(data, 5).View());
    Bump(m_nZdaCount);
}

void CNmeaParser::ParseLine(platform::StringView line) {
    Bump(m_nSentenceCount);
    for (const SentenceRule& rule : kRules) {
        if (!HasTag(line, rule.address)) continue;

        // The fields that a comma follows, in the local data buffer.
        platform::StringView rest = line.size() > 7 ? line.substr(7) : platform::StringView();
        const size_t lastComma = rest.rfind(u',');
        rest = lastComma == platform::StringView::npos ? platform::StringView() : rest.substr(0, lastComma);
        char data[kDataSize];
        const size_t n = std::min(rest.size(), static_cast<size_t>(kDataSize - 1));
        for (size_t i = 0; i < n; ++i) data[i] = rest[i] < 0x80 ? static_cast<char>(rest[i]) : '?';
        data[n] = 0;
        (this->*rule.parse)(data);
        return;
    }
}

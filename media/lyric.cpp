/*
 * Turns an LRC file into a time-sorted table of entries and answers which text is sung at a play
 * time. Load starts the parse thread, whose ParseFile decodes the bytes, hands each line to the
 * tag parser of its class and sorts the result. Entries hold an index into m_arrTexts, so several
 * time tags can share one text, and the information texts live in the same array. GetLine
 * remembers the window of the line it last found and searches again only when the time has left
 * it. One lock covers the parse and each lookup.
 */
#include "media/lyric.h"

#include <algorithm>
#include <climits>

#include "platform/base/fs.h"

using platform::String;
using platform::StringView;

namespace {

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The file's text: UTF-16LE after FF FE, else GBK; up to the first zero code unit.
String DecodeLyricFile(const std::vector<uint8_t>& bytes) {
    String text;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        text.reserve((bytes.size() - 2) / 2);
        // The low byte comes first, so 5B 00 gives "["; an odd byte at the end is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
            if (unit == 0) break;
            text.push_back(unit);
        }
        return text;
    }
    text = platform::GbkToUtf16Substituting(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const size_t zero = text.find(u'\0');
    if (zero != String::npos) text.resize(zero);
    return text;
}

// Time of a tag (the text between "[" and "]") of the form mm:ss, mm:ss.f or mm:ss.ff,
// further fraction digits ignored; false when the tag is not such a time.
bool ReadTagTime(StringView tag, int& ms) {
    if (tag.size() < 5 || tag[2] != u':') return false;
    if (!IsDigit(tag[0]) || !IsDigit(tag[1]) || !IsDigit(tag[3]) || !IsDigit(tag[4])) return false;
    int hundredths = 0;
    if (tag.size() > 5) {
        // A colon is accepted before the fraction as well, as in mm:ss:ff.
        if (tag[5] != u'.' && tag[5] != u':') return false;
        // Two rounds run whatever the tag holds, so a single digit counts as tenths: "01:02.5"
        // gives 50 hundredths and a time of 62 500 ms.
        for (size_t i = 6; i < 8; ++i) {
            hundredths *= 10;
            if (i >= tag.size()) continue;  // a missing digit counts as 0
            if (!IsDigit(tag[i])) return false;
            hundredths += tag[i] - u'0';
        }
    }
    const int minutes = (tag[0] - u'0') * 10 + (tag[1] - u'0');
    const int seconds = (tag[3] - u'0') * 10 + (tag[4] - u'0');
    ms = (minutes * 60 + seconds) * 1000 + hundredths * 10;  // at most 6 039 990
    return true;
}

// Drops each "]" in the text, not just the last: "a]b]" becomes "ab".
String WithoutClosingBrackets(StringView text) {
    String out(text);
    out.erase(std::remove(out.begin(), out.end(), u']'), out.end());
    return out;
}

}  // namespace

int CompareLyricTime(const LYRIC_ENTRY& a, const LYRIC_ENTRY& b) {
    return a.nTime < b.nTime ? -1 : (a.nTime > b.nTime ? 1 : 0);
}

int LyricParseThread(CLyric* lyric) {
    lyric->ParseFile();
    return 0;
}

// The thread body works on this object, so it has to end before the members are destroyed.
CLyric::~CLyric() { m_parseThread.Join(); }

int CLyric::Load(StringView path, int length) {
    m_parseThread.Join();  // a parse started by an earlier Load
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_nFirstTime = -1;
        m_nOffset = 0;
        m_nCurIndex = -1;
        m_nLastTime = length;
        m_strPath = String(path);
        if (!platform::fs::Exists(path)) {
            m_arrTexts.push_back(kNoLyricsText);
            m_bLoaded = 0;
            return 0;
        }
        m_bLoaded = 1;
    }
    if (!m_parseThread.Start([this] { return LyricParseThread(this); })) return 0;
    // Without this wait a GetLine made right after Load could take m_lock ahead of the parse and
    // find no entries. The block above has released m_lock by now, because the thread must take it
    // before it can set the event.
    m_parseHoldsLock.Wait();
    return 1;
}

void CLyric::ParseFile() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_parseHoldsLock.Set();

    const auto bytes = platform::fs::ReadFile(m_strPath, kMaxFileBytes);
    // An unreadable file adds no texts or entries, while m_bLoaded stays 1.
    if (!bytes) return;
    const String text = DecodeLyricFile(*bytes);

    // Lines end at "\n"; a "\r" before it stays in the line. The text after the last line
    // feed is a line too.
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find(u'\n', begin);
        if (end == String::npos) end = text.size();
        const StringView line = StringView(text).substr(begin, end - begin);
        begin = end + 1;
        if (line.find_first_not_of(u' ') == StringView::npos) continue;
        switch (ClassifyLine(line)) {
            case LINE_TITLE:
            case LINE_ARTIST:
            case LINE_ALBUM:
            case LINE_BY: ParseInfoTag(line); break;
            case LINE_OFFSET: ParseOffsetTag(line); break;
            case LINE_TIMED: ParseTimedLine(line); break;
            case LINE_IGNORED: break;
        }
    }

    // A line with several tags adds its entries out of time order, hence the sort. It is stable,
    // so lines with equal times keep their file order and GetLine, which takes the latest one
    // started, shows the last of them.
    std::stable_sort(m_arrEntries.begin(), m_arrEntries.end(),
                     [](const LYRIC_ENTRY& a, const LYRIC_ENTRY& b) { return CompareLyricTime(a, b) < 0; });
    if (!m_arrEntries.empty()) {
        m_nFirstTime = m_arrEntries.front().nTime;
        m_nLastTime = m_arrEntries.back().nTime;
    }
}

// Only the start of the line decides: "[title:x]" is a title too, and a line with a blank before
// "[" is ignored. Offset is tested ahead of the colon because "[offset:500]" also contains one.
// LINE_TIMED is provisional, since a tag such as "[length:03:20]" gets it as well and is then
// rejected by ReadTagTime.
CLyric::LineClass CLyric::ClassifyLine(StringView line) {
    if (line.empty() || line[0] != u'[' || line.find(u']') == StringView::npos) return LINE_IGNORED;
    const char16_t c1 = line.size() > 1 ? AsciiLower(line[1]) : 0;
    const char16_t c2 = line.size() > 2 ? AsciiLower(line[2]) : 0;
    if (c1 == u't' && c2 == u'i') return LINE_TITLE;
    if (c1 == u'a' && c2 == u'r') return LINE_ARTIST;
    if (c1 == u'a' && c2 == u'l') return LINE_ALBUM;
    if (c1 == u'b' && c2 == u'y') return LINE_BY;
    if (line.size() >= 7) {
        const StringView word = u"offset";
        bool offset = true;
        for (size_t i = 0; i < word.size(); ++i) offset = offset && AsciiLower(line[1 + i]) == word[i];
        if (offset) return LINE_OFFSET;
    }
    if (line.find(u':') != StringView::npos) return LINE_TIMED;
    return LINE_IGNORED;
}

void CLyric::ParseInfoTag(StringView line) {
    const size_t colon = line.find(u':');
    if (colon == StringView::npos) return;
    String value = WithoutClosingBrackets(line.substr(colon + 1));
    if (!value.empty() && value.back() == u'\r') value.pop_back();  // the line end of a CRLF file
    // An empty value is stored too and takes its turn in TextBeforeFirstLine.
    m_arrTexts.push_back(std::move(value));
}

void CLyric::ParseOffsetTag(StringView line) {
    const size_t colon = line.find(u':');
    if (colon == StringView::npos) return;
    const String value = WithoutClosingBrackets(line.substr(colon + 1));
    // Blanks, an optional sign, then decimal digits up to the first other character.
    size_t i = 0;
    while (i < value.size() && platform::IsBlank(value[i])) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) negative = value[i++] == u'-';
    int64_t magnitude = 0;
    // The cap is applied at each digit, so a digit string of any length stays within int64_t and
    // the result fits an int with either sign.
    for (; i < value.size() && IsDigit(value[i]); ++i)
        magnitude = std::min<int64_t>(magnitude * 10 + (value[i] - u'0'), INT_MAX);
    // m_nLastTime is still the song length here, as ParseFile replaces it only after the last
    // line. In a song of 200 000 ms an offset of 300 000 or -300 000 becomes 0.
    if (m_nLastTime > 0 && magnitude > m_nLastTime) magnitude = 0;  // beyond the song
    m_nOffset = static_cast<int>(negative ? -magnitude : magnitude);
}

void CLyric::ParseTimedLine(StringView line) {
    // ClassifyLine has made sure there is a "]". "[00:10.00][01:10.00]la" gives the text "la" and
    // two entries that point to it.
    const size_t close = line.rfind(u']');
    String text(line.substr(close + 1));
    for (char16_t& c : text)
        if (c == u'\r' || c == u'\n') c = u' ';
    if (text.empty()) return;
    // The index the text will have once it is pushed; the entries are made first and already refer
    // to it.
    const int textIndex = static_cast<int>(m_arrTexts.size());
    // A line none of whose tags is a time gives no entry and keeps no text.
    if (ParseTimeTags(line.substr(0, close + 1), textIndex) > 0) m_arrTexts.push_back(std::move(text));
}

int CLyric::ParseTimeTags(StringView tags, int textIndex) {
    int added = 0;
    size_t pos = 0;
    for (;;) {
        const size_t open = tags.find(u'[', pos);
        if (open == StringView::npos) break;
        const size_t close = tags.find(u']', open + 1);
        if (close == StringView::npos) break;
        int time = 0;
        if (ReadTagTime(tags.substr(open + 1, close - open - 1), time)) {
            if (m_nFirstTime == -1) m_nFirstTime = time;
            m_arrEntries.push_back({time, textIndex});
            ++added;
        }
        // Goes on behind this tag whether or not it was a time, so one bad tag does not stop those
        // after it.
        pos = close;
    }
    return added;
}

// After the parse m_nLastTime is the last entry's own time, so that entry's window is empty:
// entries at 10 000 and 15 000 both end at 15 000.
int CLyric::EntryEnd(size_t i) const {
    return i + 1 < m_arrEntries.size() ? m_arrEntries[i + 1].nTime : m_nLastTime;
}

// Splits the time before the first sung line evenly among the k texts stored ahead of its text.
// With k = 4 and a first line at 20 000 ms each gets 5000 ms, so t = 12 000 shows text 2.
String CLyric::TextBeforeFirstLine(int t) const {
    const int k = m_arrEntries.front().nText;
    const int first = m_arrEntries.front().nTime;
    if (k <= 0 || first <= 0) return String();
    const int q = first / k;
    if (q == 0) return m_arrTexts[0];
    // A negative t gives text 0. As q is rounded down, t / q can pass k, and the upper bound keeps
    // it inside the array.
    const int shown = std::clamp(t / q, 0, static_cast<int>(m_arrTexts.size()) - 1);
    return m_arrTexts[static_cast<size_t>(shown)];
}

String CLyric::GetLine(int t, int& start, int& end, int& index) {
    std::lock_guard<std::mutex> lock(m_lock);
    start = end = index = -1;
    if (m_arrEntries.empty()) return m_arrTexts.empty() ? String() : m_arrTexts[0];

    // A positive offset shows lines early: with 500, the line at 10 000 appears at 9500. The sum
    // is made in 64 bits so that it cannot wrap.
    t = static_cast<int>(std::clamp<int64_t>(int64_t(t) + m_nOffset, INT_MIN, INT_MAX));
    // The last entry's window is empty, so the test against m_nCurEnd alone would never keep it.
    const bool isLast = m_nCurIndex == static_cast<int>(m_arrEntries.size()) - 1;
    const bool keep = m_nCurIndex != -1 && m_nCurStart <= t && (t < m_nCurEnd || isLast);
    if (!keep) {
        if (t < m_arrEntries.front().nTime) {
            m_nCurIndex = -1;
            return TextBeforeFirstLine(t);
        }
        // The latest line that has started: playback moved on, or went back by a seek.
        const auto after = std::upper_bound(m_arrEntries.begin(), m_arrEntries.end(), t,
                                            [](int time, const LYRIC_ENTRY& e) { return time < e.nTime; });
        // The first entry has started by now, so `after` is past begin and the subtraction cannot
        // wrap. With times 1000, 2000 and 3000, t = 2500 finds entry 1.
        const size_t i = static_cast<size_t>(after - m_arrEntries.begin()) - 1;
        m_nCurIndex = static_cast<int>(i);
        m_nCurStart = m_arrEntries[i].nTime;
        m_nCurEnd = EntryEnd(i);
    }
    start = m_nCurStart;
    end = m_nCurEnd;
    index = m_nCurIndex;
    return m_arrTexts[static_cast<size_t>(m_arrEntries[static_cast<size_t>(m_nCurIndex)].nText)];
}

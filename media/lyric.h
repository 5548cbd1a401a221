// The lyrics of one song from an LRC file: parsed on a thread of its own, then looked up
// by play time for the karaoke line of the lyrics panel.
//
// The file is UTF-16LE led by FF FE, or else GBK text. Lines hold one or more time tags
// [mm:ss.xx] and the sung text, information tags [ti:] [ar:] [al:] [by:], or an offset tag
// [offset:ms] that is added to every play time looked up.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/base/sync.h"
#include "platform/base/text.h"

// One time tag: when its line is sung and which text it shows.
struct LYRIC_ENTRY {
    int32_t nTime;  // ms
    int32_t nText;  // index into the lyric's texts
};

// Sort order of entries: -1, 0 or 1 by time, ascending.
int CompareLyricTime(const LYRIC_ENTRY& a, const LYRIC_ENTRY& b);

class CLyric;
// Body of the parse thread: parses the lyric's file and ends.
int LyricParseThread(CLyric* lyric);

class CLyric {
public:
    // Text of a lyric whose file does not exist.
    static constexpr const char16_t* kNoLyricsText = u"无歌词文件";
    // Files are read up to this size; no lyrics file comes near it.
    static constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;

    CLyric() = default;
    // Waits for the parse thread to end.
    virtual ~CLyric();
    CLyric(const CLyric&) = delete;
    CLyric& operator=(const CLyric&) = delete;

    // Starts parsing the file (a device path) on the parse thread; `length` is the song's
    // length in ms, which bounds the offset tag (0: no bound). 1 when the file exists and
    // the parse started. A missing file leaves the single text "无歌词文件" and gives 0;
    // so does a parse thread that cannot be started (the lyric then counts as loaded and
    // holds no text). A lookup made after Load returns waits for the parse to end.
    int Load(platform::StringView path, int length);
    int IsLoaded() const { return m_bLoaded.load(); }

    // The text sung at play time `t` (ms), with its line's start and end times and its
    // entry index; all three are -1 when the text has no timing (no timed line yet, or no
    // time tags at all). The last line stays shown to the end of the song.
    platform::String GetLine(int t, int& start, int& end, int& index);

private:
    friend int LyricParseThread(CLyric* lyric);

    enum LineClass { LINE_IGNORED, LINE_TITLE, LINE_ARTIST, LINE_ALBUM, LINE_BY, LINE_OFFSET, LINE_TIMED };

    void ParseFile();
    static LineClass ClassifyLine(platform::StringView line);
    void ParseInfoTag(platform::StringView line);
    void ParseOffsetTag(platform::StringView line);
    void ParseTimedLine(platform::StringView line);
    // Adds an entry for every valid time tag; the count added.
    int ParseTimeTags(platform::StringView tags, int textIndex);

    // End of an entry's window: the next entry's time, the last time for the last entry.
    int EntryEnd(size_t i) const;
    // Lookup before the first timed line: the information texts one after another.
    platform::String TextBeforeFirstLine(int t) const;

    std::mutex m_lock;  // held by the parse for its whole run and by every lookup
    platform::String m_strPath;
    int m_nCurIndex = -1;  // entry of the last line looked up; -1: none
    int m_nCurStart = 0;
    int m_nCurEnd = 0;
    int m_nFirstTime = -1;
    int m_nLastTime = -1;  // the song length until parsed; then the latest entry's time
    int m_nOffset = 0;
    std::atomic<uint8_t> m_bLoaded{0};
    std::vector<platform::String> m_arrTexts;
    std::vector<LYRIC_ENTRY> m_arrEntries;

    platform::Event m_parseHoldsLock;  // set by the parse thread once it holds m_lock
    platform::Thread m_parseThread;
};

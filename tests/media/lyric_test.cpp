#include "media/lyric.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "support/temp_device.h"

using platform::String;

namespace {

// What one lookup showed.
struct Shown {
    String text;
    int start = -1, end = -1, index = -1;
    bool operator==(const Shown& o) const {
        return text == o.text && start == o.start && end == o.end && index == o.index;
    }
};

void PrintTo(const Shown& s, std::ostream* os) {
    *os << '"' << platform::Utf16ToUtf8(s.text) << "\" (" << s.start << ", " << s.end << ", " << s.index << ")";
}

Shown Untimed(const String& text) { return {text, -1, -1, -1}; }

Shown At(CLyric& lyric, int t) {
    Shown s;
    s.text = lyric.GetLine(t, s.start, s.end, s.index);
    return s;
}

std::string Utf16File(const String& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

class LyricTest : public ::testing::Test {
protected:
    // Writes the file as \Music\song.lrc and loads it; the lookups that follow see the
    // parsed file.
    std::unique_ptr<CLyric> Load(const std::string& bytes, int length = 0) {
        m_device.WriteFile("Music/song.lrc", bytes);
        auto lyric = std::make_unique<CLyric>();
        EXPECT_EQ(lyric->Load(u"\\Music\\song.lrc", length), 1);
        EXPECT_EQ(lyric->IsLoaded(), 1);
        return lyric;
    }

    TempDevice m_device;
};

TEST_F(LyricTest, SeveralTagsOnOneLineShareItsText) {
    auto lyric = Load("[00:12.34]Hello\n[00:15.00][01:15.00]Chorus\n");
    EXPECT_EQ(At(*lyric, 0), Untimed(u""));  // no information text to show before the first line
    EXPECT_EQ(At(*lyric, 12340), (Shown{u"Hello", 12340, 15000, 0}));
    EXPECT_EQ(At(*lyric, 15000), (Shown{u"Chorus", 15000, 75000, 1}));
    EXPECT_EQ(At(*lyric, 74999), (Shown{u"Chorus", 15000, 75000, 1}));
    EXPECT_EQ(At(*lyric, 75000), (Shown{u"Chorus", 75000, 75000, 2}));
}

TEST_F(LyricTest, InformationTextsRotateBeforeTheFirstLine) {
    auto lyric = Load("[ti:Song]\n[ar:Singer]\n[00:20.00]First\n[00:25.00]Second\n");
    // Two information texts before a line at 20 s: each shows for 10 s.
    EXPECT_EQ(At(*lyric, 5000), Untimed(u"Song"));
    EXPECT_EQ(At(*lyric, 12000), Untimed(u"Singer"));
    EXPECT_EQ(At(*lyric, 20000), (Shown{u"First", 20000, 25000, 0}));
    EXPECT_EQ(At(*lyric, 25000), (Shown{u"Second", 25000, 25000, 1}));
    EXPECT_EQ(At(*lyric, 200000), (Shown{u"Second", 25000, 25000, 1}));
}

TEST_F(LyricTest, InformationTagsInAnyCase) {
    struct Case {
        const char* tag;
        const char16_t* shown;
    };
    const Case cases[] = {
        {"[TI:Value]", u"Value"}, {"[Ti:Value]", u"Value"}, {"[aR:Value]", u"Value"},
        {"[AL:Value]", u"Value"}, {"[By:Value]", u"Value"},
        {"[ti:Va]lue]", u"Value"},  // every "]" is removed
        {"[tx:Value]", u""},        // not an information tag: a timed line without text
        {"[ti]", u""},              // no value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        auto lyric = Load(std::string(c.tag) + "\n[00:10.00]line\n");
        EXPECT_EQ(At(*lyric, 0).text, c.shown);
    }
}

TEST_F(LyricTest, TimeTags) {
    struct Case {
        const char* line;
        int time;  // -1: no entry, and the line keeps no text
    };
    const Case cases[] = {
        {"[01:02.50]x", 62500},
        {"[00:12.345]x", 12340},  // digits past the hundredths are not read
        {"[00:12.3]x", 12300},
        {"[01:23]x", 83000},
        {"[01:23.]x", 83000},
        {"[00:12:34]x", 12340},
        {"[99:59.99]x", 5999990},
        {"[xx:yy.zz]x", -1},
        {"[1:2]x", -1},
        {"[0:12.00]x", -1},
        {"[00:1a.00]x", -1},
        {"[00:12.x5]x", -1},
        {"[00-12.00]x", -1},
        {"[re:Player]x", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto lyric = Load(std::string(c.line) + "\n");
        if (c.time < 0)
            EXPECT_EQ(At(*lyric, 10000000), Untimed(u""));
        else
            EXPECT_EQ(At(*lyric, 10000000), (Shown{u"x", c.time, c.time, 0}));
    }
    // Wide code units where digits belong never make a time.
    auto lyric = Load(Utf16File(u"[\uFFFF\uFFFF:\uFFFF\uFFFF.\uFFFF\uFFFF]x\n"));
    EXPECT_EQ(At(*lyric, 10000000), Untimed(u""));
}

TEST_F(LyricTest, LinesAreSortedAndOddLinesSkipped) {
    auto lyric = Load(
        "[00:30.00]C\n"
        "[00:10.00]A\n"
        "   \n"
        "[00:20.00][00:05.00]B\n"
        "[00:40.00]\n"         // no text: no entry
        "[xx:yy]junk\n"        // no time: no entry, no text
        "  [00:45.00]indented\n"
        "no tag\n"
        "[00:50.00 unclosed\n");
    EXPECT_EQ(At(*lyric, 5000), (Shown{u"B", 5000, 10000, 0}));
    EXPECT_EQ(At(*lyric, 10000), (Shown{u"A", 10000, 20000, 1}));
    EXPECT_EQ(At(*lyric, 20000), (Shown{u"B", 20000, 30000, 2}));
    EXPECT_EQ(At(*lyric, 60000), (Shown{u"C", 30000, 30000, 3}));
}

TEST_F(LyricTest, OffsetTag) {
    struct Case {
        const char* tag;
        int length;
        int offset;
    };
    const Case cases[] = {
        {"[offset:-500]", 200000, -500},
        {"[offset:900000]", 200000, 0},  // beyond the song: ignored
        {"[offset:900000]", 0, 900000},  // no song length: any offset
        {"[offset:500]\r", 200000, 500},
        {"[offset:+300]", 200000, 300},
        {"[OFFSET: 250]", 200000, 250},
        {"[offset:120ms]", 200000, 120},
        {"[offset:abc]", 200000, 0},
        {"[offset:99999999999999999999]", 0, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        auto lyric = Load(std::string(c.tag) + "\n[00:01.00]A\n", c.length);
        // The line starts at 1000 ms of lyric time, that is at 1000 - offset of play time.
        const int play = 1000 - c.offset;
        EXPECT_EQ(At(*lyric, play).text, u"A");
        EXPECT_EQ(At(*lyric, play - 1).text, u"");
    }
}

// The same lyrics as GBK or UTF-16, with LF or CRLF line ends, with or without a final
// line end, read the same; a CRLF line's text ends in a blank.
TEST_F(LyricTest, EncodingsAndLineEnds) {
    const String lf = u"[ti:歌名]\n[00:01.00]第一句\n[00:03.00][00:05.00]第二句";
    String crlf;
    for (char16_t c : lf) crlf += c == u'\n' ? String(u"\r\n") : String(1, c);

    struct Case {
        const char* name;
        std::string bytes;
        const char16_t* end;  // what a line's text ends in
    };
    const Case cases[] = {
        {"gbk lf", platform::Utf16ToGbk(lf), u""},
        {"gbk lf final", platform::Utf16ToGbk(lf + u"\n"), u""},
        {"gbk crlf final", platform::Utf16ToGbk(crlf + u"\r\n"), u" "},
        {"utf16 lf", Utf16File(lf), u""},
        {"utf16 crlf final", Utf16File(crlf + u"\r\n"), u" "},
        // A zero code unit ends the text.
        {"utf16 zero", Utf16File(lf + u"\n" + String(1, u'\0') + u"[00:04.00]hidden\n"), u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lyric = Load(c.bytes);
        EXPECT_EQ(At(*lyric, 0), Untimed(u"歌名"));
        EXPECT_EQ(At(*lyric, 1000), (Shown{String(u"第一句") + c.end, 1000, 3000, 0}));
        // The last line counts even without a final line end.
        EXPECT_EQ(At(*lyric, 4500), (Shown{String(u"第二句") + c.end, 3000, 5000, 1}));
        EXPECT_EQ(At(*lyric, 9000), (Shown{String(u"第二句") + c.end, 5000, 5000, 2}));
    }
}

TEST_F(LyricTest, InvalidGbkBytesAreReplacedAndTheRestIsRead) {
    auto lyric = Load("[00:01.00]a\xFF" "b\x81\n[00:02.00]c\n");
    EXPECT_EQ(At(*lyric, 1000).text, u"a\uFFFDb\uFFFD");
    EXPECT_EQ(At(*lyric, 2000).text, u"c");
}

TEST_F(LyricTest, WithoutTimedLines) {
    auto info = Load("[ti:Song]\r\n[ar:Singer]\r\n");
    EXPECT_EQ(At(*info, 0), Untimed(u"Song"));
    EXPECT_EQ(At(*info, 100000), Untimed(u"Song"));

    CLyric missing;
    EXPECT_EQ(missing.Load(u"\\Music\\none.lrc", 1000), 0);
    EXPECT_EQ(missing.IsLoaded(), 0);
    EXPECT_EQ(At(missing, 500), Untimed(u"无歌词文件"));

    // A folder is there but cannot be read: loaded, with nothing to show.
    m_device.WriteFile("Music/dir.lrc/x", "");
    CLyric folder;
    EXPECT_EQ(folder.Load(u"\\Music\\dir.lrc", 1000), 1);
    EXPECT_EQ(At(folder, 500), Untimed(u""));

    // The file's name is matched without regard to case.
    m_device.WriteFile("Music/Other.LRC", "[00:01.00]found\n");
    CLyric other;
    EXPECT_EQ(other.Load(u"\\Music\\other.lrc", 0), 1);
    EXPECT_EQ(At(other, 1000).text, u"found");
}

// The panel is not drawn while the screen is covered, draws twice within one step of the
// play time, and the track may be sought back: every lookup shows the line sung at that
// time.
TEST_F(LyricTest, LookupShowsTheLineOfThePlayTime) {
    auto lyric = Load("[00:20.00]a\n[00:25.00]b\n[00:30.00]c\n[00:35.00]d\n");
    EXPECT_EQ(At(*lyric, 20000), (Shown{u"a", 20000, 25000, 0}));
    EXPECT_EQ(At(*lyric, 20000), (Shown{u"a", 20000, 25000, 0}));
    EXPECT_EQ(At(*lyric, 40000), (Shown{u"d", 35000, 35000, 3}));
    EXPECT_EQ(At(*lyric, 26000), (Shown{u"b", 25000, 30000, 1}));
    EXPECT_EQ(At(*lyric, 1000).index, -1);

    // Any order of play times, with lines of equal time, against the plain answer.
    auto many = Load("[00:01.00]a\n[00:02.00]b\n[00:02.00]c\n[00:04.50]d\n[00:09.00]e\n");
    const std::vector<std::pair<int, int>> starts = {{1000, 0}, {2000, 2}, {4500, 3}, {9000, 4}};
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        const int t = (i % 3 == 0) ? static_cast<int>(random() % 12000) : i * 6;
        int expected = -1;
        for (const auto& [time, index] : starts)
            if (time <= t) expected = index;
        SCOPED_TRACE(t);
        ASSERT_EQ(At(*many, t).index, expected);
    }
}

TEST_F(LyricTest, ParseRacesLookups) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += platform::Format8("[%02d:%02d.00]line %d\n", i / 60, i % 60, i);
    m_device.WriteFile("Music/long.lrc", text);
    const Shown parsed{u"line 1500", 1500000, 1501000, 1500};

    for (int round = 0; round < 5; ++round) {
        CLyric lyric;
        std::atomic<bool> stop{false};
        std::atomic<int> partial{0};
        std::thread reader([&] {
            while (!stop) {
                const Shown s = At(lyric, 1500000);
                if (!(s == parsed) && !(s == Untimed(u""))) ++partial;
            }
        });
        ASSERT_EQ(lyric.Load(u"\\Music\\long.lrc", 0), 1);
        EXPECT_EQ(At(lyric, 1500000), parsed);  // waits for the parse
        stop = true;
        reader.join();
        EXPECT_EQ(partial, 0);
    }
    // Destroyed while its parse runs: the destructor waits for it.
    for (int round = 0; round < 5; ++round) {
        CLyric lyric;
        EXPECT_EQ(lyric.Load(u"\\Music\\long.lrc", 0), 1);
    }
}

}  // namespace

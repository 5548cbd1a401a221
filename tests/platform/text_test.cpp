#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using platform::Format;
using platform::String;

TEST(TextFormat, FormsTheSystemUses) {
    EXPECT_EQ(Format(u"%d", -42), u"-42");
    EXPECT_EQ(Format(u"%4d|", 7), u"   7|");
    EXPECT_EQ(Format(u"%-4d|", 7), u"7   |");
    EXPECT_EQ(Format(u"%02d:%.2d", 5, 7), u"05:07");
    EXPECT_EQ(Format(u"%x %X", 255u, 0xABCu), u"ff ABC");
    EXPECT_EQ(Format(u"%x", -1), u"ffffffff");
    EXPECT_EQ(Format(u"%.1f %f", 2.25, 1.5), u"2.2 1.500000");
    EXPECT_EQ(Format(u"%+.1f %+.1f %+6.1f|", 2.25, -1.5, 3.0), u"+2.2 -1.5   +3.0|");
    EXPECT_EQ(Format(u"%s/%s", u"前方", "ab"), u"前方/ab");
    EXPECT_EQ(Format(u"%d|%d|%d|%d", 1, 2, 3, 4), u"1|2|3|4");
    EXPECT_EQ(Format(u"100%%"), u"100%");
    EXPECT_EQ(Format(u"{%d,%d}", int16_t(-1), uint16_t(65535)), u"{-1,65535}");
    EXPECT_EQ(platform::Format8("%d km", 12), "12 km");
}

TEST(TextFormat, MismatchedOrMissingArgumentsAreHarmless) {
    EXPECT_EQ(Format(u"%d %d", 1), u"1 ");
    EXPECT_EQ(Format(u"%s", 12), u"12");
    EXPECT_EQ(Format(u"%d", u"text"), u"0");
    EXPECT_EQ(Format(u"%"), u"");
    EXPECT_EQ(Format(u"%d", 1e300), u"9223372036854775807");
}

TEST(TextConvert, GbkRoundTripAndCutCharacter) {
    const std::string songti = "\xCB\xCE\xCC\xE5";  // 宋体
    EXPECT_EQ(platform::GbkToUtf16(songti), u"宋体");
    EXPECT_EQ(platform::Utf16ToGbk(u"宋体"), songti);

    // A character cut off at the end is dropped; what came before it stays.
    bool complete = true;
    EXPECT_EQ(platform::GbkToUtf16("ab" + songti.substr(0, 3), &complete), u"ab宋");
    EXPECT_FALSE(complete);
    // An invalid byte in the middle stops the conversion there.
    EXPECT_EQ(platform::GbkToUtf16(std::string("ok\xFF\xFFzz")), u"ok");

    // Substituting: each bad byte becomes U+FFFD, a bad trail byte is read again on its own.
    EXPECT_EQ(platform::GbkToUtf16Substituting(std::string("ok\xFF\xFFz\x81\nz") + songti.substr(0, 3), &complete),
              u"ok\uFFFD\uFFFDz\uFFFD\nz宋\uFFFD");
    EXPECT_FALSE(complete);
    EXPECT_EQ(platform::GbkToUtf16Substituting(songti, &complete), u"宋体");
    EXPECT_TRUE(complete);
}

TEST(TextConvert, Utf8) {
    EXPECT_EQ(platform::Utf8ToUtf16("GPS安全"), u"GPS安全");
    EXPECT_EQ(platform::Utf16ToUtf8(u"限速60公里"), "限速60公里");
    EXPECT_EQ(platform::FromAscii("a\xC3"), String(u"a\uFFFD"));
}

namespace {

// Conversions of every kind and outcome: whole, stopped at a bad byte, cut off, substituted.
struct Conversion {
    std::function<String()> run;
    String expected;
};

std::vector<Conversion> MixedConversions() {
    const std::string songti = "\xCB\xCE\xCC\xE5";  // 宋体
    auto fromGbk = [](std::string bytes) { return [bytes] { return platform::GbkToUtf16(bytes); }; };
    return {
        {fromGbk(songti), u"宋体"},
        {fromGbk("ok\xFF\xFFzz"), u"ok"},
        {fromGbk("ab" + songti.substr(0, 3)), u"ab宋"},
        {[=] { return platform::GbkToUtf16Substituting("x\x81\n" + songti.substr(0, 3)); }, u"x\uFFFD\n宋\uFFFD"},
        {[] { return platform::GbkToUtf16(platform::Utf16ToGbk(u"前方测速")); }, u"前方测速"},
        {[] { return platform::Utf8ToUtf16("GPS安全\xE5"); }, u"GPS安全"},
        {[] { return platform::Utf8ToUtf16(platform::Utf16ToUtf8(u"限速60公里")); }, u"限速60公里"},
    };
}

// Converts at the thread's end, after the thread's converters are closed.
struct ConvertsAtThreadEnd {
    String* out = nullptr;
    ~ConvertsAtThreadEnd() {
        if (out) *out = platform::GbkToUtf16(platform::Utf16ToGbk(u"结束"));
    }
};

}  // namespace

// Each thread keeps converters of its own: threads converting at once, in different orders,
// each get every result right, a stopped conversion never spoils the next, and a conversion
// made while a thread ends still works.
TEST(TextConvert, ThreadsConvertingAtOnceGetTheirOwnResults) {
    const std::vector<Conversion> table = MixedConversions();
    constexpr int kThreads = 6, kRounds = 200;
    std::atomic<int> wrong{0}, done{0};
    std::vector<String> atEnd(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            thread_local ConvertsAtThreadEnd last;  // made before the first conversion: ends after
            last.out = &atEnd[t];
            for (int r = 0; r < kRounds; ++r)
                for (size_t i = 0; i < table.size(); ++i) {
                    const Conversion& c = table[(i * (t + 1) + r) % table.size()];
                    if (c.run() != c.expected) ++wrong;
                    ++done;
                }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(done.load(), kThreads * kRounds * static_cast<int>(table.size()));
    for (const String& s : atEnd) EXPECT_EQ(s, u"结束");
}

TEST(TextCase, FoldsBeyondAscii) {
    EXPECT_EQ(platform::ToLower(u"RES_800x480.LDS"), u"res_800x480.lds");
    EXPECT_EQ(platform::ToLower(u"\uFF21\u00C4"), u"\uFF41\u00E4");  // fullwidth A, A-umlaut
    EXPECT_TRUE(platform::EqualsNoCase(u"ExitMsg.LOG", u"exitmsg.log"));
    EXPECT_EQ(platform::Trim(u"\u3000 value\t\r\n"), u"value");
}

TEST(TextNumbers, OnlyDecimalForms) {
    struct Case {
        const char* text;
        size_t used;
        double value;
    } cases[] = {
        {"12.5", 4, 12.5},    {"-0.25x", 5, -0.25}, {"3030.0000", 9, 3030.0}, {"1e3", 3, 1000},
        {"nan", 0, 0},        {"inf", 0, 0},        {"0x10", 1, 0},           {"", 0, 0},
        {"1e400", 5, 0},      {".5", 2, 0.5},       {"-", 0, 0},              {"7e", 1, 7},
    };
    for (const Case& c : cases) {
        double v = -1;
        EXPECT_EQ(platform::ParseDecimal(c.text, v), c.used) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
}

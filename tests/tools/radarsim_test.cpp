// The radar-module simulator: its scripts, what it sends and how it reads the program's side.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/io/pty.h"
#include "tools/radarsim/radar_script.h"
#include "tools/radarsim/radar_sim.h"

namespace {

using radarsim::Step;

TEST(RadarScript, CommandsBecomeSteps) {
    std::vector<Step> steps;
    std::string error;
    ASSERT_TRUE(radarsim::ParseScript("# a drive past a K gun\n"
                                      "band K 2 3   # three seconds\r\n"
                                      "every 50; band ka 0 ; band laser 0.25\n"
                                      "\n"
                                      "clear;query;silence 1.5;raw aa 13 FF\n",
                                      steps, error))
        << error;
    // "every" makes no step of its own; it sets the period of all steps after it, across lines, so
    // 200 ms holds for the first step and 50 ms for the rest. Times become milliseconds, 0.25
    // giving 250, and a time left out is stored as 0. The level is added to the band's code: k at
    // level 2 gives 0x52.
    struct Want {
        Step::Kind kind;
        uint8_t code;
        uint32_t durationMs, periodMs;
        int line;
    } want[] = {
        {Step::Code, 0x52, 3000, 200, 2}, {Step::Code, 0x58, 0, 50, 3},   {Step::Code, 0x80, 250, 50, 3},
        {Step::Code, 0x55, 0, 50, 5},     {Step::Query, 0x54, 0, 50, 5}, {Step::Silence, 0, 1500, 50, 5},
        {Step::Raw, 0, 0, 50, 5},
    };
    ASSERT_EQ(steps.size(), std::size(want));
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].kind, want[i].kind);
        EXPECT_EQ(steps[i].code, want[i].code);
        EXPECT_EQ(steps[i].durationMs, want[i].durationMs);
        EXPECT_EQ(steps[i].periodMs, want[i].periodMs);
        EXPECT_EQ(steps[i].line, want[i].line);
    }
    EXPECT_EQ(steps.back().bytes, std::string("\xAA\x13\xFF"));
}

TEST(RadarScript, ErrorsNameTheLine) {
    // The whole message is compared, so the wording is part of the contract. A missing level and
    // one out of range share a message. Laser takes no level, so in "band laser 1 2" the 1 is the
    // time and the 2 is one word too many. In "clear; beep" the valid first command doesn't save
    // the script.
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"band x 1", "line 1: unknown band \"x\" (k, ka or laser)"},
        {"\nband k 4", "line 2: band k takes a level from 0 to 3"},
        {"band k", "line 1: band k takes a level from 0 to 3"},
        {"band k 1 -2", "line 1: expected a time in seconds after \"band\""},
        {"band laser 1 2", "line 1: expected a time in seconds after \"band\""},
        {"clear soon", "line 1: expected a time in seconds after \"clear\""},
        {"silence", "line 1: silence takes a time in seconds"},
        {"silence 1e9", "line 1: silence takes a time in seconds"},
        {"query 1", "line 1: query takes nothing"},
        {"raw", "line 1: raw takes at least one byte"},
        {"raw AA 5", "line 1: raw takes bytes of two hex digits, not \"5\""},
        {"raw GG", "line 1: raw takes bytes of two hex digits, not \"GG\""},
        {"every 5", "line 1: every takes a period from 10 to 10000 ms"},
        {"clear; beep", "line 1: unknown command \"beep\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<Step> steps;
        std::string error;
        EXPECT_FALSE(radarsim::ParseScript(c.script, steps, error));
        EXPECT_EQ(error, c.error);
    }
}

// The simulator on a pseudo-terminal's master; the test reads and writes the slave end.
struct SimLine {
    // The members are initialized before this body runs, so the result of opening the terminal is
    // already known here.
    SimLine() { EXPECT_TRUE(opened); }
    // What reached the slave, until nothing more comes for 100 ms.
    std::string ReadSlave() {
        std::string out;
        pollfd p = {pty.Keeper(), POLLIN, 0};
        // The wait starts anew after each read, so the loop ends after 100 ms of quiet and not 100
        // ms after the call.
        while (poll(&p, 1, 100) > 0) {
            char buf[256];
            ssize_t n = read(pty.Keeper(), buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    int Play(std::string_view script) {
        std::vector<Step> steps;
        std::string error;
        EXPECT_TRUE(radarsim::ParseScript(script, steps, error)) << error;
        // Nothing in these tests sets stop, so a run ends by its script alone.
        return sim.Run(steps, stop);
    }
    platform::Pty pty;
    // Members are initialized in the order they are declared: the terminal must be opened here,
    // after pty exists and before sim asks it for the master end.
    bool opened = pty.Open();
    std::vector<std::string> log;
    // The callback keeps this object's address, so a SimLine must stay where it was made.
    radarsim::Simulator sim{pty.Master(), [this](std::string_view line) { log.emplace_back(line); }};
    std::atomic<bool> stop{false};
};

TEST(RadarSim, CodesAreRepeatedForTheirTime) {
    SimLine line;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(line.Play("every 100; band k 2 0.5; raw 01 02; band laser"), 0);
    // Just a lower bound is checked, since a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    std::string want;
    // 500 ms at one code every 100 ms makes five sends. The raw bytes and the laser code have no
    // time and go out once each.
    for (int i = 0; i < 5; ++i) want += "\xAA\x52";
    want += "\x01\x02\xAA\x80";
    EXPECT_EQ(radarsim::HexBytes(line.ReadSlave()), radarsim::HexBytes(want));
    EXPECT_EQ(line.log.front(), "line 1: send AA 52 for 500 ms every 100 ms");
}

TEST(RadarSim, UnansweredQueryFailsTheRun) {
    SimLine line;
    // An unanswered query doesn't stop the script: the band code is still sent, and the failure
    // shows in the result, 1 instead of 0.
    EXPECT_EQ(line.Play("query; band k 1"), 1);
    EXPECT_EQ(radarsim::HexBytes(line.ReadSlave()), "AA 54 AA 51");
    EXPECT_NE(std::find(line.log.begin(), line.log.end(), "line 1: query not answered"), line.log.end());
}

TEST(RadarSim, ReadsWhatTheProgramSends) {
    SimLine line;
    // An answer, a date frame cut in two writes, a frame with a wrong check byte, a time
    // frame and a stray byte.
    const std::string sent[] = {std::string("\xAA\x54\xBB\x31\x02\x02\x0E", 7), std::string("\x06\x0D\x00\xBB", 4),
                                std::string("\xBB\x31\x02\x03\x09\x05\x08\x00\xAE", 9),
                                std::string("\xBB\x31\x02\x03\x09\x05\x08\x00\xAD\x13", 10)};
    // The strings are built with explicit lengths because the frames contain zero bytes, at which
    // a plain C string would end.
    for (const std::string& s : sent) {
        ASSERT_EQ(write(line.pty.Keeper(), s.data(), s.size()), static_cast<ssize_t>(s.size()));
        // Listening between the writes makes the simulator see half a date frame first, so it has
        // to keep those bytes until the next call brings the rest.
        line.sim.Listen(30, line.stop);
    }
    line.sim.Listen(50, line.stop);
    // The values arrive lowest unit first: 0E 06 0D is day 14, month 6, year 13, and 09 05 08 is
    // 08:05:09. The bad frame differs from the good time frame in its last byte alone, AE against
    // AD, and is logged whole.
    std::vector<std::string> want = {"answer AA 54", "date frame 2013-06-14", "bad frame BB 31 02 03 09 05 08 00 AE",
                                     "time frame 08:05:09", "stray 13"};
    EXPECT_EQ(line.log, want);
    EXPECT_EQ(line.sim.Answers(), 1);
}

}  // namespace

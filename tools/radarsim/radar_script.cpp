/*
 * Turns script text into a list of steps that can be run without looking at the text again.
 * ParseScript cuts the text into lines, drops comments, splits the rest at ';' and breaks each
 * piece into words. It handles "every" itself, because that makes no step and only changes the
 * period copied into later ones; other commands go to ParseCommand, which fills one step. The
 * first error ends the parse with the line number put before the message. Steps read before the
 * error stay in the vector, so the return value decides whether it may be used.
 */
#include "tools/radarsim/radar_script.h"

#include <cmath>
#include <cstdlib>

namespace radarsim {

namespace {

// One day is 86,400,000 ms, which keeps the cast in Seconds within uint32_t.
constexpr double kMaxSeconds = 24 * 3600;

// The words are views into `text`, which must outlive them. Runs of blanks give no empty words,
// and '\r' counts as a blank so that files with CRLF line ends parse.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The copy gives strtod a terminated string, and the whole word must be used up: "1.5" gives 1500,
// "1.5s" is refused. NaN fails the range test as well.
bool Seconds(std::string_view word, uint32_t& ms) {
    std::string s(word);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || !end || *end || !(v >= 0 && v <= kMaxSeconds)) return false;
    ms = static_cast<uint32_t>(std::lround(v * 1000));
    return true;
}

// Exactly one digit, so "03" and "+1" are refused.
bool Level(std::string_view word, int& level) {
    if (word.size() != 1 || word[0] < '0' || word[0] > '3') return false;
    level = word[0] - '0';
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One command; false with a message.
bool ParseCommand(const std::vector<std::string_view>& w, uint32_t& period, Step& step, std::string& error) {
    const std::string verb = Lower(w[0]);
    const size_t n = w.size();
    // `at` is the index where the time may stand. With no word there durationMs stays 0, which
    // sends the code once; a second extra word is an error.
    auto optionalSeconds = [&](size_t at) {
        if (n == at) return true;
        if (n == at + 1 && Seconds(w[at], step.durationMs)) return true;
        error = "expected a time in seconds after \"" + verb + "\"";
        return false;
    };
    // Each step keeps its own copy, so a later "every" does not change the steps before it.
    step.periodMs = period;
    if (verb == "band") {
        if (n < 2) {
            error = "band takes k, ka or laser";
            return false;
        }
        const std::string kind = Lower(w[1]);
        int level = 0;
        if (kind == "laser") {
            step.code = 0x80;
            return optionalSeconds(2);
        }
        if (kind != "k" && kind != "ka") {
            error = "unknown band \"" + std::string(w[1]) + "\" (k, ka or laser)";
            return false;
        }
        if (n < 3 || !Level(w[2], level)) {
            error = "band " + kind + " takes a level from 0 to 3";
            return false;
        }
        // "band ka 2" gives 0x58 + 2 = 0x5A. The limit of 3 keeps K codes at 0x50 to 0x53, below
        // the query code 0x54 and the clear code 0x55.
        step.code = static_cast<uint8_t>((kind == "k" ? 0x50 : 0x58) + level);
        return optionalSeconds(3);
    }
    if (verb == "clear") {
        step.code = 0x55;
        return optionalSeconds(1);
    }
    if (verb == "query") {
        step.kind = Step::Query;
        step.code = 0x54;
        if (n == 1) return true;
        error = "query takes nothing";
        return false;
    }
    if (verb == "silence") {
        step.kind = Step::Silence;
        if (n == 2 && Seconds(w[1], step.durationMs)) return true;
        error = "silence takes a time in seconds";
        return false;
    }
    if (verb == "raw") {
        step.kind = Step::Raw;
        for (size_t i = 1; i < n; ++i) {
            // A word that is not two characters long counts as a bad digit, so "A" and "0xAA" get
            // the same message; "1F" gives 1 * 16 + 15 = 31.
            int hi = w[i].size() == 2 ? HexDigit(w[i][0]) : -1, lo = w[i].size() == 2 ? HexDigit(w[i][1]) : -1;
            if (hi < 0 || lo < 0) {
                error = "raw takes bytes of two hex digits, not \"" + std::string(w[i]) + "\"";
                return false;
            }
            step.bytes.push_back(static_cast<char>(hi * 16 + lo));
        }
        if (!step.bytes.empty()) return true;
        error = "raw takes at least one byte";
        return false;
    }
    error = "unknown command \"" + std::string(w[0]) + "\"";
    return false;
}

}  // namespace

bool ParseScript(std::string_view text, std::vector<Step>& steps, std::string& error) {
    steps.clear();
    // Outside the loop, because a period holds over line ends until the next "every".
    uint32_t period = 200;
    int lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        // Comments go before the split, so a ';' inside one does not start a command.
        line = line.substr(0, line.find('#'));
        while (!line.empty()) {
            size_t semi = line.find(';');
            std::vector<std::string_view> w = Words(line.substr(0, semi));
            line.remove_prefix(semi == std::string_view::npos ? line.size() : semi + 1);
            if (w.empty()) continue;
            if (Lower(w[0]) == "every") {
                const std::string s = w.size() == 2 ? std::string(w[1]) : std::string();
                char* end = nullptr;
                // For a missing value `end` stays null and fails the test below, as trailing
                // letters do in "250ms". The minimum of 10 also keeps zero away from the division
                // by the period in Simulator::Run.
                const long v = s.empty() ? 0 : std::strtol(s.c_str(), &end, 10);
                if (w.size() != 2 || !end || *end || v < 10 || v > 10000) {
                    error = "line " + std::to_string(lineNo) + ": every takes a period from 10 to 10000 ms";
                    return false;
                }
                period = static_cast<uint32_t>(v);
                continue;
            }
            Step step;
            step.line = lineNo;
            std::string message;
            if (!ParseCommand(w, period, step, message)) {
                error = "line " + std::to_string(lineNo) + ": " + message;
                return false;
            }
            steps.push_back(std::move(step));
        }
    }
    return true;
}

}  // namespace radarsim

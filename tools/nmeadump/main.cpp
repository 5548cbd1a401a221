// nmeadump [--block N] [FILE]: reads NMEA bytes from FILE (or standard input) in blocks of
// N bytes (default 100), feeds them to the parser and prints one JSON line per RMC sentence
// it completes, valid or not.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/nmeadump/nmea_dump.h"

namespace {

// Reads the options, then passes the input block by block through nmeadump::FeedBlock, which calls
// back to print after each completed RMC. One parser lives for the whole input, so a sentence cut
// by a block boundary carries on in the next block. Messages go to stderr, leaving stdout to the
// JSON lines.
constexpr size_t kMaxBlock = 16u << 20;

int Fail(const std::string& message) {
    std::fprintf(stderr, "nmeadump: %s\n", message.c_str());
    return 1;
}

// Accepts digits only, so signs and spaces are refused, and leaves block unchanged on failure.
bool ParseBlock(const char* text, size_t& block) {
    if (!*text) return false;
    size_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<size_t>(*p - '0');
        // Checked at each digit, so value stays small enough that the next multiplication can't
        // overflow, however long the text.
        if (value > kMaxBlock) return false;
    }
    if (value == 0) return false;
    block = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs("usage: nmeadump [--block N] [FILE]\n"
                   "Reads receiver data (FILE, or standard input when absent or -) in blocks of N bytes\n"
                   "(default 100) and prints what the program's parser makes of each block.\n",
                   stdout);
        return 0;
    }
    size_t block = 100;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        // A lone "-" is too short to count as an option and becomes the path, which later selects
        // standard input.
        const std::string arg = argv[i];
        if (arg == "--block") {
            if (i + 1 >= argc || !ParseBlock(argv[++i], block))
                return Fail("--block needs a size from 1 to " + std::to_string(kMaxBlock));
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Fail("unknown option " + arg + " (usage: nmeadump [--block N] [FILE])");
        } else if (path) {
            return Fail("only one input file is read (usage: nmeadump [--block N] [FILE])");
        } else {
            path = argv[i];
        }
    }

    FILE* in = stdin;
    const std::string name = path ? path : "standard input";
    if (path && std::strcmp(path, "-") != 0) {
        in = std::fopen(path, "rb");
        if (!in) return Fail("cannot open " + name + ": " + std::strerror(errno));
    }

    CNmeaParser parser;
    std::vector<uint8_t> buffer(block);
    const auto print = [](const CNmeaParser& p) {
        const std::string line = nmeadump::FormatRmc(p);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    };
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, block, in);
        if (got > 0) nmeadump::FeedBlock(parser, buffer.data(), got, print);
        // A short read means end of input or an error. With blocks of 100, 250 bytes take three
        // reads; 200 also take three, the last returning 0.
        if (got < block) break;
    }
    const bool readError = std::ferror(in) != 0;
    // Saved before fclose, which may change errno.
    const int readErrno = errno;
    if (in != stdin) std::fclose(in);
    if (readError) return Fail("cannot read " + name + ": " + std::strerror(readErrno));
    // Output is buffered, so a full disk may show up only at this flush; ferror catches earlier
    // failed writes.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Fail("cannot write the output");
    return 0;
}

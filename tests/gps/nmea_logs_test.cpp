// The recorded receiver logs replayed through the parser, compared with the golden text
// beside each (tests/gps/nmea_chk/<log>.chk, nmeadump's output for the log).
// VKR_UPDATE_GOLDEN=1 rewrites the golden files from the current parser.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gps/nmea_parser.h"
#include "tools/nmeadump/nmea_dump.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(VKR_SOURCE_DIR) / "tests/gps/nmea_chk";

std::vector<fs::path> Logs() {
    std::vector<fs::path> logs;
    for (const fs::directory_entry& e : fs::directory_iterator(VKR_NMEA_DIR))
        if (e.path().extension() == ".log") logs.push_back(e.path());
    std::sort(logs.begin(), logs.end());
    return logs;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path GoldenFor(const fs::path& log) { return kGoldenDir / (log.filename().string() + ".chk"); }

// What nmeadump prints for these bytes read in blocks of `block`.
std::string Replay(const std::string& bytes, size_t block) {
    CNmeaParser parser;
    std::string out;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; at < bytes.size(); at += block) {
        nmeadump::FeedBlock(parser, data + at, std::min(block, bytes.size() - at),
                            [&out](const CNmeaParser& p) { out += nmeadump::FormatRmc(p) + "\n"; });
    }
    return out;
}

// Empty when both texts are equal, else the first line where they part.
std::string FirstDifference(const std::string& got, const std::string& want) {
    std::istringstream a(got), b(want);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool hasA = static_cast<bool>(std::getline(a, la));
        const bool hasB = static_cast<bool>(std::getline(b, lb));
        if (!hasA && !hasB) return got == want ? "" : "line ends differ";
        if (hasA != hasB || la != lb)
            return "line " + std::to_string(line) + ":\n  got  " + (hasA ? la : "(end)") + "\n  want " +
                   (hasB ? lb : "(end)");
    }
}

struct Result {
    int status;
    std::string output;
};

// Runs a shell command line, collecting its standard output.
Result RunCommand(const std::string& command) {
    Result run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST(NmeaLogs, EveryLogGivesItsGoldenFixesInAnyBlockSize) {
    const bool update = std::getenv("VKR_UPDATE_GOLDEN") && std::string(std::getenv("VKR_UPDATE_GOLDEN")) == "1";
    const std::vector<fs::path> logs = Logs();
    ASSERT_GE(logs.size(), 10u) << "receiver logs in " << VKR_NMEA_DIR;
    for (const fs::path& log : logs) {
        SCOPED_TRACE(log.filename().string());
        const std::string bytes = ReadAll(log);
        const std::string whole = Replay(bytes, bytes.size());
        EXPECT_NE(whole.find("\"valid\":"), std::string::npos) << "no RMC at all";
        for (size_t block : {1, 7, 100, 4096})
            EXPECT_EQ(FirstDifference(Replay(bytes, block), whole), "") << "block " << block;
        if (update) {
            fs::create_directories(kGoldenDir);
            std::ofstream(GoldenFor(log), std::ios::binary) << whole;
        }
        EXPECT_EQ(FirstDifference(whole, ReadAll(GoldenFor(log))), "")
            << GoldenFor(log) << " (VKR_UPDATE_GOLDEN=1 rewrites it)";
    }
}

TEST(NmeaLogs, NmeadumpPrintsTheGoldenFixes) {
    const std::string tool = Quoted(VKR_NMEADUMP);
    const fs::path log = fs::path(VKR_NMEA_DIR) / "quectel.log";
    const std::string golden = ReadAll(GoldenFor(log));
    ASSERT_FALSE(golden.empty());

    Result run = RunCommand(tool + " --block 7 " + Quoted(log.string()));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(FirstDifference(run.output, golden), "");
    run = RunCommand(tool + " < " + Quoted(log.string()));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(FirstDifference(run.output, golden), "");

    // Errors: one line on standard error, exit code 1, nothing on standard output.
    const std::string errors[] = {"/nonexistent/x.log", "--block 0 x.log", "--block", "--bogus", "a.log b.log",
                                  Quoted(VKR_NMEA_DIR)};
    for (const std::string& args : errors) {
        run = RunCommand(tool + " " + args + " 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 1) << args;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << args << ": " << run.output;
        EXPECT_EQ(run.output.rfind("nmeadump: ", 0), 0u) << args << ": " << run.output;
    }
}

// Lines of the golden files worked out by hand from the logs' sentences, so that the golden
// files are not only the parser's own word. Speeds are knots x 1.86; positions ddmm.mmmm.
TEST(NmeaLogs, GoldenLinesMatchFixesWorkedOutByHand) {
    struct Case {
        const char* log;
        size_t line;  // 0-based line of the golden text
        const char* want;
    };
    const Case cases[] = {
        // The first fix: RMC 022021.00 3644.759368 S 17444.072860 E, 0.0 kn, 301.9 degrees,
        // 071020; before it GGA with quality 1, 07 satellites, 56.1 m (its GSA follows the RMC).
        {"quectel.log", 0,
         R"({"date":"071020","time":"022021","valid":true,"lat":-36.745989,"lon":174.734548,)"
         R"("speed_kmh":0.000,"course":301.900,"sats_used":7,"fix_type":1,"altitude":56.100})"},
        // Its second fix: now the GSA's mode 2 is the last fix type.
        {"quectel.log", 1,
         R"({"date":"071020","time":"022022","valid":true,"lat":-36.745990,"lon":174.734548,)"
         R"("speed_kmh":0.000,"course":301.900,"sats_used":7,"fix_type":2,"altitude":56.100})"},
        // The cold-boot log: the RMC at 000344 is cut short (its checksum fails), so the first
        // fix is 000345.03 4808.9993 N 01135.0798 E, 0.1 kn, 070419, after GGA 04 satellites
        // 460.0 m and GSA mode 3.
        {"gp-320fw-2019-04-07-coldboot.log", 0,
         R"({"date":"070419","time":"000345","valid":true,"lat":48.149988,"lon":11.584663,)"
         R"("speed_kmh":0.186,"course":0.000,"sats_used":4,"fix_type":3,"altitude":460.000})"},
        // After the restart: RMC 235948.00 V with zero position, empty speed and course and
        // the garbage date 161206; satellites, fix type and altitude stay as last parsed
        // (GGA 000345 with 459.9 m, GSA mode 3), as the GGA after it is broken.
        {"gp-320fw-2019-04-07-coldboot.log", 2,
         R"({"date":"161206","time":"235948","valid":false,"lat":0.000000,"lon":0.000000,)"
         R"("speed_kmh":0.000,"course":0.000,"sats_used":4,"fix_type":3,"altitude":459.900})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.log) + " line " + std::to_string(c.line));
        const fs::path log = fs::path(VKR_NMEA_DIR) / c.log;
        std::istringstream golden(ReadAll(GoldenFor(log))), replayed(Replay(ReadAll(log), 100));
        std::string fromGolden, fromParser;
        for (size_t i = 0; i <= c.line; ++i) {
            ASSERT_TRUE(std::getline(golden, fromGolden));
            ASSERT_TRUE(std::getline(replayed, fromParser));
        }
        EXPECT_EQ(fromGolden, c.want);
        EXPECT_EQ(fromParser, c.want);
    }
}

// mknmea: NMEA receiver data for tests and demos.
//   mknmea route ROUTE.csv OUT [--rate HZ] [--start 2026-12-15T08:00:00Z]
//   mknmea feed FILE --port PATH
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/fs.h"
#include "tools/mknmea/feed.h"
#include "tools/mknmea/route_drive.h"

namespace {

// Global because a signal handler gets nothing but the signal number; Feed takes it by const
// reference and so sees the change while it runs.
std::atomic<bool> g_stop{false};

// Keep this to the atomic store: stdio and allocation are not allowed inside a signal handler.
void OnSignal(int) { g_stop = true; }

// Returns 2 so that "return Usage();" ends a wrong command line with that status, while unreadable
// files and bad routes give 1. For --help main ignores the result and returns 0.
int Usage(FILE* to = stderr) {
    std::fprintf(to,
                 "usage: mknmea route ROUTE.csv OUT [--rate HZ] [--start 2026-12-15T08:00:00Z]\n"
                 "       mknmea feed FILE --port PATH\n");
    return 2;
}

bool ReadAll(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

int Route(int argc, char** argv) {
    if (argc < 4) return Usage();
    mknmea::DriveOptions options;
    // Set before the options are read, so that --start replaces it. A fixed default, not the
    // clock, makes the same route and options give the same output.
    if (!mknmea::ParseUtc("2026-12-15T08:00:00Z", options.startUtcMs)) return 1;
    for (int i = 4; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--rate" && i + 1 < argc) {
            char* end = nullptr;
            options.rateHz = std::strtod(argv[++i], &end);
            // Refuses trailing text such as "5x". The range test is negated so that NaN, which
            // fails every comparison, is refused too; 0 is out and 20 is in.
            if (!end || *end || !(options.rateHz > 0 && options.rateHz <= 20)) {
                std::fprintf(stderr, "mknmea: --rate takes a number from 0 to 20\n");
                return 2;
            }
        } else if (a == "--start" && i + 1 < argc) {
            if (!mknmea::ParseUtc(argv[++i], options.startUtcMs)) {
                std::fprintf(stderr, "mknmea: --start takes a time like 2026-12-15T08:00:00Z\n");
                return 2;
            }
        } else {
            return Usage();
        }
    }
    std::string csv, error;
    if (!ReadAll(argv[2], csv)) {
        std::fprintf(stderr, "mknmea: cannot read %s\n", argv[2]);
        return 1;
    }
    std::vector<mknmea::RouteWaypoint> route;
    if (!mknmea::ParseRouteCsv(csv, route, error)) {
        std::fprintf(stderr, "mknmea: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    // ParseRouteCsv checked the route at 1 Hz only, and the number of epochs grows with the rate:
    // a drive of 1,000,000 s passes at 1 Hz but makes 20,000,000 epochs at 20 Hz, above
    // kMaxDriveEpochs. Without this check PlanDrive would return nothing and an empty file would
    // be written.
    if (const std::string problem = mknmea::RouteProblem(route, options.rateHz); !problem.empty()) {
        std::fprintf(stderr, "mknmea: %s: %s\n", argv[2], problem.c_str());
        return 1;
    }
    std::string nmea = mknmea::WriteDrive(mknmea::PlanDrive(route, options), options.rateHz);
    if (!platform::fs::WriteFileAtomic(std::string(argv[3]), nmea.data(), nmea.size())) {
        std::fprintf(stderr, "mknmea: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

int FeedCommand(int argc, char** argv) {
    if (argc != 5 || std::string(argv[3]) != "--port") return Usage();
    std::string file;
    if (!ReadAll(argv[2], file)) {
        std::fprintf(stderr, "mknmea: cannot read %s\n", argv[2]);
        return 1;
    }
    // Installed before Feed starts, so that an interrupt sets the flag instead of ending the
    // process on the spot.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    return mknmea::Feed(mknmea::PlanFeed(file), argv[4], g_stop);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        Usage(stdout);
        return 0;
    }
    std::string command = argv[1];
    if (command == "route") return Route(argc, argv);
    if (command == "feed") return FeedCommand(argc, argv);
    return Usage();
}

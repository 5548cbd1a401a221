// mkpointdb: builds, dumps and generates warning-point database files with the program's
// own writer and reader.
//
//   mkpointdb build POINTS.csv OUT [--plain] [--mask HEX] [--version TEXT] [--key HEX]
//   mkpointdb dump FILE [--plain] [--key HEX]
//   mkpointdb random N OUT [--seed S] [--around LAT,LON] [--plain] [--mask HEX]
//                          [--version TEXT] [--key HEX]
//
// `dump` verifies the file and prints it in the form `build` reads, so that building a dump
// gives the same file byte for byte. Errors print one line and exit with status 1.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/gps_info.h"
#include "core/prompt_sink.h"
#include "platform/base/clock.h"
#include "platform/base/fs.h"
#include "platform/base/text.h"
#include "points_csv.h"
#include "warning/point_database.h"
#include "warning/point_db_config.h"
#include "warning/point_db_writer.h"

namespace {

const char kUsage[] =
    "usage: mkpointdb build POINTS.csv OUT [--plain] [--mask HEX] [--version TEXT] [--key HEX]\n"
    "       mkpointdb dump FILE [--plain] [--key HEX]\n"
    "       mkpointdb random N OUT [--seed S] [--around LAT,LON] [--plain] [--mask HEX] [--version TEXT] [--key HEX]\n";

// Returns the exit status, so that "return Fail(...)" both prints the message and ends the
// command.
int Fail(const std::string& message) {
    std::fprintf(stderr, "mkpointdb: %s\n", message.c_str());
    return 1;
}

// The command line after the command word: positional arguments and options.
struct Arguments {
    // The optional members stay empty when the option is not given, which lets each command choose
    // its own fallback.
    std::vector<std::string> positional;
    bool plain = false;
    std::optional<uint32_t> mask;
    std::optional<std::string> version;
    std::optional<DbKeyPart> key;
    uint64_t seed = 1;
    // In hundred-thousandths of a degree, the unit ParseDegrees produces: 39.9 north, 116.4 east.
    int32_t aroundLat = 3990000, aroundLon = 11640000;
};

// `limit` has the same unit as the result, so 9000000 means 90 degrees. The range is checked
// before rounding, and 39.9 gives 3990000. On failure `value` is left as it was.
bool ParseDegrees(std::string_view text, int32_t limit, int32_t& value) {
    double degrees = 0;
    if (platform::ParseDecimal(text, degrees) != text.size() || std::fabs(degrees) * 100000 > limit) return false;
    value = static_cast<int32_t>(std::lround(degrees * 100000));
    return true;
}

// Options are not tied to a command: "dump FILE --seed 5" is accepted and the seed ignored. The
// commands themselves check how many positional arguments they got.
bool ParseArguments(int argc, char** argv, Arguments& args, std::string& error) {
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves `i` past it, so that the loop does not read it again.
        // It may start with a minus sign, which "--around -33.9,151.2" needs. The comma
        // expressions set the message and yield false in one statement.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return error = arg + " needs a value", false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--plain") {
            args.plain = true;
        } else if (arg == "--mask") {
            uint32_t mask = 0;
            if (!value(v)) return false;
            if (!ParseHexWord(v, mask)) return error = "bad --mask '" + v + "'", false;
            args.mask = mask;
        } else if (arg == "--version") {
            if (!value(v)) return false;
            if (!IsValidVersion(v)) return error = "bad --version '" + v + "' (at most 4 printable characters)", false;
            args.version = v;
        } else if (arg == "--key") {
            DbKeyPart key;
            if (!value(v)) return false;
            if (!ParseDbKeyPart(v, key)) return error = "bad --key (26 hexadecimal digits expected)", false;
            args.key = key;
        } else if (arg == "--seed") {
            if (!value(v)) return false;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), args.seed);
            // The second test refuses text after the number, such as "12x", which from_chars alone
            // would accept.
            if (ec != std::errc() || end != v.data() + v.size()) return error = "bad --seed '" + v + "'", false;
        } else if (arg == "--around") {
            if (!value(v)) return false;
            size_t comma = v.find(',');
            // The search for the comma has to come first, since the two halves are cut at its
            // position.
            if (comma == std::string::npos || !ParseDegrees(std::string_view(v).substr(0, comma), 9000000, args.aroundLat) ||
                !ParseDegrees(std::string_view(v).substr(comma + 1), 18000000, args.aroundLon))
                return error = "bad --around '" + v + "' (LAT,LON in degrees)", false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return error = "unknown option " + arg, false;
        } else {
            // A lone "-" ends up here too, as the option test above asks for more than one
            // character.
            args.positional.push_back(arg);
        }
    }
    return true;
}

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

int WriteDatabase(const std::string& out, const PointDbOptions& options, std::vector<DB_RECORD> records) {
    std::vector<uint8_t> file = BuildPointDb(options, std::move(records));
    if (!platform::fs::WriteFileAtomic(out, file.data(), file.size())) return Fail(out + ": cannot write");
    return 0;
}

int Build(const Arguments& args) {
    if (args.positional.size() != 2) return Fail("build needs POINTS.csv and OUT");
    const std::string& in = args.positional[0];
    std::string text, error;
    if (!ReadText(in, text)) return Fail(in + ": cannot read");
    PointsCsv csv;
    if (!ParsePointsCsv(text, in, csv, error)) return Fail(error);

    PointDbOptions options;
    // The command line wins over the CSV, and the CSV over a random value. When neither gives a
    // mask, each build draws a new one, so two builds of the same points can differ.
    options.mask = args.mask ? *args.mask : csv.mask ? *csv.mask : std::random_device()();
    options.version = args.version ? *args.version : csv.version.value_or(options.version);
    // --plain can only switch the plain form on; a CSV that asks for it cannot be overruled from
    // the command line.
    options.plain = args.plain || csv.plain.value_or(false);
    // These two come only from the CSV, as no option sets them.
    options.extra16 = csv.extra16.value_or(0);
    options.extra32 = csv.extra32.value_or(0);
    // The argument of value_or is evaluated in any case, so LoadDbKeyPart runs even when --key is
    // given.
    options.keyPart = args.key.value_or(LoadDbKeyPart());
    return WriteDatabase(args.positional[1], options, std::move(csv.records));
}

int Random(const Arguments& args) {
    if (args.positional.size() != 2) return Fail("random needs N and OUT");
    const std::string& n = args.positional[0];
    size_t count = 0;
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), count);
    // A minus sign is refused as well, because from_chars does not take one for an unsigned type.
    // The upper bound stops a mistyped count before any points are made.
    if (ec != std::errc() || end != n.data() + n.size() || count > 100000000) return Fail("bad point count '" + n + "'");

    PointDbOptions options;
    // Drawn from the seed and not from random_device as in Build, so that the same seed leads to
    // the same mask. The complement starts this generator from a different value than the seed
    // handed to MakeRandomPoints.
    options.mask = args.mask ? *args.mask : static_cast<uint32_t>(std::mt19937_64(~args.seed)());
    options.version = args.version.value_or(options.version);
    options.plain = args.plain;
    options.keyPart = args.key.value_or(LoadDbKeyPart());
    return WriteDatabase(args.positional[1], options, MakeRandomPoints(count, args.seed, args.aroundLat, args.aroundLon));
}

// CPointDatabase wants a prompt sink, but a dump has nothing to announce, so each call is dropped.
class SilentPrompts : public IPromptSink {
public:
    void QueuePrompt(uint16_t, uint32_t) override {}
    void QueueText(platform::StringView, uint32_t) override {}
    void QueueRepeatingPrompt(uint16_t, uint32_t, uint32_t) override {}
    void CancelPrompt(uint16_t) override {}
};

int Dump(const Arguments& args) {
    if (args.positional.size() != 1) return Fail("dump needs FILE");
    const std::string& path = args.positional[0];
    // These are declared before `db` and therefore destroyed after it, so anything it refers to
    // among them outlives it.
    GPS_INFO gpsInfo = {};
    SilentPrompts prompts;
    platform::FakeClock clock;
    platform::String appVersion;
    CPointDatabase db(gpsInfo, prompts, clock, appVersion);
    // The form of the file is not detected: without --plain it is read as scrambled. Form and key
    // are both set before the file is opened.
    db.SetScrambled(args.plain ? 0 : 1);
    db.SetKeyPart(args.key.value_or(LoadDbKeyPart()));
    if (!db.OpenHostFile(path)) return Fail(path + ": " + DescribePointDbCheck(db.GetOpenResult()));

    std::vector<DB_RECORD> records(db.GetRecordCount());
    for (size_t n = 0; n < records.size(); ++n) {
        if (!db.ReadRecord(static_cast<int>(n), records[n])) return Fail(path + ": read error at record " + std::to_string(n));
        // Catches what opening can let through: with the wrong form or key the latitudes come out
        // in disorder. Equal latitudes are allowed, and the record number in the message counts
        // from 0.
        if (n > 0 && records[n].nLatitude < records[n - 1].nLatitude)
            return Fail(path + ": record " + std::to_string(n) +
                        " out of latitude order (a plain file needs --plain; or the key differs)");
    }
    // Formatted only after all records have passed, so a dump that fails on a record leaves stdout
    // empty.
    std::string text = FormatPointsCsv(db.GetHeader(), args.plain, records);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Output is buffered, so a full disk or a closed pipe may show only at the flush; its result
    // therefore decides the exit status.
    return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the dump");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string command = argv[1];
    if (argc == 2 && (command == "--help" || command == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Arguments args;
    std::string error;
    // Runs before the command word is looked at, so with an unknown command a bad option is
    // reported first.
    if (!ParseArguments(argc, argv, args, error)) return Fail(error);
    if (command == "build") return Build(args);
    if (command == "dump") return Dump(args);
    if (command == "random") return Random(args);
    // An unknown command ends with status 1, the same status Fail returns.
    std::fputs(kUsage, stderr);
    return 1;
}

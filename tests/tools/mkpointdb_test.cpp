// Runs the mkpointdb program: build, dump and random, and its error reports.
#include <gtest/gtest.h>

#include "core/app_registry.h"
#include "platform/base/registry.h"
#include "warning/point_db_config.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_device.h"
#include "support/tool_run.h"

namespace {

// Binary mode keeps the CR LF and LF endings of the test data exactly as written, and trunc lets a
// test reuse a file name.
void Spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Each test gets its own temporary device, so files and settings of one test cannot reach another.
// Input and output files lie in its program folder, which is also the folder handed to RunTool.
class MkPointDbTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_device.Program() + "/" + name; }

    // Runs the tool with `args`, plus `env` entries ("NAME=value") on top of ours.
    ToolRun Tool(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return RunTool(VKR_MKPOINTDB, args, m_device.Program(), env);
    }

    TempDevice m_device;
};

// Unsorted, with equal latitudes, extremes of every field, comments, blank and CRLF lines.
const char kPoints[] =
    "# a comment line\r\n"
    "kind,heading,type,lat,lon,lat_offset,lon_offset\r\n"
    "1,45,16,3990012,11640034,-120,35\n"
    "\n"
    "0, 0, 85, 3980000, 11640000, 0, 0\n"
    "1,179,131,3990012,-7312345,32767,-32768\n"
    "1,90,255,-9000000,18000000,-1,1\n"
    "0,1,1,9000000,-18000000,0,0\n";

// Round trip in both forms of the file: CSV to a.dat, a.dat to a listing, the listing to b.dat,
// which must equal a.dat byte for byte.
TEST_F(MkPointDbTest, DumpOfABuildBuildsTheSameFile) {
    Spit(Path("points.csv"), kPoints);
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "scrambled");
        std::vector<std::string> build = {"build", Path("points.csv"), Path("a.dat"), "--version", "0042"};
        std::vector<std::string> dump = {"dump", Path("a.dat")};
        // The plain form has to be named both when building and when dumping.
        if (plain) build.push_back("--plain"), dump.push_back("--plain");
        ASSERT_EQ(Tool(build).status, 0);

        ToolRun dumped = Tool(dump);
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        EXPECT_NE(dumped.out.find("# version 0042\n"), std::string::npos);
        EXPECT_NE(dumped.out.find(plain ? "# form plain\n" : "# form scrambled\n"), std::string::npos);
        EXPECT_NE(dumped.out.find("# count 5\n"), std::string::npos);
        // Sorted by latitude; the two equal latitudes keep their order.
        const std::string rows = dumped.out.substr(dumped.out.find("kind,"));
        // The listing is normalised: the comment, the blank line and the spaces of the input are
        // gone, and the extreme values come back unchanged.
        EXPECT_EQ(rows,
                  "kind,heading,type,lat,lon,lat_offset,lon_offset\n"
                  "1,90,255,-9000000,18000000,-1,1\n"
                  "0,0,85,3980000,11640000,0,0\n"
                  "1,45,16,3990012,11640034,-120,35\n"
                  "1,179,131,3990012,-7312345,32767,-32768\n"
                  "0,1,1,9000000,-18000000,0,0\n");

        // The second build gets neither --version nor --plain. It has to take both from the "#
        // version" and "# form" lines of the listing, or the files would differ.
        Spit(Path("dump.csv"), dumped.out);
        ASSERT_EQ(Tool({"build", Path("dump.csv"), Path("b.dat")}).status, 0);
        EXPECT_EQ(ReadHostFile(Path("b.dat")), ReadHostFile(Path("a.dat")));
    }
}

TEST_F(MkPointDbTest, RandomIsReproducibleAndRoundTrips) {
    // The empty string holds the place of the output path. With "random" put in front it lands at
    // index 2, where the two runs get different names; the rest of the arguments, the seed
    // included, are the same.
    const std::vector<std::string> args = {"500", "", "--seed", "5", "--around", "22.5,114.05"};
    std::vector<std::string> first = {"random"}, second = {"random"};
    for (const std::string& a : args) first.push_back(a), second.push_back(a);
    first[2] = Path("r1.dat");
    second[2] = Path("r2.dat");
    ASSERT_EQ(Tool(first).status, 0);
    ASSERT_EQ(Tool(second).status, 0);
    // A 54-byte header and 16 bytes a record: 54 + 16 * 500 = 8054.
    ASSERT_EQ(ReadHostFile(Path("r1.dat")).size(), 54u + 16u * 500u);
    EXPECT_EQ(ReadHostFile(Path("r1.dat")), ReadHostFile(Path("r2.dat")));

    ToolRun dumped = Tool({"dump", Path("r1.dat")});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    // Skips the "#" lines by starting at the column header, which the getline below then drops, so
    // the loop sees data rows alone.
    std::istringstream lines(dumped.out.substr(dumped.out.find("kind,")));
    std::string line;
    std::getline(lines, line);
    int rows = 0;
    while (std::getline(lines, line)) {
        int kind, heading, type, lat, lon, latOff, lonOff;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%d,%d,%d,%d,%d", &kind, &heading, &type, &lat, &lon, &latOff, &lonOff), 7);
        // Coordinates are whole numbers of 0.00001 degree, so 22.5 is 2250000 and 114.05 is
        // 11405000. The points may lie up to 50000, half a degree, from the centre on either axis.
        EXPECT_LE(std::abs(lat - 2250000), 50000);
        EXPECT_LE(std::abs(lon - 11405000), 50000);
        EXPECT_TRUE(kind == 0 || kind == 1);
        EXPECT_LE(heading, 179);
        // Random points must not use type 0 or the types 116 to 120.
        EXPECT_FALSE(type == 0 || (type >= 116 && type <= 120)) << type;
        ++rows;
    }
    // Also catches a listing without rows, for which the loop would check nothing.
    EXPECT_EQ(rows, 500);

    Spit(Path("r.csv"), dumped.out);
    // Equal bytes here mean that random writes its records in the order build would give them.
    ASSERT_EQ(Tool({"build", Path("r.csv"), Path("r3.dat")}).status, 0);
    EXPECT_EQ(ReadHostFile(Path("r3.dat")), ReadHostFile(Path("r1.dat")));
}

// Build must find the key in the program's own settings. The proof is in the two dumps: the right
// key given by hand shows the known row, and a dump without that key does not.
TEST_F(MkPointDbTest, KeySettingIsSharedWithTheProgram) {
    Spit(Path("points.csv"), kPoints);
    const std::string key = "00112233445566778899aabbcc";
    {
        // The inner scope ends this object's life before the tool is started to read the setting.
        platform::RegistryKey settings;  // the setting in the program folder the tool runs with
        ASSERT_TRUE(settings.Create(platform::RegistryHive::CurrentUser, kAppRegistryKey));
        ASSERT_TRUE(settings.SetString(kDbKeySetting, platform::FromAscii(key)));
    }
    // VKR_HOME leads the tool to the folder with the setting. No --key is passed, so the setting
    // is the one source of this key.
    ASSERT_EQ(Tool({"build", Path("points.csv"), Path("k.dat")}, {"VKR_HOME=" + m_device.Program()}).status, 0);
    ToolRun withKey = Tool({"dump", Path("k.dat"), "--key", key});
    ASSERT_EQ(withKey.status, 0) << withKey.err;
    EXPECT_NE(withKey.out.find("1,45,16,3990012,11640034,-120,35\n"), std::string::npos);
    // Run without VKR_HOME and without --key. The exit status is left open; what matters is that
    // the known row does not appear.
    ToolRun builtIn = Tool({"dump", Path("k.dat")});
    EXPECT_EQ(builtIn.out.find("1,45,16,3990012,11640034,-120,35\n"), std::string::npos);
}

TEST_F(MkPointDbTest, BadInputGivesOneLineAndStatusOne) {
    const std::string header = "kind,heading,type,lat,lon,lat_offset,lon_offset\n";
    struct Case {
        std::string csv;
        std::string message;
    };
    const Case cases[] = {
        {"", "pts.csv: no header line"},
        {"lat,lon\n", "pts.csv:1: expected the header line"},
        {header + "1,45,16,3990012,11640034,-120\n", "pts.csv:2: expected 7 fields, found 6"},
        {header + "1,45,16,3990012,11640034,-120,35\n1,45,x,1,1,1,1\n", "pts.csv:3: type 'x' is not an integer"},
        {header + "1,180,16,1,1,1,1\n", "pts.csv:2: heading 180 outside 0..179"},
        {header + "2,0,16,1,1,1,1\n", "pts.csv:2: kind 2 outside 0..1"},
        {header + "1,0,16,1,1,40000,1\n", "pts.csv:2: lat_offset 40000 outside -32768..32767"},
        {"# mask 12345678x\n" + header, "pts.csv:1: bad mask '12345678x'"},
        {"# version 00042\n" + header, "pts.csv:1: bad version '00042'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Spit(Path("pts.csv"), c.csv);
        ToolRun run = Tool({"build", Path("pts.csv"), Path("out.dat")});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // One newline means one report: the tool stops at the first error and adds no usage text.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // A refused input must leave no output file. The cases share one folder, so a file left by
        // one would also fail those after it.
        EXPECT_FALSE(std::filesystem::exists(Path("out.dat")));
    }
}

TEST_F(MkPointDbTest, DumpNamesTheFailedCheck) {
    Spit(Path("points.csv"), kPoints);
    ASSERT_EQ(Tool({"build", Path("points.csv"), Path("good.dat")}).status, 0);
    const std::string good = ReadHostFile(Path("good.dat"));
    struct Case {
        std::string bytes;
        std::string message;
    };
    std::string flipped = good, resigned = good;
    // Offset 60 is past the 54-byte header, in the first record, where the CRC notices the change.
    // Offset 3 is in the header, where the signature check does. XOR with 1 changes the byte
    // whatever its value was.
    flipped[60] ^= 1;
    resigned[3] ^= 1;
    const Case cases[] = {
        {good.substr(0, 30), "file shorter than the 54-byte header"},
        {flipped, "CRC mismatch"},
        {resigned, "signature mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Spit(Path("bad.dat"), c.bytes);
        ToolRun run = Tool({"dump", Path("bad.dat")});
        EXPECT_EQ(run.status, 1);
        // The whole text is compared, so the report has to name the program, the file and the
        // check, with nothing else around them. Standard output must stay empty, without a partial
        // listing.
        EXPECT_EQ(run.err, "mkpointdb: " + Path("bad.dat") + ": " + c.message + "\n");
        EXPECT_TRUE(run.out.empty());
    }
    ToolRun missing = Tool({"dump", Path("missing.dat")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
}

}  // namespace

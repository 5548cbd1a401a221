// scripts/run-demo with a stand-in for the program: the demo folder is made, the receiver
// replays the drive on its dev/COM1, the program runs with VKR_HOME on an X server of its
// own when there is no display (or headless), and the run ends when the program ends or on
// SIGTERM, which the program receives, leaving neither the receiver nor the X server behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_device.h"
#include "support/tool_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The stand-in records its arguments, VKR_HOME, DISPLAY, whether the receiver's port is
// there and the X server's socket; it ends by itself after $STANDIN_SECONDS, or on
// SIGTERM/SIGINT, with status 3 or 0.
const char kStandIn[] =
    "#!/bin/sh\n"
    "out=\"$STANDIN_OUT\"\n"
    "{ echo \"args=$*\"; echo \"home=$VKR_HOME\"; echo \"display=$DISPLAY\"; } > \"$out.tmp\"\n"
    "[ -e \"$VKR_HOME/dev/COM1\" ] && echo port=yes >> \"$out.tmp\"\n"
    "n=\"${DISPLAY#:}\"\n"
    "[ -n \"$n\" ] && [ -S \"/tmp/.X11-unix/X$n\" ] && echo \"xsocket=/tmp/.X11-unix/X$n\" >> \"$out.tmp\"\n"
    "trap 'echo signal >> \"$out\"; exit 0' TERM INT\n"
    "mv \"$out.tmp\" \"$out\"\n"
    "i=0\n"
    "while [ \"$i\" -lt \"${STANDIN_SECONDS:-60}\" ]; do sleep 1 & wait $!; i=$((i+1)); done\n"
    "exit 3\n";

struct Script {
    pid_t pid = -1;
};

std::map<std::string, std::string> ReadRecord(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        out[eq == std::string::npos ? line : line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
    }
    return out;
}

// Processes whose command line mentions `text`.
std::vector<pid_t> ProcessesMentioning(const std::string& text) {
    std::vector<pid_t> out;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "cmdline", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string cmd = s.str();
        std::replace(cmd.begin(), cmd.end(), '\0', ' ');
        if (cmd.find(text) != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
}

class RunDemoTest : public ::testing::Test {
protected:
    RunDemoTest() {
        demo = dev.Root() + "/demo";
        record = dev.Root() + "/record";
        standIn = dev.Root() + "/standin.sh";
        dev.WriteFile("standin.sh", kStandIn);
        fs::permissions(standIn, fs::perms::owner_all);
    }

    pid_t Start(const std::vector<std::string>& args, int standInSeconds) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
        env.push_back("VKR_BUILD_DIR=" + std::string(VKR_BINARY_DIR));
        env.push_back("VKR_DEMO_DIR=" + demo);
        env.push_back("VKR_BIN=" + standIn);
        env.push_back("STANDIN_OUT=" + record);
        env.push_back("STANDIN_SECONDS=" + std::to_string(standInSeconds));
        std::vector<std::string> argv{std::string(VKR_SOURCE_DIR) + "/scripts/run-demo", "--no-build"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> a, e;
        for (std::string& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        for (std::string& s : env) e.push_back(s.data());
        e.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = dev.Root() + "/run-demo.log";
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }

    // The script's exit status, -1 when it did not end within `seconds`.
    static int Wait(pid_t pid, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }

    bool WaitForRecord(int seconds) const {
        for (int i = 0; i < seconds * 10; ++i) {
            if (fs::exists(record)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::string Log() const { return ReadHostFile(dev.Root() + "/run-demo.log"); }

    TempDevice dev;
    std::string demo, record, standIn;
};

TEST_F(RunDemoTest, EndsWithTheProgramAndStopsTheReceiverAndTheXServer) {
    const pid_t script = Start({}, 2);
    ASSERT_GT(script, 0);
    EXPECT_EQ(Wait(script, 120), 3) << Log();
    const auto seen = ReadRecord(record);
    EXPECT_EQ(seen.count("port"), 1u) << "the receiver's port was not there: " << Log();
    EXPECT_EQ(seen.at("home"), demo);
    ASSERT_EQ(seen.at("display").rfind(":", 0), 0u) << Log();  // an X server of its own
    ASSERT_TRUE(seen.count("xsocket")) << Log();  // the X server ran, and went with the run
    EXPECT_FALSE(fs::exists(seen.at("xsocket")));
    EXPECT_TRUE(ProcessesMentioning(demo + "/demo_drive.nmea").empty());
    EXPECT_TRUE(fs::is_regular_file(demo + "/RES_800x480.lds"));
}

TEST_F(RunDemoTest, SigtermReachesTheProgramAndNothingIsLeft) {
    const pid_t script = Start({"--", "--extra"}, 600);
    ASSERT_GT(script, 0);
    ASSERT_TRUE(WaitForRecord(120)) << Log();
    kill(script, SIGTERM);
    EXPECT_EQ(Wait(script, 30), 0) << Log();
    const auto seen = ReadRecord(record);
    EXPECT_EQ(seen.count("signal"), 1u) << Log();
    EXPECT_EQ(seen.at("args"), "--extra");
    ASSERT_TRUE(seen.count("xsocket")) << Log();
    EXPECT_FALSE(fs::exists(seen.at("xsocket")));
    EXPECT_TRUE(ProcessesMentioning(demo + "/demo_drive.nmea").empty());
    EXPECT_TRUE(ProcessesMentioning(standIn).empty());
}

TEST_F(RunDemoTest, HeadlessPassesThroughWithoutAnXServer) {
    const pid_t script = Start({"--headless"}, 1);
    ASSERT_GT(script, 0);
    EXPECT_EQ(Wait(script, 120), 3) << Log();
    const auto seen = ReadRecord(record);
    EXPECT_EQ(seen.at("args"), "--headless");
    EXPECT_EQ(seen.at("display"), "");
    EXPECT_TRUE(ProcessesMentioning(demo + "/demo_drive.nmea").empty());
}

}  // namespace

// Every program the project builds answers --help with its usage on standard output and
// exit status 0, and says nothing on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_device.h"
#include "support/tool_run.h"

namespace {

std::vector<std::string> Programs() {
    std::vector<std::string> out;
    std::istringstream in(VKR_PROGRAMS);
    std::string path;
    while (std::getline(in, path, '|'))
        if (!path.empty()) out.push_back(path);
    return out;
}

TEST(EveryProgram, AnswersHelpWithItsUsage) {
    TempDevice dev;
    const std::vector<std::string> programs = Programs();
    EXPECT_GE(programs.size(), 9u);
    for (const std::string& program : programs) {
        const std::string name = std::filesystem::path(program).filename().string();
        const ToolRun run = RunTool(program, {"--help"}, dev.Root());
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_NE(run.out.find("usage: " + name), std::string::npos) << name << ": " << run.out;
        EXPECT_EQ(run.err, "") << name;
    }
}

}  // namespace

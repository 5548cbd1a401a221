// Runs one of the project's tool programs with an argument vector (no shell) and collects
// its exit status and output.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int status = -1;  // the exit status; -1 when it did not start or did not exit
    std::string out, err;
};

// `scratch` is a host folder for the captured output; `env` entries ("NAME=value") are
// added to ours.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& scratch,
                const std::vector<std::string>& env = {});

// The whole of a host file; empty when it cannot be read.
std::string ReadHostFile(const std::string& hostPath);

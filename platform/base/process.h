// Starting other programs: an argument vector handed to the program as it is, never
// through a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Starts the executable at a host path; argv[0] is the path, followed by `args`.
// The process id, or -1 when the program could not be started.
int64_t StartProcess(const std::string& hostPath, const std::vector<std::string>& args = {});
// Waits for the process to end, without a time limit: its exit code, 128 + the signal
// when a signal ended it, -1 when it cannot be waited for.
int WaitProcess(int64_t pid);
// Lets the process run on; its end is collected in the background.
void DetachProcess(int64_t pid);

}  // namespace platform

// Starting other programs: an argument vector handed to the program as it is, never
// through a shell.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Starts the executable at a host path; argv[0] is the path, followed by `args`. The child
// begins as SpawnProcess's do (descriptors from 3 closed, an empty signal mask, default
// signal handling, a process group of its own). The process id, or -1 when the program
// could not be started.
int64_t StartProcess(const std::string& hostPath, const std::vector<std::string>& args = {});
// Waits for the process to end, without a time limit: its exit code, 128 + the signal
// when a signal ended it, -1 when it cannot be waited for.
int WaitProcess(int64_t pid);
// Lets the process run on; its end is collected in the background.
void DetachProcess(int64_t pid);

// A started program that is watched: its end is collected through a process file
// descriptor, so a reused process id is never mistaken for it. When the last holder lets
// go of a program that still runs, its end is collected in the background.
class ProcessHandle {
public:
    ~ProcessHandle();
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    uint32_t Pid() const { return m_pid; }
    // Does not wait: false once the program has ended.
    bool IsRunning();
    // Waits up to `ms` (0xFFFFFFFF: without limit) for the end; true when it has ended.
    bool Wait(uint32_t ms);
    // The exit code (128 + signal when a signal ended it); -1 while it runs.
    int ExitCode() const { return m_exitCode.load(); }

private:
    friend std::shared_ptr<ProcessHandle> SpawnProcess(const std::string&, const std::vector<std::string>&, int*, int);
    ProcessHandle(uint32_t pid, int pidfd) : m_pid(pid), m_pidfd(pidfd) {}
    void Collect();  // under m_lock

    const uint32_t m_pid;
    int m_pidfd;
    std::mutex m_lock;
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_exitCode{-1};
};

// Starts the executable at a host path directly (no shell, no PATH search) with argv =
// {path, args...}, the environment kept, no descriptor beyond 0-2 inherited, default signal
// handling and an empty signal mask, in a process group of its own (a terminal's signals to
// this program leave it alone). nullptr when it could not be started; `error` gets the
// system's error code (ENOENT, EACCES, ENOEXEC ...). `handOver`, when not -1, is a
// descriptor of this process that the program gets as its descriptor 3 (a pipe on which it
// answers, say).
std::shared_ptr<ProcessHandle> SpawnProcess(const std::string& hostPath, const std::vector<std::string>& args = {},
                                            int* error = nullptr, int handOver = -1);

}  // namespace platform

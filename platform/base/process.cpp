#include "platform/base/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

int64_t StartProcess(const std::string& hostPath, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(hostPath.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, hostPath.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int WaitProcess(int64_t pid) {
    if (pid <= 0) return -1;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(static_cast<pid_t>(pid), &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void DetachProcess(int64_t pid) {
    if (pid <= 0) return;
    std::thread([pid] { WaitProcess(pid); }).detach();
}

}  // namespace platform

#include "platform/base/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// Starts the program with what a child of this program should begin with: no descriptor
// beyond 0-2 (a descriptor opened without close-on-exec is not passed on), an empty
// signal mask (the main thread blocks the shut-down signals for its signal thread),
// default dispositions, and a process group of its own. `handOver`, when not -1, becomes the
// child's descriptor 3. The posix_spawn error, 0 on success.
int Spawn(const std::string& hostPath, const std::vector<std::string>& args, pid_t& pid, int handOver = -1) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(hostPath.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // (A dup2 onto itself, of a descriptor that is 3 already, clears its close-on-exec flag.)
    if (handOver >= 0) posix_spawn_file_actions_adddup2(&actions, handOver, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, handOver >= 0 ? 4 : 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid = -1;
    const int rc = posix_spawn(&pid, hostPath.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
}

int StatusToCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

int64_t StartProcess(const std::string& hostPath, const std::vector<std::string>& args) {
    pid_t pid = -1;
    if (Spawn(hostPath, args, pid) != 0) return -1;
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
    return StatusToCode(status);
}

void DetachProcess(int64_t pid) {
    if (pid <= 0) return;
    std::thread([pid] { WaitProcess(pid); }).detach();
}

// ---- Watched programs ------------------------------------------------------------------------

std::shared_ptr<ProcessHandle> SpawnProcess(const std::string& hostPath, const std::vector<std::string>& args,
                                            int* error, int handOver) {
    if (error) *error = 0;
    pid_t pid = -1;
    const int rc = Spawn(hostPath, args, pid, handOver);
    if (rc != 0) {
        if (error) *error = rc;
        return nullptr;
    }
    // The child is ours until it is collected, so its id cannot be reused before this.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        // No process descriptor (an old kernel): collect it in the background and report
        // the start as failed rather than watch a bare id.
        if (error) *error = errno;
        DetachProcess(pid);
        return nullptr;
    }
    return std::shared_ptr<ProcessHandle>(new ProcessHandle(static_cast<uint32_t>(pid), pidfd));
}

ProcessHandle::~ProcessHandle() {
    if (m_pidfd < 0) return;
    if (m_ended.load()) {
        close(m_pidfd);
        return;
    }
    const int fd = m_pidfd;
    std::thread([fd] {
        siginfo_t info{};
        while (waitid(P_PIDFD, static_cast<id_t>(fd), &info, WEXITED) < 0 && errno == EINTR) {
        }
        close(fd);
    }).detach();
}

void ProcessHandle::Collect() {
    siginfo_t info{};
    int rc;
    do {
        rc = waitid(P_PIDFD, static_cast<id_t>(m_pidfd), &info, WEXITED | WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        // Someone else collected it: it has ended all the same.
        m_ended = true;
        return;
    }
    if (info.si_pid == 0) return;  // not yet
    int code = -1;
    if (info.si_code == CLD_EXITED)
        code = info.si_status;
    else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
        code = 128 + info.si_status;
    m_exitCode = code;
    m_ended = true;
}

bool ProcessHandle::IsRunning() { return !Wait(0); }

bool ProcessHandle::Wait(uint32_t ms) {
    if (m_ended.load()) return true;
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int timeout = -1;
        if (ms != 0xFFFFFFFFu) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd p{m_pidfd, POLLIN, 0};
        const int rc = poll(&p, 1, timeout);
        if (rc < 0 && errno == EINTR) continue;
        if (rc > 0) {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_ended.load()) Collect();
            if (m_ended.load()) return true;
        }
        if (rc == 0 || rc < 0) return m_ended.load();
    }
}

}  // namespace platform

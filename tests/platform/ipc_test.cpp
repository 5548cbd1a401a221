#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/io/ipc.h"
#include "support/ipc_prefix.h"

using platform::ipc::NamedMutex;
using platform::ipc::SharedMemory;

TEST(Ipc, NamesCarryThePrefix) {
    ScopedIpcPrefix prefix({}, {});
    EXPECT_EQ(platform::ipc::ObjectName("Quintar VPort Mutex"), "/" + prefix.Prefix() + "Quintar VPort Mutex");
    EXPECT_EQ(platform::ipc::ObjectName("a/b"), "/" + prefix.Prefix() + "a_b");
}

TEST(Ipc, SharedMemoryIsSharedPrivateAndGrownNotShrunk) {
    ScopedIpcPrefix prefix({"block one"}, {});
    SharedMemory a, b;
    bool created = false;
    ASSERT_TRUE(a.Open("block one", 4096, &created));
    EXPECT_TRUE(created);
    EXPECT_EQ(a.Data()[4095], 0);
    ASSERT_TRUE(b.Open("block one", 4096, &created));
    EXPECT_FALSE(created);
    std::memcpy(a.Data() + 10, "hello", 5);
    EXPECT_EQ(std::memcmp(b.Data() + 10, "hello", 5), 0);

    struct stat st{};
    ASSERT_EQ(stat(("/dev/shm/" + platform::ipc::ObjectName("block one").substr(1)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 4096);

    SharedMemory small;
    ASSERT_TRUE(small.Open("block one", 16));
    EXPECT_EQ(std::memcmp(small.Data() + 10, "hello", 5), 0);
    ASSERT_EQ(stat(("/dev/shm/" + platform::ipc::ObjectName("block one").substr(1)).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4096);
}

TEST(Ipc, ObjectOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make an object owned by another user";
    ScopedIpcPrefix prefix({"squatted"}, {});
    {
        SharedMemory a;
        ASSERT_TRUE(a.Open("squatted", 64));
    }
    std::string path = "/dev/shm/" + platform::ipc::ObjectName("squatted").substr(1);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    SharedMemory b;
    EXPECT_FALSE(b.Open("squatted", 64));
}

TEST(Ipc, NamedMutexExcludesOtherProcessesAndSurvivesADeadHolder) {
    ScopedIpcPrefix prefix({}, {"guard"});
    NamedMutex m;
    bool existed = true;
    ASSERT_TRUE(m.Open("guard", &existed));
    EXPECT_FALSE(existed);
    NamedMutex again;
    ASSERT_TRUE(again.Open("guard", &existed));
    EXPECT_TRUE(existed);

    // Re-entrant for its holder, as the platform's mutexes are.
    ASSERT_EQ(m.Lock(), NamedMutex::kAcquired);
    ASSERT_EQ(m.Lock(), NamedMutex::kAcquired);
    pid_t child = fork();
    if (child == 0) {
        NamedMutex c;
        int code = c.Open("guard") && c.Lock(100) == NamedMutex::kTimedOut ? 0 : 1;
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process got the held mutex";
    m.Unlock();
    m.Unlock();

    // A holder that dies: the next locker takes the mutex as abandoned, and it works on.
    child = fork();
    if (child == 0) {
        NamedMutex c;
        _exit(c.Open("guard") && c.Lock() == NamedMutex::kAcquired ? 0 : 1);
    }
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(m.Lock(1000), NamedMutex::kAbandoned);
    EXPECT_TRUE(m.Unlock());
    EXPECT_EQ(m.Lock(1000), NamedMutex::kAcquired);
    EXPECT_TRUE(m.Unlock());
}

// A process of its own that tries for an instance lock whenever asked, and lets go of it at
// once when it got it. Forked before this process takes the lock, it knows nothing of this
// process's holders: only the system's lock can keep it out.
class LockContender {
public:
    explicit LockContender(const char* name) {
        if (pipe(m_ask) != 0 || pipe(m_answer) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(m_ask[1]);
            close(m_answer[0]);
            char c;
            while (read(m_ask[0], &c, 1) == 1) {
                platform::ipc::InstanceLock lock;
                bool other = false;
                const char result = lock.Acquire(name, &other) ? '0' : other ? '1' : '2';
                lock.Release();
                if (write(m_answer[1], &result, 1) != 1) break;
            }
            _exit(0);
        }
        close(m_ask[0]);
        close(m_answer[1]);
    }
    ~LockContender() {
        close(m_ask[1]);  // the contender ends at the end of its requests
        close(m_answer[0]);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    }
    LockContender(const LockContender&) = delete;
    LockContender& operator=(const LockContender&) = delete;

    // 0 when it got the lock, 1 when another holder has it, 2 on another failure; -1 when
    // the contender could not be asked.
    int Try() {
        char c = 0;
        if (m_pid <= 0 || write(m_ask[1], "?", 1) != 1 || read(m_answer[0], &c, 1) != 1) return -1;
        return c - '0';
    }

private:
    int m_ask[2] = {-1, -1}, m_answer[2] = {-1, -1};
    pid_t m_pid = -1;
};

// The single-instance lock: another process and a second holder in this one are refused; a
// child forked by the holder does not hold it, so a copy that outlives the holder (a helper
// a library forked) never keeps the next start out.
TEST(Ipc, InstanceLockIsTheHoldersAloneAndNotAForkedChilds) {
    char runtime[] = "/tmp/vkr-ipc-lock-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous = before ? before : "";
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    ScopedIpcPrefix prefix({}, {});
    using platform::ipc::InstanceLock;
    LockContender otherProcess("one copy");
    InstanceLock held;
    ASSERT_TRUE(held.Acquire("one copy"));
    InstanceLock second;
    bool elsewhere = false;
    EXPECT_FALSE(second.Acquire("one copy", &elsewhere));
    EXPECT_TRUE(elsewhere);
    EXPECT_TRUE(held.IsHeld());  // the refused second holder dropped nothing
    EXPECT_EQ(otherProcess.Try(), 1) << "another process got the held lock";

    // A child that tries for it is refused; one that lives on after the holder lets go
    // does not keep it.
    auto childAcquires = [] {
        const pid_t child = fork();
        if (child == 0) {
            InstanceLock c;
            bool other = false;
            _exit(c.Acquire("one copy", &other) ? 0 : other ? 1 : 2);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(childAcquires(), 1);
    int lingering[2];
    ASSERT_EQ(pipe(lingering), 0);
    const pid_t copy = fork();
    if (copy == 0) {
        close(lingering[1]);
        char c;
        while (read(lingering[0], &c, 1) < 0) {
        }
        _exit(0);
    }
    close(lingering[0]);
    held.Release();
    EXPECT_EQ(otherProcess.Try(), 0);
    EXPECT_EQ(childAcquires(), 0) << "the forked copy kept the lock";
    InstanceLock again;
    EXPECT_TRUE(again.Acquire("one copy"));
    close(lingering[1]);
    waitpid(copy, nullptr, 0);
    again.Release();
    std::remove(InstanceLock::LockFilePath("one copy").c_str());
    rmdir(runtime);
    if (before) setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

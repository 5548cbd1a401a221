// Named objects shared between processes of the same user: shared memory blocks and
// mutexes. Every name is prefixed with $VKR_IPC_PREFIX (empty by default), so that tests
// and a running copy of the program never meet. Objects are created with mode 0600 and an
// object of the same name owned by another user is refused. They outlive the processes
// that use them until Unlink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ipc {

// The POSIX object name of a system name: "/" + prefix + name, '/' replaced by '_'.
std::string ObjectName(std::string_view name);

class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Opens or creates the block and maps `size` bytes of it (a smaller existing block is
    // grown, never shrunk; new bytes are zero). `created` tells whether this call made it.
    bool Open(std::string_view name, size_t size, bool* created = nullptr);
    void Close();
    bool IsOpen() const { return m_data != nullptr; }
    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

    static bool Unlink(std::string_view name);

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// A mutex shared by name: a process-shared, robust and re-entrant mutex in a small shared
// object of its own. A holder that dies leaves it abandoned: the next Lock takes it and
// reports kAbandoned.
class NamedMutex {
public:
    enum LockResult { kAcquired = 0, kAbandoned = 0x80, kTimedOut = 0x102, kFailed = -1 };

    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // `existed` tells whether the mutex was there before this call.
    bool Open(std::string_view name, bool* existed = nullptr);
    void Close();
    bool IsOpen() const { return m_shared != nullptr; }

    // `ms` = 0xFFFFFFFF waits without limit.
    LockResult Lock(uint32_t ms = 0xFFFFFFFFu);
    bool Unlock();

    static bool Unlink(std::string_view name);

private:
    struct Shared;
    Shared* m_shared = nullptr;
};

// A lock that one process holds at a time, on a lock file of the user's runtime folder
// ($XDG_RUNTIME_DIR, else a private folder under /tmp), named like the other objects. The
// system releases it when the holder ends, however it ends; a child the holder forks does
// not hold it, and inside the process only one object holds it at a time.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object holds the lock now; `heldElsewhere` tells that another holder
    // has it (false on other failures, e.g. a folder that cannot be made).
    bool Acquire(std::string_view name, bool* heldElsewhere = nullptr);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // The lock file's host path for a name.
    static std::string LockFilePath(std::string_view name);

private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace platform::ipc

#include "platform/io/ipc.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>

namespace platform::ipc {

std::string ObjectName(std::string_view name) {
    const char* prefix = std::getenv("VKR_IPC_PREFIX");
    std::string out = "/";
    if (prefix) out += prefix;
    out += name;
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] == '/') out[i] = '_';
    return out;
}

namespace {

// Opens or creates a shared object of ours; -1 when it cannot be had or belongs to
// another user.
int OpenObject(const std::string& objectName, bool& created) {
    created = false;
    int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        created = true;
        return fd;
    }
    if (errno != EEXIST) return -1;
    fd = shm_open(objectName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct stat st{};
    // Someone else's object under our well-known name is never used.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

void* MapObject(int fd, size_t size) {
    struct stat st{};
    if (fstat(fd, &st) != 0) return nullptr;
    if (static_cast<size_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0) return nullptr;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

// ---- SharedMemory -----------------------------------------------------------------------

SharedMemory::~SharedMemory() { Close(); }

bool SharedMemory::Open(std::string_view name, size_t size, bool* created) {
    Close();
    if (size == 0) return false;
    bool made = false;
    int fd = OpenObject(ObjectName(name), made);
    if (fd < 0) return false;
    void* p = MapObject(fd, size);
    close(fd);
    if (!p) return false;
    m_data = static_cast<uint8_t*>(p);
    m_size = size;
    if (created) *created = made;
    return true;
}

void SharedMemory::Close() {
    if (m_data) munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

bool SharedMemory::Unlink(std::string_view name) { return shm_unlink(ObjectName(name).c_str()) == 0; }

// ---- NamedMutex -------------------------------------------------------------------------

struct NamedMutex::Shared {
    std::atomic<uint32_t> ready;  // 1 once the mutex is initialised
    pthread_mutex_t mutex;
};

namespace {

constexpr uint32_t kReady = 0x5654584Du;

std::string MutexObjectName(std::string_view name) { return ObjectName(std::string("mutex.") + std::string(name)); }

bool InitMutex(pthread_mutex_t* m) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(m, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

}  // namespace

NamedMutex::~NamedMutex() { Close(); }

bool NamedMutex::Open(std::string_view name, bool* existed) {
    Close();
    bool made = false;
    int fd = OpenObject(MutexObjectName(name), made);
    if (fd < 0) return false;
    // The creator initialises under an exclusive file lock; an opener waits for it with a
    // shared lock. A creator that died half-way releases its lock, and the next opener
    // finds the object not ready and initialises it.
    flock(fd, made ? LOCK_EX : LOCK_SH);
    void* p = MapObject(fd, sizeof(Shared));
    if (!p) {
        flock(fd, LOCK_UN);
        close(fd);
        return false;
    }
    Shared* s = static_cast<Shared*>(p);
    if (s->ready.load(std::memory_order_acquire) != kReady) {
        if (!made) {
            flock(fd, LOCK_UN);
            flock(fd, LOCK_EX);
        }
        if (s->ready.load(std::memory_order_acquire) != kReady) {
            if (!InitMutex(&s->mutex)) {
                flock(fd, LOCK_UN);
                close(fd);
                munmap(p, sizeof(Shared));
                return false;
            }
            s->ready.store(kReady, std::memory_order_release);
        }
    }
    flock(fd, LOCK_UN);
    close(fd);
    m_shared = s;
    if (existed) *existed = !made;
    return true;
}

void NamedMutex::Close() {
    if (m_shared) munmap(m_shared, sizeof(Shared));
    m_shared = nullptr;
}

NamedMutex::LockResult NamedMutex::Lock(uint32_t ms) {
    if (!m_shared) return kFailed;
    int r;
    if (ms == 0xFFFFFFFFu) {
        r = pthread_mutex_lock(&m_shared->mutex);
    } else {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += ms / 1000;
        until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        r = pthread_mutex_timedlock(&m_shared->mutex, &until);
    }
    if (r == 0) return kAcquired;
    if (r == EOWNERDEAD) {
        pthread_mutex_consistent(&m_shared->mutex);
        return kAbandoned;
    }
    if (r == ETIMEDOUT) return kTimedOut;
    return kFailed;
}

bool NamedMutex::Unlock() { return m_shared && pthread_mutex_unlock(&m_shared->mutex) == 0; }

bool NamedMutex::Unlink(std::string_view name) { return shm_unlink(MutexObjectName(name).c_str()) == 0; }

}  // namespace platform::ipc

namespace platform::ipc {

std::string InstanceLock::LockFilePath(std::string_view name) {
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        folder = runtime;
    } else {
        folder = "/tmp/vkr-" + std::to_string(static_cast<unsigned long>(getuid()));
        mkdir(folder.c_str(), 0700);
    }
    // ObjectName gives "/" + prefix + name with '/' replaced.
    return folder + ObjectName(name) + ".lock";
}

namespace {

// The lock files this process holds. A record lock belongs to the process, so a second
// holder inside it would be granted the lock, and closing its descriptor would drop the
// first one's: the process keeps its own list and refuses a second holder.
std::mutex g_heldLock;
std::set<std::string> g_held;

}  // namespace

bool InstanceLock::Acquire(std::string_view name, bool* heldElsewhere) {
    if (heldElsewhere) *heldElsewhere = false;
    if (m_fd >= 0) return true;
    const std::string path = LockFilePath(name);
    std::lock_guard<std::mutex> lock(g_heldLock);
    if (g_held.count(path)) {
        if (heldElsewhere) *heldElsewhere = true;
        return false;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    struct stat st{};
    if (fstat(fd, &st) != 0 || st.st_uid != getuid() || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    // A record lock, which a forked child does not hold: a copy of the process that
    // outlives it (a helper forked by a library) never keeps the next start out.
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &whole) != 0) {
        if (heldElsewhere) *heldElsewhere = errno == EACCES || errno == EAGAIN;
        close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    g_held.insert(path);
    return true;
}

void InstanceLock::Release() {
    if (m_fd < 0) return;
    std::lock_guard<std::mutex> lock(g_heldLock);
    close(m_fd);  // closing the descriptor drops the lock
    m_fd = -1;
    g_held.erase(m_path);
    m_path.clear();
}

InstanceLock::~InstanceLock() { Release(); }

}  // namespace platform::ipc

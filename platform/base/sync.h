// Threads and their synchronisation: owned threads, re-entrant mutexes, events and counting
// semaphores with a maximum.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// The framework's mutex is re-entrant: a holder may lock it again.
using RecursiveMutex = std::recursive_mutex;
using RecursiveLock = std::unique_lock<std::recursive_mutex>;

// An owned thread. The destructor joins a thread that was started and not yet joined.
class Thread {
public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `body`; false when a thread is already held (join it first) or none could be
    // created.
    bool Start(std::function<int()> body);
    // Waits for the thread's end; returns its result (0 when none was started).
    int Join();
    bool IsStarted() const { return m_thread.joinable(); }
    bool IsRunning() const { return m_running.load(); }
    bool IsCurrent() const { return m_thread.get_id() == std::this_thread::get_id(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_result{0};
};

// An event, manual-reset or auto-reset (one waiter released per Set).
class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false);
    void Set();
    void Reset();
    // True when the event was set within `ms` milliseconds (kInfinite: no limit).
    bool Wait(uint32_t ms = kInfinite);
    bool IsSet() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_manual;
    bool m_set;
};

// A counting semaphore with a maximum count. Release beyond the maximum is refused.
class Semaphore {
public:
    Semaphore(long initial, long maximum);
    // Adds `count` units; false (and nothing added) when that would pass the maximum.
    bool Release(long count = 1, long* previous = nullptr);
    // Takes one unit; false when none became free within `ms` milliseconds.
    bool Wait(uint32_t ms = kInfinite);
    long Count() const;
    long Maximum() const { return m_max; }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cond;
    long m_count;
    long m_max;
};

}  // namespace platform

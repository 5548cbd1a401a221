/*
 * Wraps the standard thread, mutex and condition variable. A thread's body leaves its result and
 * running flag in atomics that other threads read. Event and Semaphore each guard their state with
 * one mutex, and their waits recheck that state after a wake-up, so a spurious one releases
 * nobody.
 */
#include "platform/base/sync.h"

#include <system_error>

namespace platform {

// ---- Thread -----------------------------------------------------------------------------

Thread::~Thread() { Join(); }

bool Thread::Start(std::function<int()> body) {
    if (m_thread.joinable()) return false;
    // Set before the thread exists: set afterwards, it could overwrite the false that a short body
    // had already stored.
    m_running = true;
    m_result = 0;
    try {
        m_thread = std::thread([this, body = std::move(body)] {
            // The result goes in before the flag clears, so whoever sees the thread stopped finds
            // its final result.
            m_result = body();
            m_running = false;
        });
    } catch (const std::system_error&) {  // no thread could be created
        m_running = false;
        return false;
    }
    return true;
}

int Thread::Join() {
    if (!m_thread.joinable()) return m_result.load();
    if (m_thread.get_id() == std::this_thread::get_id()) return m_result.load();  // never join itself
    m_thread.join();
    return m_result.load();
}

// ---- Event ------------------------------------------------------------------------------

Event::Event(bool manualReset, bool initiallySet) : m_manual(manualReset), m_set(initiallySet) {}

void Event::Set() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_set = true;
    }
    if (m_manual)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_set = false;
}

bool Event::Wait(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    auto ready = [this] { return m_set; };
    if (ms == kInfinite)
        m_cond.wait(lock, ready);
    else if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), ready))
        return false;
    // Still under the lock, so one Set lets a single waiter through; two Sets before a wait count
    // as one.
    if (!m_manual) m_set = false;
    return true;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_set;
}

// ---- Semaphore --------------------------------------------------------------------------

Semaphore::Semaphore(long initial, long maximum)
    : m_count(initial < 0 ? 0 : (initial > maximum ? maximum : initial)), m_max(maximum) {}

bool Semaphore::Release(long count, long* previous) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (previous) *previous = m_count;
    // Subtracting avoids overflow in the sum: with 3 of 5 held, a count of 3 exceeds 2 and is
    // refused, though `previous` already holds 3.
    if (count <= 0 || count > m_max - m_count) return false;
    m_count += count;
    // Several units may satisfy several waiters; those finding none left wait on.
    m_cond.notify_all();
    return true;
}

bool Semaphore::Wait(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    auto ready = [this] { return m_count > 0; };
    if (ms == kInfinite)
        m_cond.wait(lock, ready);
    else if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), ready))
        return false;
    --m_count;
    return true;
}

long Semaphore::Count() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
}

}  // namespace platform

// A fake clock for a worker thread that sleeps between cycles. In step mode each Sleep waits
// until the test lets it pass, so the test runs the worker one cycle at a time; in free mode
// sleeps pass at once (advancing the clock as FakeClock does). It counts the threads inside
// Sleep, so a test sees how many workers run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/base/clock.h"

class WorkerClock : public platform::IClock {
public:
    explicit WorkerClock(uint32_t tick, bool free = false) : m_fake(tick), m_free(free) {}

    uint32_t Tick() override { return m_fake.Tick(); }
    platform::LocalTime Now() override { return m_fake.Now(); }

    void Sleep(uint32_t ms) override {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            ++m_inside;
            if (m_inside > m_maxInside) m_maxInside = m_inside;
            ++m_arrivals;
            m_cond.notify_all();
            m_cond.wait(lock, [&] { return m_free || m_grants > 0; });
            if (!m_free) --m_grants;
            m_fake.Advance(ms);
            --m_inside;
        }
        m_cond.notify_all();
        if (m_free) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    // Lets the sleeping worker go `cycles` times, each time waiting until it is asleep again
    // with its cycle done. False when the worker does not come back within a second.
    bool Step(int cycles = 1) {
        std::unique_lock<std::mutex> lock(m_lock);
        for (int i = 0; i < cycles; ++i) {
            if (!WaitLocked(lock, [&] { return m_inside == 1 && m_grants == 0; })) return false;
            const uint64_t arrivals = m_arrivals;
            ++m_grants;
            m_cond.notify_all();
            if (!WaitLocked(lock, [&] { return m_arrivals > arrivals && m_inside == 1; })) return false;
        }
        return true;
    }

    // Waits until a worker sleeps: the cycle it ran on starting is done.
    bool WaitAsleep() {
        std::unique_lock<std::mutex> lock(m_lock);
        return WaitLocked(lock, [&] { return m_inside >= 1; });
    }

    // From now on every sleep passes at once (before a worker is stopped).
    void RunFree() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_free = true;
        }
        m_cond.notify_all();
    }

    void Advance(uint32_t ms) { m_fake.Advance(ms); }
    int Inside() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_inside;
    }
    int MaxInside() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_maxInside;
    }
    uint64_t Sleeps() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_arrivals;
    }

private:
    template <class Pred>
    bool WaitLocked(std::unique_lock<std::mutex>& lock, Pred pred) {
        return m_cond.wait_for(lock, std::chrono::seconds(1), pred);
    }

    platform::FakeClock m_fake;
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_free;
    int m_grants = 0;
    int m_inside = 0;
    int m_maxInside = 0;
    uint64_t m_arrivals = 0;
};

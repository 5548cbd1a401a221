// A clock whose tick moves only when the test moves it; sleeps are short real pauses (1/50
// of the time asked) that leave the tick alone, so that threads sleeping on it neither spin
// nor move the time the test watches.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/base/clock.h"

class StepClock final : public platform::IClock {
public:
    explicit StepClock(uint32_t tick = 100000) : m_tick(tick) {}
    uint32_t Tick() override { return m_tick.load(); }
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::microseconds(20 * (ms ? ms : 1))); }
    platform::LocalTime Now() override { return platform::SystemClock().Now(); }
    void Advance(uint32_t ms) { m_tick += ms; }

private:
    std::atomic<uint32_t> m_tick;
};

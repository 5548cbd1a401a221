// Waits of a test on the thread that owns its windows and timers: this thread's messages
// run while it waits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/window/window.h"

// Runs this thread's messages until done() holds or `limit` passes; a failure names what
// was waited for. The default limit ends a wait well inside ctest's for a whole case.
inline ::testing::AssertionResult PumpUntil(const std::string& what, const std::function<bool()>& done,
                                            std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        platform::PumpMessages();
        if (done()) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::testing::AssertionFailure() << "not within " << limit.count() << " ms: " << what;
}

// Runs this thread's messages for `time`.
inline void PumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        platform::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    platform::PumpMessages();
}

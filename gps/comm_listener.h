// A serial port with a watch thread that waits for port events and hands them to a handler.
#pragma once

#include <atomic>
#include <cstdint>

#include "gps/comm_port.h"
#include "platform/base/sync.h"

class CCommListener : public CCommPort {
public:
    CCommListener();
    ~CCommListener() override;

    // Opens without overlapped I/O; with `startThread`, also starts the watch thread.
    uint32_t Open(platform::StringView device, uint32_t rxQueue, uint32_t txQueue, int startThread) override;
    // Stops the watch thread, then closes the device.
    uint32_t Close() override;

    virtual uint32_t StartWatchThread();
    // Wakes the watch thread and joins it. A thread that has not ended within `timeoutMs`
    // is reported and still joined: it is never killed, since it may hold locks others
    // need. Always returns 0.
    virtual uint32_t StopWatchThread(uint32_t timeoutMs);
    // Called on the watch thread with the events of one wait; `errors` is always 0.
    virtual void OnCommEvent(uint32_t events, uint32_t errors) = 0;

    bool IsWatching() const { return m_hWatchThread.IsStarted(); }
    // The watch thread was started and ended by itself (its wait failed: a hang-up).
    bool HasWatchEnded() const { return m_hWatchThread.IsStarted() && !m_hWatchThread.IsRunning(); }

protected:
    std::atomic<bool> m_bStopping{false};
    platform::Thread m_hWatchThread;

private:
    friend uint32_t CommWatchThreadProc(CCommListener* listener);
};

// The watch loop; its result is the thread's exit code.
uint32_t CommWatchThreadProc(CCommListener* listener);

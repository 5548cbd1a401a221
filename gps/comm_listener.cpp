#include "gps/comm_listener.h"

#include <chrono>
#include <cstdio>
#include <thread>

CCommListener::CCommListener() = default;

CCommListener::~CCommListener() {
    // Derived handlers are gone by now; their owners stop the thread in their own
    // destructors. This is the last guard before the device closes.
    if (m_hWatchThread.IsStarted()) {
        StopWatchThread(2000);
        CCommPort::Close();
    }
}

uint32_t CCommListener::Open(platform::StringView device, uint32_t rxQueue, uint32_t txQueue, int startThread) {
    uint32_t err = CCommPort::Open(device, rxQueue, txQueue, 0);
    if (err != 0) return err;
    if (startThread) return StartWatchThread();
    return err;
}

uint32_t CCommListener::Close() {
    StopWatchThread(2000);
    return CCommPort::Close();
}

uint32_t CCommListener::StartWatchThread() {
    SetError(0);
    if (m_hWatchThread.IsStarted()) return 0;
    if (!m_hWatchThread.Start([this] { return static_cast<int>(CommWatchThreadProc(this)); }))
        return SetError(platform::serial_error::kSystemBase | 11);
    return 0;
}

uint32_t CCommListener::StopWatchThread(uint32_t timeoutMs) {
    SetError(0);
    if (!m_hWatchThread.IsStarted()) return 0;
    m_bStopping = true;
    // Setting the mask again wakes a thread waiting for an event; cancelling the device's
    // waits also gets it out of a pause or a blocking read, whatever the mode.
    if (IsOpen()) {
        m_hPort.SetEventMask(GetEventMask());
        m_hPort.CancelWaits();
    }
    if (!m_hWatchThread.IsCurrent()) {
        const auto start = std::chrono::steady_clock::now();
        while (m_hWatchThread.IsRunning() &&
               std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeoutMs))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (m_hWatchThread.IsRunning())
            std::fprintf(stderr, "vkr: serial watch thread still busy after %u ms; waiting for it\n", timeoutMs);
    }
    m_hWatchThread.Join();
    m_hPort.ResumeWaits();
    m_bStopping = false;
    SetError(0);
    return 0;
}

uint32_t CommWatchThreadProc(CCommListener* listener) {
    for (;;) {
        uint32_t err = listener->WaitForEvent(nullptr, kCommInfinite);
        if (err != 0) return err;
        if (!listener->m_bStopping) {
            uint32_t events = listener->TakeEvents();
            if (events) listener->OnCommEvent(events, 0);
        }
        if (listener->m_bStopping) return 0;
    }
}

// Finds the COM port of the GPS receiver and its baud rate, and reads the current hour
// from the receiver. A short-lived object: built, used for one search, destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/base/clock.h"
#include "platform/io/serial.h"
#include "platform/base/text.h"

class CGpsPortProbe {
public:
    explicit CGpsPortProbe(platform::IClock& clock = platform::ProcessClock());
    virtual ~CGpsPortProbe();
    CGpsPortProbe(const CGpsPortProbe&) = delete;
    CGpsPortProbe& operator=(const CGpsPortProbe&) = delete;

    // Opens the device exclusively and purges its queues; 1 on success.
    int OpenPort(platform::StringView device);
    int OpenDevice(platform::StringView device);
    // 8N1 at `baudRate` (a refused rate keeps the device's own), short read time-outs;
    // 1 on success, 0 (and the device closed) when its state cannot be had or set.
    int Configure(uint32_t baudRate);
    void ClosePort();

    // From portconfig.txt when it names the port or the rate, else by scanning COM0 to
    // COM9 (skipping the ports given to SkipPorts). 1 when found.
    int FindGpsPort(int& port, uint32_t& baudRate);
    // The rate at which the open device sends "$GP", or 0. Gives up once the stop flag is set.
    uint32_t DetectBaudRate();
    // The local hour (UTC+8) of the receiver's next GGA with satellites; 1 when read.
    int ReadGpsHour(int port, uint32_t baudRate, int& hour);
    // A COM number no registered driver uses (the nouseport setting when given).
    static int FindFreePortNumber();

    // Ports the scan leaves alone: the program's own virtual ports.
    void SkipPorts(std::vector<int> ports) { m_skip = std::move(ports); }

    uint32_t ReadBytes(void* buffer, uint32_t count, uint32_t* got);
    uint32_t WriteBytes(const void* data, uint32_t count, uint32_t* written);
    uint32_t Purge();
    // Line errors and the bytes waiting.
    uint32_t GetLineState(uint32_t& errors, uint32_t& bytesWaiting);
    int GetStop() const { return m_bStop; }
    void SetStop(int stop) { m_bStop = stop; }

private:
    bool IsOpen() const { return m_hPort.IsOpen(); }

    platform::SerialDevice m_hPort;
    std::atomic<int32_t> m_bStop{1};
    platform::IClock& m_clock;
    std::vector<int> m_skip;
};

// portconfig.txt in the program folder: its first 2000 bytes as text, lower-cased; empty
// when missing.
platform::String ReadPortConfig();

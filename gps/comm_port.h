// A serial port: opened by its COM name, with line format, flow control, read time-outs,
// event mask and wait, reads and writes. Every operation keeps its result as the last
// error and returns it: 0 success, 6 not open, 1247 already open, E_INVALIDARG for a bad
// argument, else the system's code.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/io/serial.h"
#include "platform/base/text.h"

// Overlapped I/O is not supported; the argument exists for the callers' shape only.
struct COMM_OVERLAPPED;

constexpr uint32_t kCommInfinite = 0xFFFFFFFFu;

class CCommPort {
public:
    CCommPort();
    virtual ~CCommPort();
    CCommPort(const CCommPort&) = delete;
    CCommPort& operator=(const CCommPort&) = delete;

    virtual uint32_t Open(platform::StringView device, uint32_t rxQueue, uint32_t txQueue, int overlapped);
    virtual uint32_t Close();
    // Parity: 0 none, 1 odd, 2 even, 3 mark, 4 space. Stop bits: 0 one, 1 one and a half, 2 two.
    virtual uint32_t SetLineFormat(uint32_t baudRate, uint8_t dataBits, uint8_t parity, uint8_t stopBits);
    virtual uint32_t SetEventCharacter(uint8_t ch, int adjustMask);
    virtual uint32_t SetEventMask(uint32_t mask);
    virtual uint32_t WaitForEvent(COMM_OVERLAPPED* overlapped, uint32_t timeout);
    // 0 none, 1 hardware, 2 XON/XOFF.
    virtual uint32_t SetFlowControl(int kind);
    // 0 return at once with what is there, 1 block until the count arrives, other 5/5/5 ms.
    virtual uint32_t SetReadMode(int mode);
    virtual int GetBaudRate();
    virtual int GetByteSize();
    virtual int GetParity();
    virtual int GetStopBits();
    virtual int GetFlowControl();
    virtual uint32_t GetEventMask();
    virtual uint8_t GetEventCharacter();
    virtual uint32_t WriteText(const char* text, uint32_t* written, COMM_OVERLAPPED* overlapped, uint32_t timeout);
    virtual uint32_t WriteData(const void* data, uint32_t count, uint32_t* written, COMM_OVERLAPPED* overlapped,
                               uint32_t timeout);
    virtual uint32_t ReadData(void* buffer, uint32_t count, uint32_t* read, COMM_OVERLAPPED* overlapped,
                              uint32_t timeout);

    // Discards the receive and the transmit buffer.
    uint32_t Purge();
    // Event bits of the last wait that are in the mask; clears the event bits.
    uint32_t TakeEvents();

    // 0 available, 1 no such device, 2 access denied, -1 any other error.
    static int ProbePort(platform::StringView device);
    // A break held for 100 ms.
    uint32_t SendBreak();
    // Modem lines: 1 on, 0 off or on error.
    int IsCtsOn();
    int IsDsrOn();
    int IsRingOn();
    int IsCarrierOn();

    bool IsOpen() const { return m_hPort.IsOpen(); }
    uint32_t GetLastError() const { return m_dwLastError; }

protected:
    // First step of every operation on the device: last error 0, or 6 when not open.
    bool CheckOpen();
    uint32_t SetError(uint32_t code) { return m_dwLastError = code; }
    // Refusal of overlapped I/O and finite time-outs; true when refused.
    bool RefuseUnsupported(COMM_OVERLAPPED* overlapped, uint32_t timeout);
    int ModemLine(uint32_t bit);

public:
    std::atomic<int32_t> m_nReadMode{0};  // 1 event mode, 0 poll mode; set by the owner

protected:
    std::atomic<uint32_t> m_dwLastError{0};
    platform::SerialDevice m_hPort;
    std::atomic<uint32_t> m_dwEvents{0};
    std::atomic<uint32_t> m_dwEventMask{0};
    platform::String m_strDevice;
};

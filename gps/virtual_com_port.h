// One virtual COM port: the program's stand-in for the virtual serial port driver. It is a
// pseudo-terminal whose slave end is linked as $VKR_DEV_DIR/COM<n>, so that any program
// that reads NMEA from a serial device can open it, and a bridge thread that serves it the
// bytes of Quintar_Mapping_Memory as they are written, through its own mapping and mutex,
// as the driver does. Registering makes one; destroying it deregisters the port.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/io/ipc.h"
#include "platform/io/pty.h"
#include "platform/base/sync.h"

class CVirtualComPort {
public:
    ~CVirtualComPort();
    CVirtualComPort(const CVirtualComPort&) = delete;
    CVirtualComPort& operator=(const CVirtualComPort&) = delete;

    // Registers COM<n>; nullptr when it cannot be: no pseudo-terminal, no usable node folder
    // (it must be ours and not writable by others), or a node of that name exists already
    // (a port in use, such as the receiver's own).
    static std::unique_ptr<CVirtualComPort> Register(int comNumber);

    int ComNumber() const { return m_nCom; }
    const std::string& NodePath() const { return m_node; }
    const std::string& SlavePath() const { return m_pty.SlavePath(); }

private:
    CVirtualComPort() = default;
    int BridgeThreadProc(uint32_t seen);

    int m_nCom = 0;
    std::string m_node;
    platform::Pty m_pty;
    platform::ipc::SharedMemory m_block;
    platform::ipc::NamedMutex m_mutex;
    int m_wakeFd = -1;
    std::atomic<bool> m_bStop{false};
    platform::Thread m_thread;
};

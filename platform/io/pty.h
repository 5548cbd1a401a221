// Pseudo-terminals that stand in for serial devices: the slave end is what a program opens
// as its serial port (through a node such as dev/COM3 linked to it), the master end plays
// the other side of the line.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class Pty {
public:
    Pty() = default;
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Opens a pair, puts the line in raw mode and keeps one slave fd open (the keeper), so
    // that the master never sees a hang-up while no reader has the slave open. Both fds are
    // non-blocking.
    bool Open();
    void Close();
    bool IsOpen() const { return m_master >= 0; }

    int Master() const { return m_master; }
    int Keeper() const { return m_keeper; }
    const std::string& SlavePath() const { return m_slavePath; }

    // Feeding the line as a device does, whether or not anyone reads it: writes to the
    // master without waiting (what does not fit is dropped, as on a line nobody reads),
    // throws away what readers wrote back, and discards a backlog of more than `maxBacklog`
    // bytes so that a reader that comes late gets fresh data. Returns the bytes taken.
    size_t Feed(const void* data, size_t size, size_t maxBacklog = 2048);
    // Throws away what the slave's side wrote to the line.
    void DrainMaster();

    // Closes the master alone: the slave's readers see a hang-up.
    void CloseMaster();
    void CloseKeeper();

private:
    int m_master = -1;
    int m_keeper = -1;
    std::string m_slavePath;
};

// Creates `node` as a symbolic link to `target`, never replacing anything that exists
// there, except a dangling link into /dev/pts (left by a pseudo-terminal that is gone).
bool CreateDeviceLink(const std::string& node, const std::string& target);
// Removes `node` only when it is still a link to `target`.
bool RemoveDeviceLink(const std::string& node, const std::string& target);

}  // namespace platform

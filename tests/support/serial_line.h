// Serial lines for tests: a folder of COM nodes ($VKR_DEV_DIR points at it while the object
// lives) and pseudo-terminals linked there, whose master end plays the device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/io/pty.h"

class TempDevDir {
public:
    TempDevDir();
    ~TempDevDir();
    TempDevDir(const TempDevDir&) = delete;
    TempDevDir& operator=(const TempDevDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Node(int com) const { return m_path + "/COM" + std::to_string(com); }

private:
    std::string m_path;
    std::string m_oldEnv;
    bool m_hadEnv = false;
};

// A device line on COM<n>: the program under test opens the node, the test writes and
// reads the master.
class FakeLine {
public:
    FakeLine(const TempDevDir& dir, int com);
    ~FakeLine();

    void Send(std::string_view bytes);
    // Whatever reaches the master within `ms` (the first bytes end the wait early when
    // `untilBytes` is reached).
    std::string Receive(int ms, size_t untilBytes = SIZE_MAX);
    // The rate the program set on the line, as the master sees it.
    uint32_t Baud() const;
    // Closes the master: the program's side sees a hang-up.
    void HangUp() { m_pty.CloseMaster(); }
    platform::Pty& Pty() { return m_pty; }
    const std::string& Node() const { return m_node; }

private:
    platform::Pty m_pty;
    std::string m_node;
};

// Reads `path` as a whole.
std::string ReadWholeFile(const std::string& path);

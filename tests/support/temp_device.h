// A device tree in a fresh temporary folder: <tmp>/root is the device root and
// <tmp>/root/vkr the program folder. The file layer is pointed at it while the object
// lives, and the folder is removed afterwards. The program's shared-memory blocks and
// mutexes get a name prefix of their own meanwhile, so that tests running side by side
// (and a copy of the program) never meet.
#pragma once

#include <string>

#include "platform/base/text.h"
#include "support/ipc_prefix.h"

class TempDevice {
public:
    TempDevice();
    ~TempDevice();
    TempDevice(const TempDevice&) = delete;
    TempDevice& operator=(const TempDevice&) = delete;

    const std::string& Root() const { return m_root; }        // host path of "\"
    const std::string& Program() const { return m_program; }  // host path of the program folder
    // Host path of a file in the program folder.
    std::string ProgramFile(const std::string& name) const { return m_program + "/" + name; }

    // Writes a file (host path relative to the device root), creating its folders.
    void WriteFile(const std::string& relative, const std::string& bytes) const;
    std::string ReadFile(const std::string& relative) const;  // empty when missing

private:
    ScopedIpcPrefix m_ipc;
    std::string m_base;
    std::string m_root;
    std::string m_program;
};

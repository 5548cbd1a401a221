/*
 * Gives a test its own IPC names, such as "vkrtest.1234.0." for the first object of process 1234.
 * Leftover objects are unlinked on entry and again on exit.
 */
#include "support/ipc_prefix.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/io/ipc.h"

namespace {
std::atomic<int> g_serial{0};
}

ScopedIpcPrefix::ScopedIpcPrefix(std::vector<std::string> blocks, std::vector<std::string> mutexes)
    : m_prefix("vkrtest." + std::to_string(getpid()) + "." + std::to_string(g_serial++) + "."),
      m_blocks(std::move(blocks)),
      m_mutexes(std::move(mutexes)) {
    if (const char* previous = std::getenv("VKR_IPC_PREFIX")) {
        m_hadPrevious = true;
        m_previous = previous;
    }
    setenv("VKR_IPC_PREFIX", m_prefix.c_str(), 1);
    Unlink();
}

ScopedIpcPrefix::~ScopedIpcPrefix() {
    // Before the old prefix returns, since the names are to be removed under this object's prefix.
    Unlink();
    if (m_hadPrevious)
        setenv("VKR_IPC_PREFIX", m_previous.c_str(), 1);
    else
        unsetenv("VKR_IPC_PREFIX");
}

void ScopedIpcPrefix::Unlink() {
    for (const std::string& b : m_blocks) platform::ipc::SharedMemory::Unlink(b);
    for (const std::string& m : m_mutexes) platform::ipc::NamedMutex::Unlink(m);
}

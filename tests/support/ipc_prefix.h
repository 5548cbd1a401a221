// A name prefix of the test's own for shared memory and named mutexes
// ($VKR_IPC_PREFIX while the object lives; the prefix before it comes back afterwards);
// the objects named are removed at the end.
#pragma once

#include <string>
#include <vector>

class ScopedIpcPrefix {
public:
    // `blocks` and `mutexes`: the names the test's code creates.
    ScopedIpcPrefix(std::vector<std::string> blocks, std::vector<std::string> mutexes);
    ~ScopedIpcPrefix();
    ScopedIpcPrefix(const ScopedIpcPrefix&) = delete;
    ScopedIpcPrefix& operator=(const ScopedIpcPrefix&) = delete;

    const std::string& Prefix() const { return m_prefix; }

private:
    void Unlink();
    std::string m_prefix;
    bool m_hadPrevious = false;
    std::string m_previous;  // the prefix in force before, restored at the end
    std::vector<std::string> m_blocks;
    std::vector<std::string> m_mutexes;
};

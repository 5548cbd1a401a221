// A folder on a small tmpfs of its own that can be made to refuse writes as a storage card
// does: read-only (its write protection on) or full (no room left). Mounting needs the
// right to (root in the test containers); Ok() is false without it, and the tests that
// need one skip.
#pragma once

#include <string>

class RefusingFolder {
public:
    // Mounts a tmpfs of `bytes` at the host folder `path` (made when missing). What the
    // folder held before is hidden until the object goes.
    explicit RefusingFolder(std::string path, size_t bytes = 512 * 1024);
    ~RefusingFolder();  // unmounts
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;

    bool Ok() const { return m_mounted; }
    const std::string& Error() const { return m_error; }

    enum class Mode { Writable, ReadOnly, Full };
    // ReadOnly remounts it read-only; Full fills what room is left with a file of its
    // own; Writable undoes either.
    bool Set(Mode mode);

private:
    std::string m_path, m_error;
    bool m_mounted = false;
};

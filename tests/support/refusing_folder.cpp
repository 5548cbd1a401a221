/*
 * Mounts a tmpfs over a folder and changes how it takes writes by remounting it or filling it up.
 * A failed mount leaves the reason in m_error and the object inert: Set then returns false and the
 * destructor does nothing.
 */
#include "support/refusing_folder.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

const char kFiller[] = "/.filler";

}  // namespace

RefusingFolder::RefusingFolder(std::string path, size_t bytes) : m_path(std::move(path)) {
    // The error is not looked at: without the folder the mount below fails and reports it.
    std::error_code ec;
    std::filesystem::create_directories(m_path, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", m_path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        m_error = std::string("cannot mount a tmpfs at ") + m_path + ": " + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

RefusingFolder::~RefusingFolder() {
    if (!m_mounted) return;
    // A plain unmount fails while something in the folder is still open; the detach then takes it
    // out of the tree at once.
    if (umount2(m_path.c_str(), 0) != 0) umount2(m_path.c_str(), MNT_DETACH);
}

bool RefusingFolder::Set(Mode mode) {
    if (!m_mounted) return false;
    const unsigned long ro = mode == Mode::ReadOnly ? MS_RDONLY : 0;
    // The remount comes before the filler is touched, since a read-only folder would let it be
    // neither removed nor written.
    if (mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT | ro, nullptr) != 0) {
        m_error = std::string("cannot remount ") + m_path + ": " + std::strerror(errno);
        return false;
    }
    if (mode == Mode::ReadOnly) return true;
    std::error_code ec;
    std::filesystem::remove(m_path + kFiller, ec);
    if (mode == Mode::Writable) return true;
    // Full: write until the file system says there is no room.
    std::ofstream filler(m_path + kFiller, std::ios::binary);
    const std::vector<char> block(4096, 0);
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    return true;
}

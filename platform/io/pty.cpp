/*
 * Runs a raw pseudo-terminal pair that bytes are fed into, and manages symbolic links that give
 * such a terminal a fixed path. Open obtains both descriptors and the slave's path, Feed writes to
 * the master, and Close resets all three. The object keeps its own slave descriptor open so that
 * the master sees no hang-up when another reader closes its end. Both descriptors are
 * non-blocking, which the read and write loops rely on to finish.
 */
#include "platform/io/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

Pty::~Pty() { Close(); }

bool Pty::Open() {
    Close();
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) return false;
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return false;
    }
    int keeper = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (keeper < 0) {
        close(master);
        return false;
    }
    termios t{};
    if (tcgetattr(keeper, &t) == 0) {
        // Raw mode passes bytes through unchanged, with no echo, line editing or newline
        // translation. With VMIN and VTIME both 0, a read returns at once with whatever is
        // waiting.
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(keeper, TCSANOW, &t);
    }
    m_master = master;
    m_keeper = keeper;
    m_slavePath = name;
    return true;
}

void Pty::CloseMaster() {
    if (m_master >= 0) close(m_master);
    m_master = -1;
}

void Pty::CloseKeeper() {
    if (m_keeper >= 0) close(m_keeper);
    m_keeper = -1;
}

size_t Pty::Feed(const void* data, size_t size, size_t maxBacklog) {
    if (m_master < 0) return 0;
    DrainMaster();
    int waiting = 0;
    // Going over the limit discards all unread input, not just the excess: with maxBacklog 4096,
    // 4096 waiting bytes stay but 5000 are all dropped before the new data goes in.
    if (m_keeper >= 0 && ioctl(m_keeper, TIOCINQ, &waiting) == 0 && static_cast<size_t>(waiting) > maxBacklog)
        tcflush(m_keeper, TCIFLUSH);
    size_t done = 0;
    const char* p = static_cast<const char*>(data);
    while (done < size) {
        ssize_t n = write(m_master, p + done, size - done);
        if (n <= 0) break;  // full (EAGAIN) or gone: the rest is dropped
        done += static_cast<size_t>(n);
    }
    return done;
}

// Throws away what the slave side wrote; left unread, it would fill the terminal's buffer and
// stall that writer.
void Pty::DrainMaster() {
    if (m_master < 0) return;
    char sink[1024];
    while (read(m_master, sink, sizeof sink) > 0) {
    }
}

void Pty::Close() {
    CloseKeeper();
    CloseMaster();
    m_slavePath.clear();
}

namespace {

bool ReadLink(const std::string& node, std::string& target) {
    char buf[PATH_MAX];
    ssize_t n = readlink(node.c_str(), buf, sizeof buf - 1);
    if (n < 0) return false;
    // readlink adds no terminator, so its result sets the length.
    target.assign(buf, static_cast<size_t>(n));
    return true;
}

}  // namespace

bool CreateDeviceLink(const std::string& node, const std::string& target) {
    if (symlink(target.c_str(), node.c_str()) == 0) return true;
    if (errno != EEXIST) return false;
    // A dangling link to a pseudo-terminal that no longer exists is what a program that
    // ended without cleaning up leaves; anything else stays untouched.
    std::string old;
    struct stat st{};
    // stat follows the link, so success means the terminal still exists and the link is in use. A
    // regular file fails in ReadLink and is kept.
    if (!ReadLink(node, old) || old.rfind("/dev/pts/", 0) != 0 || stat(node.c_str(), &st) == 0) return false;
    if (unlink(node.c_str()) != 0) return false;
    return symlink(target.c_str(), node.c_str()) == 0;
}

// Comparing the target first leaves alone a link that has since been pointed at another terminal.
bool RemoveDeviceLink(const std::string& node, const std::string& target) {
    std::string old;
    if (!ReadLink(node, old) || old != target) return false;
    return unlink(node.c_str()) == 0;
}

}  // namespace platform

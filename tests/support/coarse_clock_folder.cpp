/*
 * Builds an ext2 file system inside an image file and mounts it over the given folder. The
 * constructor makes a scratch folder and calls Mount(), which formats the image, ties it to a loop
 * device and mounts that device; a failure leaves its reason in m_error and the folder unmounted.
 * The destructor undoes the steps in reverse, so the image is deleted only after the unmount.
 */
#include "support/coarse_clock_folder.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/tool_run.h"

namespace {

constexpr off_t kImageBytes = 8 << 20;

std::string Why(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

CoarseClockFolder::CoarseClockFolder(std::string path) : m_path(std::move(path)) {
    std::error_code ec;
    std::filesystem::create_directories(m_path, ec);
    std::string tmpl = (std::filesystem::temp_directory_path() / "vkr-card-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        m_error = Why("cannot make a folder for the card's image");
        return;
    }
    // Set only once the folder exists: the destructor takes an empty m_scratch to mean there is
    // nothing to remove.
    m_scratch = tmpl;
    m_mounted = Mount();
}

bool CoarseClockFolder::Mount() {
    std::string mkfs;
    for (const char* candidate : {"/usr/sbin/mkfs.ext2", "/sbin/mkfs.ext2"})
        if (access(candidate, X_OK) == 0) mkfs = candidate;
    if (mkfs.empty()) {
        m_error = "mkfs.ext2 (e2fsprogs) is not installed";
        return false;
    }
    const std::string image = m_scratch + "/card.img";
    const int imageFd = open(image.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (imageFd < 0 || ftruncate(imageFd, kImageBytes) != 0) {
        m_error = Why("cannot make the card's image " + image);
        if (imageFd >= 0) close(imageFd);
        return false;
    }
    // -F because the target is a plain file, not a block device; -I 128 asks for the small inodes.
    const ToolRun made = RunTool(mkfs, {"-q", "-F", "-I", "128", image}, m_scratch);
    if (made.status != 0) {
        m_error = "mkfs.ext2 failed: " + made.err;
        close(imageFd);
        return false;
    }

    // A free loop device over the image, let go of by the kernel once it is unmounted.
    const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        m_error = Why("no loop devices (/dev/loop-control)");
        close(imageFd);
        return false;
    }
    int loopFd = -1;
    std::string device;
    for (int attempt = 0; attempt < 5 && loopFd < 0; ++attempt) {
        const int n = ioctl(control, LOOP_CTL_GET_FREE);
        if (n < 0) break;
        device = "/dev/loop" + std::to_string(n);
        loopFd = open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (loopFd < 0) break;
        loop_config config{};
        config.fd = static_cast<uint32_t>(imageFd);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (ioctl(loopFd, LOOP_CONFIGURE, &config) != 0) {
            // close() may overwrite errno, which both the EBUSY test and the message after the
            // loop depend on.
            const int error = errno;
            close(loopFd);
            loopFd = -1;
            errno = error;
            if (error != EBUSY) break;  // taken by someone else in between: another one
        }
    }
    if (loopFd < 0) m_error = Why("cannot set up a loop device" + (device.empty() ? "" : " (" + device + ")"));
    close(control);
    close(imageFd);
    if (loopFd < 0) return false;
    // loopFd has to stay open up to here: with LO_FLAGS_AUTOCLEAR the last close would detach the
    // image before the mount takes its own hold.
    const bool mounted = mount(device.c_str(), m_path.c_str(), "ext2", 0, nullptr) == 0;
    if (!mounted) m_error = Why("cannot mount " + device + " at " + m_path);
    close(loopFd);  // the mount holds the device now; without one it goes with this
    return mounted;
}

CoarseClockFolder::~CoarseClockFolder() {
    // A plain unmount fails while a file in the folder is still open; MNT_DETACH then takes it out
    // of the tree at once and finishes when the last user goes.
    if (m_mounted && umount2(m_path.c_str(), 0) != 0) umount2(m_path.c_str(), MNT_DETACH);
    std::error_code ec;
    if (!m_scratch.empty()) std::filesystem::remove_all(m_scratch, ec);
}

// A folder on a small ext2 file system of its own with 128-byte inodes, whose file times
// step by whole seconds as a memory card's do. The file system lives in an image file
// mounted through a loop device; mounting needs the right to (root in the test containers)
// and mkfs.ext2. Ok() is false without them, and the tests that need one skip.
#pragma once

#include <string>

class CoarseClockFolder {
public:
    // Mounts the file system at the host folder `path` (made when missing). What the folder
    // held before is hidden until the object goes.
    explicit CoarseClockFolder(std::string path);
    ~CoarseClockFolder();  // unmounts and removes the image
    CoarseClockFolder(const CoarseClockFolder&) = delete;
    CoarseClockFolder& operator=(const CoarseClockFolder&) = delete;

    bool Ok() const { return m_mounted; }
    const std::string& Error() const { return m_error; }

private:
    bool Mount();

    std::string m_path, m_scratch, m_error;
    bool m_mounted = false;
};

/*
 * Reads a file through an optional in-memory window and writes straight to it. The class keeps its
 * own position and size, and Read and Write seek the handle to m_nPosition before touching the
 * file, so they don't depend on where an earlier call left the file pointer. Reads smaller than
 * the window are tried there first, with one refill around the position on a miss; others go
 * direct. A write empties the window. Opening, reading, writing and seeking go through a table of
 * function pointers, for which the POSIX set is given here.
 */
#include "core/buffered_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/base/fs.h"

// ---- The file operations ------------------------------------------------------------------

namespace {

// Returns a descriptor, or -1. Writing creates a missing file and empties an existing one unless
// openAlways is set.
int PosixOpen(const char* hostPath, int write, int openAlways) {
    int flags = O_CLOEXEC;
    if (write)
        flags |= O_WRONLY | O_CREAT | (openAlways ? 0 : O_TRUNC);
    else
        flags |= O_RDONLY | O_NONBLOCK;  // never wait for the writer of a pipe
    int fd;
    // A signal can interrupt the call before it does anything; that is no failure, so it is tried
    // again.
    do {
        fd = open(hostPath, flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    // A directory opens for reading without an error, so it has to be turned away here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Success with a done count of 0 means the end of the file; a return of 0 means an error.
int PosixRead(int handle, void* buffer, uint32_t count, uint32_t* done) {
    ssize_t n;
    do {
        n = read(handle, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        *done = 0;
        return 0;
    }
    *done = static_cast<uint32_t>(n);
    return 1;
}

int PosixWrite(int handle, const void* buffer, uint32_t count, uint32_t* done) {
    ssize_t n;
    do {
        n = write(handle, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        *done = 0;
        return 0;
    }
    *done = static_cast<uint32_t>(n);
    return 1;
}

int64_t PosixSeek(int handle, int32_t distance, int method) {
    // 0 is the start, 1 the current position; other values count from the end.
    const int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
    off_t r = lseek(handle, distance, whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

const BUFFERED_FILE_OPS kPosixOps = {PosixOpen, PosixRead, PosixWrite, PosixSeek};

// A position reported by the file pointer, kept within the 32-bit positions of the file.
uint32_t ToPosition(int64_t pos) {
    if (pos < 0) return 0;
    return pos > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(pos);
}

}  // namespace

const BUFFERED_FILE_OPS& PosixFileOps() { return kPosixOps; }

// ---- CBufferedFile ------------------------------------------------------------------------

CBufferedFile::CBufferedFile(const BUFFERED_FILE_OPS& ops)
    : m_pfnOpen(ops.pfnOpen), m_pfnRead(ops.pfnRead), m_pfnWrite(ops.pfnWrite), m_pfnSeek(ops.pfnSeek) {}

CBufferedFile::~CBufferedFile() { Close(); }

// Also right for a half-built window, whose pData is still null: deleting null does nothing.
void CBufferedFile::FreeWindow() {
    if (m_pWindow) {
        delete[] m_pWindow->pData;
        delete m_pWindow;
        m_pWindow = nullptr;
    }
    m_nWindowSize = 0;
}

void CBufferedFile::Close() {
    if (m_hFile != -1) {
        // This goes to the system and not through the table, so pfnOpen has to return a real
        // descriptor.
        close(m_hFile);
        m_hFile = -1;
    }
    m_nPosition = 0;
    m_nSize = 0;
    FreeWindow();
}

// Closes the file held before, even if the new one then fails to open. modeNoTruncate matters only
// together with modeWrite.
int CBufferedFile::OpenFile(platform::StringView name, uint32_t flags) {
    Close();
    const int write = (flags & modeWrite) ? 1 : 0;
    const int openAlways = write && (flags & modeNoTruncate) ? 1 : 0;
    int fd = m_pfnOpen(platform::fs::ToHost(name).c_str(), write, openAlways);
    if (fd < 0) return 0;
    m_hFile = fd;
    m_nPosition = 0;
    // The size is the offset of the end; the second seek goes back to the start.
    const int64_t size = m_pfnSeek(m_hFile, 0, 2);
    if (size < 0 || m_pfnSeek(m_hFile, 0, 0) < 0) {
        // Pipes and terminals have no size and no positions to read at.
        Close();
        return 0;
    }
    m_nSize = ToPosition(size);
    return 1;
}

int CBufferedFile::OpenNoWindow(platform::StringView name, uint32_t flags) { return OpenFile(name, flags); }

// A window size of 0 opens without a window. If the window can't be allocated the file is closed
// again and the call fails.
int CBufferedFile::Open(platform::StringView name, uint32_t flags, uint32_t windowSize) {
    if (!OpenFile(name, flags)) return 0;
    if (windowSize == 0) return 1;
    m_pWindow = new (std::nothrow) BUFFER_WINDOW{nullptr, 0, 0};
    if (m_pWindow) m_pWindow->pData = new (std::nothrow) uint8_t[windowSize];
    if (!m_pWindow || !m_pWindow->pData) {
        Close();
        return 0;
    }
    m_nWindowSize = windowSize;
    // The window starts out holding the head of the file, so first small reads need no refill.
    m_pWindow->dwLength = RawRead(m_pWindow->pData, windowSize);
    m_pfnSeek(m_hFile, 0, 0);
    return 1;
}

// Loops because one read may deliver less than asked. Returns the bytes obtained, fewer than count
// at the end of the file or on an error.
uint32_t CBufferedFile::RawRead(void* buffer, uint32_t count) {
    if (m_hFile == -1 || !buffer) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        const uint32_t chunk = std::min(count - total, kChunkSize);
        uint32_t got = 0;
        if (!m_pfnRead(m_hFile, out + total, chunk, &got) || got == 0) break;
        total += std::min(got, chunk);
    }
    return total;
}

uint32_t CBufferedFile::RawWrite(const void* buffer, uint32_t count) {
    if (m_hFile == -1 || !buffer) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        const uint32_t chunk = std::min(count - total, kChunkSize);
        uint32_t done = 0;
        if (!m_pfnWrite(m_hFile, in + total, chunk, &done) || done == 0) break;
        total += std::min(done, chunk);
    }
    return total;
}

int64_t CBufferedFile::RawSeek(int32_t distance, int method) {
    if (m_hFile == -1) return -1;
    return m_pfnSeek(m_hFile, distance, method);
}

// Needs a window. Copies all of count, or the rest of the file if the window reaches its end;
// otherwise returns 0 and the caller refills. With bytes 100 to 149 held, 20 bytes at 140 give 10
// if the file is 150 long, and 0 if it is longer.
uint32_t CBufferedFile::LookupWindow(void* destination, uint32_t count) {
    const BUFFER_WINDOW& w = *m_pWindow;
    if (m_nPosition < w.dwStart) return 0;
    // Summed in 64 bits, as start plus length could wrap near the 32-bit limit.
    const uint64_t end = uint64_t(w.dwStart) + w.dwLength;
    const uint64_t want = uint64_t(m_nPosition) + count;
    uint32_t n = 0;
    if (want <= end) {
        n = count;
    } else if (end == m_nSize && want > m_nSize) {
        if (m_nPosition > m_nSize) return 0;
        n = m_nSize - m_nPosition;
    } else {
        return 0;
    }
    std::memcpy(destination, w.pData + (m_nPosition - w.dwStart), n);
    m_nPosition = std::min(m_nPosition + n, m_nSize);
    return n;
}

// Returns the bytes copied and moves the position past them; 0 stands for the end of the file as
// well as for a failure.
uint32_t CBufferedFile::Read(void* destination, uint32_t count) {
    if (!destination || count == 0 || m_hFile == -1) return 0;
    if (m_pWindow && count < m_nWindowSize) {
        if (uint32_t n = LookupWindow(destination, count)) return n;
        // Refill around the position, half a window on either side.
        const uint32_t half = m_nWindowSize / 2;
        // With a 4096-byte window and position 10000 the refill starts at 7952 and ends before
        // 12048. A read of over 2048 bytes there still misses, unless the file ends within the
        // window, and goes direct.
        const uint32_t start = m_nPosition > half ? m_nPosition - half : 0;
        const int64_t at = m_pfnSeek(m_hFile, static_cast<int32_t>(start), 0);
        if (at >= 0) {
            m_pWindow->dwStart = ToPosition(at);
            m_pWindow->dwLength = RawRead(m_pWindow->pData, m_nWindowSize);
            if (uint32_t n = LookupWindow(destination, count)) return n;
        } else {
            m_pWindow->dwLength = 0;
        }
    }
    // Direct read at the position.
    if (m_pfnSeek(m_hFile, static_cast<int32_t>(m_nPosition), 0) < 0) return 0;
    const uint32_t got = RawRead(destination, count);
    // The position is taken back from the file; if that fails, it is worked out from the bytes
    // read.
    const int64_t now = m_pfnSeek(m_hFile, 0, 1);
    m_nPosition = now >= 0 ? ToPosition(now) : m_nPosition + got;
    return got;
}

// May write fewer bytes than asked; the position moves by what was written.
uint32_t CBufferedFile::Write(const void* source, uint32_t count) {
    if (m_hFile == -1 || !source || count == 0) return 0;
    if (m_pfnSeek(m_hFile, static_cast<int32_t>(m_nPosition), 0) < 0) return 0;
    const uint32_t done = RawWrite(source, count);
    m_nPosition += done;
    // Writing may have lengthened the file, so the size is measured again before the pointer goes
    // back.
    const int64_t size = m_pfnSeek(m_hFile, 0, 2);
    if (size >= 0) m_nSize = ToPosition(size);
    m_pfnSeek(m_hFile, static_cast<int32_t>(m_nPosition), 0);
    // The window may hold bytes that were just overwritten.
    if (m_pWindow) m_pWindow->dwLength = 0;
    return done;
}

// Only m_nPosition changes; the handle is moved by the next read or write. A target outside the
// file, on either side, lands at its end: in a 100-byte file, offset -10 from the start gives 100.
// An unknown origin returns 0 and moves nothing.
uint32_t CBufferedFile::Seek(int32_t offset, int origin) {
    int64_t base;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = m_nPosition; break;
        case 2: base = m_nSize; break;
        default: return 0;
    }
    const int64_t r = base + offset;
    m_nPosition = (r < 0 || r > int64_t(m_nSize)) ? m_nSize : static_cast<uint32_t>(r);
    return m_nPosition;
}

// Asks the file itself and leaves m_nSize as it was, then puts the file pointer back. A failed
// seek counts as length 0.
uint32_t CBufferedFile::GetLength() {
    if (m_hFile == -1) return 0;
    const int64_t size = m_pfnSeek(m_hFile, 0, 2);
    m_pfnSeek(m_hFile, static_cast<int32_t>(m_nPosition), 0);
    return ToPosition(size);
}

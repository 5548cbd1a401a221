// A data file read in pieces through a read window: small reads are served from the
// window, large ones go to the file in chunks of at most 102400 bytes. The file itself is
// reached through a table of four operations (open, read, write, move the file pointer),
// which tests replace to count the calls.
#pragma once

#include <cstdint>

#include "platform/base/text.h"

// The four file operations. Handles are POSIX descriptors; -1 is the only failure value.
struct BUFFERED_FILE_OPS {
    // Opens a host path; `write` opens for writing (else reading an existing file), and
    // then `openAlways` keeps an existing file instead of replacing it. -1 on failure.
    int (*pfnOpen)(const char* hostPath, int write, int openAlways);
    // Reads at most `count` bytes; 0 on failure, else 1 with `*done` the count read.
    int (*pfnRead)(int handle, void* buffer, uint32_t count, uint32_t* done);
    // Writes at most `count` bytes; 0 on failure, else 1 with `*done` the count written.
    int (*pfnWrite)(int handle, const void* buffer, uint32_t count, uint32_t* done);
    // Moves the file pointer (method 0 from the start, 1 from the current position,
    // 2 from the end); the new position, or -1 on failure.
    int64_t (*pfnSeek)(int handle, int32_t distance, int method);
};

// The table bound to open/read/write/lseek.
const BUFFERED_FILE_OPS& PosixFileOps();

// The part of the file held in memory.
struct BUFFER_WINDOW {
    uint8_t* pData;    // m_nWindowSize bytes
    uint32_t dwStart;  // file offset of the first byte held
    uint32_t dwLength; // number of valid bytes
};

class CBufferedFile {
public:
    // File-mode bits of Open: bit 0 opens for writing, and then bit 13 keeps an existing
    // file. Other bits are ignored.
    enum { modeWrite = 0x0001, modeNoTruncate = 0x2000 };
    static constexpr uint32_t kChunkSize = 102400;

    explicit CBufferedFile(const BUFFERED_FILE_OPS& ops = PosixFileOps());
    virtual ~CBufferedFile();
    CBufferedFile(const CBufferedFile&) = delete;
    CBufferedFile& operator=(const CBufferedFile&) = delete;

    // Opens a device path with a read window of `windowSize` bytes, filled from the start.
    // 1 when open, else 0. A file that cannot be positioned (a pipe, a terminal) does not
    // open.
    int Open(platform::StringView name, uint32_t flags, uint32_t windowSize);
    // The same without a window: every read goes to the file.
    int OpenNoWindow(platform::StringView name, uint32_t flags);
    // Copies up to `count` bytes at the current position; the count copied (0 when closed).
    uint32_t Read(void* destination, uint32_t count);
    // Writes at the current position and advances it; the size is taken from the file again.
    uint32_t Write(const void* source, uint32_t count);
    // Origin 0 start, 1 current, 2 end. A result beyond the size (or before the start)
    // becomes the size. The new position; 0 for an unknown origin, position unchanged.
    uint32_t Seek(int32_t offset, int origin);
    void SeekToBegin() { m_nPosition = 0; }
    // The file's size as the file system reports it now (the kept size is not changed).
    uint32_t GetLength();
    void Close();

    int IsOpen() const { return m_hFile != -1 ? 1 : 0; }
    uint32_t GetPosition() const { return m_nPosition; }
    void SetPosition(uint32_t position) { m_nPosition = position > m_nSize ? m_nSize : position; }

    // The file operations without the window: chunked read and write at the file pointer,
    // and a move of the file pointer.
    uint32_t RawRead(void* buffer, uint32_t count);
    uint32_t RawWrite(const void* buffer, uint32_t count);
    int64_t RawSeek(int32_t distance, int method);

private:
    int OpenFile(platform::StringView name, uint32_t flags);
    uint32_t LookupWindow(void* destination, uint32_t count);
    void FreeWindow();

    BUFFER_WINDOW* m_pWindow = nullptr;
    uint32_t m_nPosition = 0;
    uint32_t m_nWindowSize = 0;
    uint32_t m_nSize = 0;
    int m_hFile = -1;
    int (*m_pfnOpen)(const char*, int, int);
    int (*m_pfnRead)(int, void*, uint32_t, uint32_t*);
    int (*m_pfnWrite)(int, const void*, uint32_t, uint32_t*);
    int64_t (*m_pfnSeek)(int, int32_t, int);
};

/*
 * Decides whether a warning-point database can be used before its records are read. One routine
 * runs the checks and pulls bytes through a caller's read function, so an open file and an image
 * in memory can pass the same tests. The header and signature come first, then the checksum over
 * the whole data, and the record count last. The first failure ends the run and is returned as a
 * code.
 */
#include "warning/point_db_check.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <unistd.h>

#include "warning/point_codec.h"
#include "warning/point_db_config.h"

const char* DescribePointDbCheck(PointDbCheck check) {
    switch (check) {
        case PointDbCheck::Ok: return "ok";
        case PointDbCheck::AlreadyOpen: return "a database is already open";
        case PointDbCheck::CannotOpen: return "cannot open the file";
        case PointDbCheck::OutOfMemory: return "out of memory";
        case PointDbCheck::ShortHeader: return "file shorter than the 54-byte header";
        case PointDbCheck::BadSignature: return "signature mismatch";
        case PointDbCheck::ReadError: return "read error";
        case PointDbCheck::BadCrc: return "CRC mismatch";
        case PointDbCheck::CountTooLarge: return "record count larger than the file holds";
    }
    return "unknown result";
}

// Loops because pread may return fewer bytes than asked. It takes its own offset and leaves the
// descriptor's file position alone. An error after some bytes were read still returns -1.
int64_t ReadFileAt(int fd, uint64_t offset, uint8_t* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = pread(fd, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(got);
}

// `length` is set only on Ok, while `header` is already filled when a later check fails.
PointDbCheck VerifyPointDb(const PointDbReader& read, DB_HEADER& header, uint64_t& length) {
    uint8_t stored[kDbHeaderSize];
    int64_t got = read(0, stored, kDbHeaderSize);
    if (got < 0) return PointDbCheck::ReadError;
    if (static_cast<size_t>(got) < kDbHeaderSize) return PointDbCheck::ShortHeader;
    DecodeDbHeader(stored, header);
    if (std::memcmp(header.bySignature, kDbSignature, kDbSignatureSize) != 0) return PointDbCheck::BadSignature;

    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kDbCrcChunk]);
    if (!chunk) return PointDbCheck::OutOfMemory;
    // The checksum is computed with its own field as zero, as when the file was built; header.wCrc
    // already holds the stored value.
    stored[kDbCrcOffset] = 0;
    stored[kDbCrcOffset + 1] = 0;
    uint16_t crc = Crc16(stored, kDbHeaderSize);
    uint64_t offset = kDbHeaderSize;
    for (;;) {
        got = read(offset, chunk.get(), kDbCrcChunk);
        if (got < 0) return PointDbCheck::ReadError;
        crc = Crc16Update(crc, chunk.get(), static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
        // A short read marks the end. When the body is an exact multiple of the chunk size, one
        // more read returns 0 and ends the loop.
        if (static_cast<size_t>(got) < kDbCrcChunk) break;
    }
    if (crc != header.wCrc) return PointDbCheck::BadCrc;

    // Record indices are signed 32-bit values in every caller.
    if (header.dwCount > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        kDbHeaderSize + uint64_t{kDbRecordSize} * header.dwCount > offset)
        return PointDbCheck::CountTooLarge;
    length = offset;
    return PointDbCheck::Ok;
}

PointDbCheck VerifyPointDbImage(const uint8_t* data, size_t size, DB_HEADER& header) {
    uint64_t length = 0;
    return VerifyPointDb(
        [data, size](uint64_t offset, uint8_t* buffer, size_t want) -> int64_t {
            // Zero bytes report the end of the data; the test also keeps the subtraction below
            // from wrapping.
            if (offset >= size) return 0;
            size_t n = std::min<size_t>(want, size - static_cast<size_t>(offset));
            std::memcpy(buffer, data + offset, n);
            return static_cast<int64_t>(n);
        },
        header, length);
}

// The checks a database file must pass before its records are used: a whole header, the
// signature, the CRC over the whole file, and a record count that the file can hold.
#pragma once

#include <cstdint>
#include <functional>

#include "warning/db_record.h"

enum class PointDbCheck {
    Ok,
    AlreadyOpen,
    CannotOpen,
    OutOfMemory,
    ShortHeader,
    BadSignature,
    ReadError,
    BadCrc,
    CountTooLarge,
};

// A short English description of a result, for tools and logs.
const char* DescribePointDbCheck(PointDbCheck check);

// Reads up to `size` bytes at `offset`: the number read (fewer only at the end of the
// data), or -1 on an error.
using PointDbReader = std::function<int64_t(uint64_t offset, uint8_t* buffer, size_t size)>;

// Reads up to `size` bytes at `offset` of an open file descriptor, retrying short reads
// and interruptions: the number read, or -1 on an error.
int64_t ReadFileAt(int fd, uint64_t offset, uint8_t* buffer, size_t size);

// Verifies a whole database through `read`: the header decoded into `header`, the data's
// length into `length`. The CRC pass reads the file in chunks of `kDbCrcChunk` bytes.
inline constexpr size_t kDbCrcChunk = 262144;
PointDbCheck VerifyPointDb(const PointDbReader& read, DB_HEADER& header, uint64_t& length);

// Verifies a database held in memory.
PointDbCheck VerifyPointDbImage(const uint8_t* data, size_t size, DB_HEADER& header);

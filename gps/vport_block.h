// The shared-memory block through which the GPS stream reaches other programs (and the
// virtual serial ports): a format shared with them, so its offsets are fixed.
#pragma once

#include <cstddef>
#include <cstdint>

// 4096 bytes: the length of the data (little-endian, at most 2000), the bytes of the last
// block received, and a write counter incremented after every write.
struct VPORT_BLOCK {
    uint8_t length[4];
    uint8_t data[2000];
    uint8_t unused1[2004];
    uint8_t counter[4];
    uint8_t unused2[84];
};
static_assert(sizeof(VPORT_BLOCK) == 4096);
static_assert(offsetof(VPORT_BLOCK, data) == 4);
static_assert(offsetof(VPORT_BLOCK, counter) == 4008);

constexpr size_t kVPortBlockSize = sizeof(VPORT_BLOCK);
constexpr uint32_t kVPortMaxData = 2000;

// Writes `count` bytes (at most 2000 of them) as the block's data and bumps the counter.
// The caller holds the block's mutex.
void WriteVPortBlock(uint8_t* block, const uint8_t* data, size_t count);
// The counter, read on its own (readers poll it without the mutex).
uint32_t ReadVPortCounter(const uint8_t* block);
// The data of the block, the length clamped to 2000 whatever the block says; returns the
// count copied to `out` (room for 2000 bytes). The caller holds the block's mutex.
size_t ReadVPortData(const uint8_t* block, uint8_t* out);

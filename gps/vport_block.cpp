#include "gps/vport_block.h"

#include <atomic>
#include <bit>
#include <cstring>

namespace {

// The counter sits on a 4-byte boundary of a page-aligned mapping; it is read and written
// as one atomic word so that a reader polling it never races the writer.
std::atomic_ref<uint32_t> CounterOf(const uint8_t* block) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(block) + offsetof(VPORT_BLOCK, counter)));
}

uint32_t LoadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void StoreLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The counter is a little-endian word in the format; the host is little-endian too.
static_assert(std::endian::native == std::endian::little);

}  // namespace

void WriteVPortBlock(uint8_t* block, const uint8_t* data, size_t count) {
    const uint32_t n = count < kVPortMaxData ? static_cast<uint32_t>(count) : kVPortMaxData;
    StoreLe32(block + offsetof(VPORT_BLOCK, length), n);
    if (n) std::memcpy(block + offsetof(VPORT_BLOCK, data), data, n);
    CounterOf(block).fetch_add(1, std::memory_order_release);
}

uint32_t ReadVPortCounter(const uint8_t* block) { return CounterOf(block).load(std::memory_order_acquire); }

size_t ReadVPortData(const uint8_t* block, uint8_t* out) {
    uint32_t n = LoadLe32(block + offsetof(VPORT_BLOCK, length));
    if (n > kVPortMaxData) n = kVPortMaxData;
    std::memcpy(out, block + offsetof(VPORT_BLOCK, data), n);
    return n;
}

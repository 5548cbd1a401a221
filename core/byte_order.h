// Little-endian fields of the program's binary files and records, read and written byte by
// byte so that no layout of the host's structures reaches a file.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

constexpr uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr void WriteLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void AppendLe16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

constexpr void WriteLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

constexpr uint64_t ReadLe64(const uint8_t* p) { return uint64_t(ReadLe32(p)) | uint64_t(ReadLe32(p + 4)) << 32; }

constexpr void WriteLe64(uint8_t* p, uint64_t v) {
    WriteLe32(p, uint32_t(v));
    WriteLe32(p + 4, uint32_t(v >> 32));
}

// IEEE single-precision values, stored as their 32-bit pattern.
constexpr float ReadLeFloat(const uint8_t* p) { return std::bit_cast<float>(ReadLe32(p)); }
constexpr void WriteLeFloat(uint8_t* p, float v) { WriteLe32(p, std::bit_cast<uint32_t>(v)); }

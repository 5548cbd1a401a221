// MD5 message digest (RFC 1321): add data in pieces, then finish into 16 bytes, which also
// starts a new digest.
#pragma once

#include <cstddef>
#include <cstdint>

class CMd5 {
public:
    CMd5() { Init(); }
    void Init();
    void Update(const void* data, size_t size);
    void Final(uint8_t digest[16]);

private:
    void Transform(const uint8_t block[64]);

    uint32_t m_state[4];
    uint64_t m_nBytes;
    uint8_t m_buffer[64];
};

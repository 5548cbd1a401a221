// Scrambles a 16-byte record in place under three parameters set beforehand, and gives the
// first two big-endian 32-bit words of the result.
#pragma once

#include <cstdint>

class CRecordScrambler {
public:
    void SetParameters(uint32_t multiplier, uint32_t increment, uint32_t rotation);
    void Scramble(uint8_t record[16], uint32_t& first, uint32_t& second) const;

private:
    uint32_t m_multiplier = 1;
    uint32_t m_increment = 0;
    uint32_t m_rotation = 0;
};

/*
 * Mixes the 16 bytes in four rounds, each XORing them with the top byte of a linear congruential
 * generator, adding the preceding byte and rotating the whole. The generator restarts on every
 * call, so equal input and parameters give equal output.
 */
#include "core/record_scrambler.h"

#include <algorithm>

#include "core/geometry.h"

void CRecordScrambler::SetParameters(uint32_t multiplier, uint32_t increment, uint32_t rotation) {
    m_multiplier = multiplier | 1;  // odd, so that the generator runs through all states
    m_increment = increment;
    m_rotation = rotation % 16;
}

void CRecordScrambler::Scramble(uint8_t record[16], uint32_t& first, uint32_t& second) const {
    uint32_t state = m_increment ^ 0x5A5A5A5Au;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 16; ++i) {
            state = state * m_multiplier + m_increment;
            record[i] = static_cast<uint8_t>(record[i] ^ (state >> 24));
            // Byte i - 1 is already mixed here, so a change in one byte carries into those after
            // it.
            if (i > 0) record[i] = static_cast<uint8_t>(record[i] + record[i - 1]);
        }
        std::rotate(record, record + m_rotation, record + 16);
    }
    first = ReadBigEndian32(record);
    second = ReadBigEndian32(record + 4);
}

// What the fuzz targets share: one temporary device tree per fuzzing process (the file
// layer points at it), the input written into it as a program file, a silent notice sink
// and a fatal-exit handler that returns, so that a reader of files runs as it does in the
// program and goes on along its failure path where the program would end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/text.h"

namespace fuzz {

// Makes the device tree (once) and points the file layer at it; removed at exit.
void SetUp();
// Host path of a file in the program folder.
std::string ProgramFile(const std::string& name);
// Device path of a file in the program folder.
platform::String ProgramDevicePath(const std::string& name);
// Writes the bytes as a program file (folders made as needed).
void WriteProgramFile(const std::string& name, const uint8_t* data, size_t size);
void RemoveProgramFile(const std::string& name);

// Reads little-endian values from the fuzz input, zero past its end.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) | static_cast<uint32_t>(U16()) << 16; }
    const uint8_t* Rest() const { return m_data + m_at; }
    size_t RestSize() const { return m_size - m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

}  // namespace fuzz

// The NMEA parser fed the receiver's bytes in blocks of every size (the first byte picks
// it), then the same bytes as one text line.
#include <algorithm>

#include "fuzz_support.h"
#include "gps/nmea_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t block = data[0] ? data[0] : size;
    ++data;
    --size;
    CNmeaParser parser;
    for (size_t at = 0; at < size; at += block)
        parser.InputData(data + at, static_cast<int>(std::min(block, size - at)));
    parser.Reset();
    for (size_t i = 0; i < size; ++i) parser.InputChar(data[i]);
    platform::String line(size, u'\0');
    for (size_t i = 0; i < size; ++i) line[i] = static_cast<char16_t>(data[i]);
    parser.ParseLine(line);
    return 0;
}

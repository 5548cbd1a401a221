// Scripts of the radar-module simulator: what the module sends, one command a line (or
// commands separated by ';'), '#' to the end of a line is a comment.
//
//   band k LEVEL [SECONDS]    K band at level 0..3 (code 0x50 + level)
//   band ka LEVEL [SECONDS]   Ka band at level 0..3 (code 0x58 + level)
//   band laser [SECONDS]      laser (code 0x80)
//   clear [SECONDS]           no signal (code 0x55)
//   query                     the query code 0x54; the program must answer AA 54
//   silence SECONDS           nothing
//   raw HEX...                bytes as they are, two hex digits each ("raw AA 13 FF")
//   every MS                  the repeat period of the codes that follow (default 200)
//
// A code given with SECONDS is sent at once and then every period until that time is up;
// without, it is sent once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace radarsim {

struct Step {
    enum Kind { Code, Query, Silence, Raw } kind = Code;
    uint8_t code = 0;          // Code: the byte after 0xAA
    uint32_t durationMs = 0;   // Code: how long it is repeated (0: once); Silence: the pause
    uint32_t periodMs = 200;   // Code: time between two sends
    std::string bytes;         // Raw
    int line = 0;              // script line, for messages
};

// The steps of a script; false with a message naming the line on the first error.
bool ParseScript(std::string_view text, std::vector<Step>& steps, std::string& error);

}  // namespace radarsim

// One queued prompt.
#pragma once

#include <cstdint>

enum { VOICE_ONCE = 0, VOICE_REPEATING = 1, VOICE_CANCELLED = 2 };

struct VOICE_ITEM {
    uint16_t wCode;       // prompt code; 0 = free text
    uint32_t dwHoldBack;  // 1 = not spoken while quiet by speed
    uint32_t dwState;     // VOICE_ONCE, VOICE_REPEATING, VOICE_CANCELLED
    uint32_t dwInterval;  // repeat interval, ms
    uint32_t dwTick;      // tick when queued (once) or last spoken (repeating; 0 when new)
    char16_t szText[128]; // zero-terminated free text
};

// The built-in prompt table: what each prompt code says. A row is spoken as its prefix
// followed by its text; announcements with a distance use the text alone after their own
// distance phrase. Rows whose text is a lower-case word name tone clips of the pack.
#pragma once

#include <cstddef>
#include <cstdint>

struct VOICE_PROMPT {
    uint16_t wId;
    char16_t szPrefix[4];  // "前", "前方" or empty
    char16_t szText[32];
};
static_assert(sizeof(VOICE_PROMPT) == 74);

// The rows, sorted by ascending id.
extern const VOICE_PROMPT g_voicePrompts[];
extern const size_t g_nVoicePrompts;

// The row with this id, or nullptr.
const VOICE_PROMPT* FindVoicePrompt(uint16_t code);

// The prompts the radar link queues, as RecordingPrompts records them.
#pragma once

#include <vector>

#include "support/recording_prompts.h"

using Prompts = std::vector<RecordedPrompt>;

// A band's name (171 + band), held back below the quiet speed.
inline RecordedPrompt Name(uint16_t code) { return {RecordedPrompt::Once, code, {}, 1, 0}; }
// The repeating "di" tone at an interval.
inline RecordedPrompt Tone(uint32_t interval) { return {RecordedPrompt::Repeating, 226, {}, 1, interval}; }
inline RecordedPrompt CancelTone() { return {RecordedPrompt::Cancel, 226, {}, 0, 0}; }

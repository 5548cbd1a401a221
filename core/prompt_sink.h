// Where engines queue what the system says: a prompt code of the built-in prompt table or
// a free text. The central object's prompt queue implements it.
#pragma once

#include <cstdint>

#include "platform/base/text.h"

class IPromptSink {
public:
    virtual ~IPromptSink() = default;
    virtual void QueuePrompt(uint16_t code, uint32_t holdBack) = 0;
    virtual void QueueText(platform::StringView text, uint32_t holdBack) = 0;
    virtual void QueueRepeatingPrompt(uint16_t code, uint32_t interval, uint32_t holdBack) = 0;
    virtual void CancelPrompt(uint16_t code) = 0;
    // Asks the consumer to drop everything queued; a sink that keeps no queue has
    // nothing to drop.
    virtual void RequestClearPrompts() {}
};

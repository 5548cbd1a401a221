// A prompt sink that records what was queued.
#pragma once

#include <mutex>
#include <ostream>
#include <vector>

#include "core/prompt_sink.h"

// One recorded call, flattened so that a test can compare a list of them with ==. Fields that a
// call has no value for are empty or 0: CancelPrompt(5) becomes {Cancel, 5, {}, 0, 0}.
struct RecordedPrompt {
    // The order must stay that of kKinds in PrintTo, which is indexed by this value.
    enum Kind { Once, Text, Repeating, Cancel, Clear } kind;
    uint16_t code;
    platform::String text;
    uint32_t holdBack;
    uint32_t interval;
    bool operator==(const RecordedPrompt&) const = default;
};

// How a failed expectation shows a prompt.
inline void PrintTo(const RecordedPrompt& p, std::ostream* os) {
    static const char* const kKinds[] = {"once", "text", "repeating", "cancel", "clear"};
    *os << kKinds[p.kind] << " " << p.code;
    if (!p.text.empty()) *os << " \"" << platform::Utf16ToUtf8(p.text) << "\"";
    *os << " hold-back " << p.holdBack;
    if (p.interval) *os << " every " << p.interval;
}

class RecordingPrompts : public IPromptSink {
public:
    void QueuePrompt(uint16_t code, uint32_t holdBack) override { Add({RecordedPrompt::Once, code, {}, holdBack, 0}); }
    void QueueText(platform::StringView text, uint32_t holdBack) override {
        Add({RecordedPrompt::Text, 0, platform::String(text), holdBack, 0});
    }
    void QueueRepeatingPrompt(uint16_t code, uint32_t interval, uint32_t holdBack) override {
        Add({RecordedPrompt::Repeating, code, {}, holdBack, interval});
    }
    void CancelPrompt(uint16_t code) override { Add({RecordedPrompt::Cancel, code, {}, 0, 0}); }
    void RequestClearPrompts() override { Add({RecordedPrompt::Clear, 0, {}, 0, 0}); }

    // Swaps the list out under the lock, so a prompt is handed over once and a second Take with no
    // calls in between returns an empty list.
    std::vector<RecordedPrompt> Take() {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<RecordedPrompt> out;
        out.swap(m_items);
        return out;
    }

private:
    // The overrides all come through here, so this one lock keeps calls from other threads apart
    // from each other and from Take.
    void Add(RecordedPrompt p) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_items.push_back(std::move(p));
    }
    std::mutex m_lock;
    std::vector<RecordedPrompt> m_items;
};

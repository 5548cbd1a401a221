// A message sink for tests: installed while the object lives, it records every box shown
// and answers with the scripted buttons in order (then ID_OK for OK boxes, ID_NO for others).
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "core/message_sink.h"

struct ShownMessage {
    platform::String text;
    int type;
    bool operator==(const ShownMessage&) const = default;
};

class ScriptedMessages : public IMessageSink {
public:
    ScriptedMessages() : m_previous(SetMessageSink(this)) {}
    ~ScriptedMessages() override { SetMessageSink(m_previous); }
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    // The buttons pressed in the next boxes.
    void Answer(std::initializer_list<int> buttons) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers.insert(m_answers.end(), buttons);
    }

    int ShowMessage(platform::StringView text, int type, int) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_shown.push_back({platform::String(text), type});
        if (m_answers.empty()) return type == MB_TYPE_OK ? ID_OK : ID_NO;
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    std::vector<ShownMessage> Take() {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<ShownMessage> out;
        out.swap(m_shown);
        return out;
    }

private:
    IMessageSink* m_previous;
    std::mutex m_lock;
    std::deque<int> m_answers;
    std::vector<ShownMessage> m_shown;
};

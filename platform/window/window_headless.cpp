#include "platform/window/window_headless.h"

#include <cstdio>

#include "platform/base/fs.h"
#include "platform/image/image.h"

namespace platform {

HeadlessDisplay::HeadlessDisplay(HeadlessOptions options) : m_options(options) { SetDisplay(this); }

HeadlessDisplay::~HeadlessDisplay() { SetDisplay(nullptr); }

bool HeadlessDisplay::SaveSnapshot(const std::string& hostPath) {
    std::vector<uint8_t> png = EncodePng(Snapshot());
    return !png.empty() && fs::WriteFileAtomic(hostPath, png.data(), png.size());
}

void HeadlessDisplay::AddIdleAction(std::function<bool()> action) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_actions.push_back(std::move(action));
    }
    WakeAllQueues();
}

int HeadlessDisplay::PendingIdleActions() {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_actions.size());
}

void HeadlessDisplay::AnswerMessageBoxes(std::vector<int> answers) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

std::vector<HeadlessDisplay::ShownBox> HeadlessDisplay::MessageBoxes() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_boxes;
}

int HeadlessDisplay::StandardMessageBox(StringView text, StringView caption, unsigned type) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_boxes.push_back({String(text), String(caption), type, CurrentThreadQueue()});
    if (!m_answers.empty()) {
        int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    unsigned kind = type & 0xF;
    return kind == 3 || kind == 4 ? kIdYes : kIdOk;
}

IDisplay::IdleStep HeadlessDisplay::Idle(uint32_t timerDueIn, int turn) {
    // One scripted action per idle turn; an action that did its work lets the loop look again.
    std::function<bool()> action;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_actions.empty()) action = m_actions.front();
    }
    if (action && action()) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_actions.empty()) m_actions.pop_front();
        return {false, 0};
    }
    if (timerDueIn != kInfinite) {
        if (!m_options.clock) return {false, timerDueIn};
        m_options.clock->Advance(timerDueIn);
        return {false, 0};
    }
    if (turn >= m_options.idleTurnLimit) {
        ++m_trips;
        std::fprintf(stderr, "headless display: a thread waited %d idle turns with nothing due; ending its loop\n",
                     turn);
        return {true, 0};
    }
    return {false, m_options.idleWaitMs};
}

}  // namespace platform

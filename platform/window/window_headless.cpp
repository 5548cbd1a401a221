/*
 * Stands in for a real display so that window code can run unattended: it answers message boxes
 * from a script, drives idle time and simulates other programs' windows. The stacking of those
 * windows rests on one rising counter, m_stamp: a raised program takes the next value, and the
 * process's own non-topmost windows share the single value m_ownStamp. Comparing the two tells
 * which side is in front. m_lock guards the scripts, records and program list, and is released
 * before scripted actions, callbacks and foreground notices run, since these may call back into
 * the display.
 */
#include "platform/window/window_headless.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/fs.h"
#include "platform/image/image.h"

namespace platform {

HeadlessDisplay::HeadlessDisplay(HeadlessOptions options) : m_options(options) { SetDisplay(this); }

HeadlessDisplay::~HeadlessDisplay() { SetDisplay(nullptr); }

bool HeadlessDisplay::SaveSnapshot(const std::string& hostPath) {
    std::vector<uint8_t> png = EncodePng(Snapshot());
    // An empty encoding counts as failure, and no file is written.
    return !png.empty() && fs::WriteFileAtomic(hostPath, png.data(), png.size());
}

void HeadlessDisplay::AddIdleAction(std::function<bool()> action) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_actions.push_back(std::move(action));
    }
    // Woken after the action is queued, so a waiting loop can come round to Idle and find it.
    WakeAllQueues();
}

int HeadlessDisplay::PendingIdleActions() {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_actions.size());
}

void HeadlessDisplay::AnswerMessageBoxes(std::vector<int> answers) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Answers add to those still waiting and are used up in order, one per box.
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

std::vector<HeadlessDisplay::ShownBox> HeadlessDisplay::MessageBoxes() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_boxes;
}

int HeadlessDisplay::StandardMessageBox(StringView text, StringView caption, unsigned type) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The box is recorded whether or not an answer is scripted, and the call returns without
    // waiting.
    m_boxes.push_back({String(text), String(caption), type, CurrentThreadQueue()});
    if (!m_answers.empty()) {
        int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    // Without a scripted answer the low four bits choose the default: type 0x24 gives 4 and so
    // kIdYes, while 0x31 gives 1 and so kIdOk.
    unsigned kind = type & 0xF;
    return kind == 3 || kind == 4 ? kIdYes : kIdOk;
}

IDisplay::IdleStep HeadlessDisplay::Idle(uint32_t timerDueIn, int turn) {
    // One scripted action per idle turn; an action that did its work lets the loop look again.
    std::function<bool()> action;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The action is copied and left in the queue, then run without the lock so that it may
        // itself call AddIdleAction. If it returns false it stays at the front for a later turn,
        // and this turn goes on to the timers.
        if (!m_actions.empty()) action = m_actions.front();
    }
    if (action && action()) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_actions.empty()) m_actions.pop_front();
        return {false, 0};
    }
    if (timerDueIn != kInfinite) {
        if (!m_options.clock) return {false, timerDueIn};
        // With a simulated clock, a timer due in 500 ms moves the clock by 500 and the loop looks
        // again at once, with no real wait.
        m_options.clock->Advance(timerDueIn);
        return {false, 0};
    }
    // Reached only when no action did its work and no timer is pending. With a limit of 50, turn
    // 49 still waits idleWaitMs and turn 50 ends the loop.
    if (turn >= m_options.idleTurnLimit) {
        ++m_trips;
        std::fprintf(stderr, "headless display: a thread waited %d idle turns with nothing due; ending its loop\n",
                     turn);
        return {true, 0};
    }
    return {false, m_options.idleWaitMs};
}

}  // namespace platform

namespace platform {

// ---- Other programs' windows on the fake desktop ---------------------------------------------

std::vector<std::pair<WindowId, const HeadlessDisplay::Program*>> HeadlessDisplay::ProgramsTopFirst() const {
    // The pointers lead into m_programs, so callers must hold m_lock until they have finished with
    // the list.
    std::vector<std::pair<WindowId, const Program*>> out;
    for (auto& [id, p] : m_programs) out.emplace_back(id, &p);
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.second->stamp > b.second->stamp; });
    return out;
}

WindowId HeadlessDisplay::AddProgramWindow(const ProgramWindow& window) {
    WindowId id;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        id = m_nextProgram++;
        // The fresh stamp puts a new window above all earlier programs and the process's own
        // non-topmost windows, even if it cannot take focus.
        m_programs[id] = Program{window, ++m_stamp};
    }
    if (window.visible && window.focusable) NoteForeignForeground();
    return id;
}

void HeadlessDisplay::RemoveProgramWindow(WindowId window) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_programs.erase(window);
}

void HeadlessDisplay::ActivateProgramWindow(WindowId window) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_programs.find(window);
        if (it == m_programs.end()) return;
        it->second.stamp = ++m_stamp;
        it->second.window.visible = true;
        // A window that cannot take focus is still raised and shown, but the foreground does not
        // change.
        if (!it->second.window.focusable) return;
    }
    NoteForeignForeground();
}

void HeadlessDisplay::ActivateOwnWindow(WindowId window) {
    // Topmost windows stay out of the stamp order; ScreenWindowFromPoint puts them ahead of every
    // program.
    if (!IsWindow(window) || IsTopmost(window)) return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_ownStamp = ++m_stamp;
    }
    NoteOwnForeground(window, true);
}

std::optional<HeadlessDisplay::ProgramWindow> HeadlessDisplay::GetProgramWindow(WindowId window) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_programs.find(window);
    if (it == m_programs.end()) return std::nullopt;
    return it->second.window;
}

std::vector<HeadlessDisplay::ForeignMessage> HeadlessDisplay::ForeignMessages() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_foreignMessages;
}

WindowId HeadlessDisplay::FindForeignWindow(StringView className, StringView title) {
    std::lock_guard<std::mutex> lock(m_lock);
    // An empty name or title matches anything, but at least one must be given. Hidden windows are
    // found too, and the highest match wins.
    if (className.empty() && title.empty()) return 0;
    for (auto& [id, p] : ProgramsTopFirst()) {
        if (!className.empty() && p->window.className != className) continue;
        if (!title.empty() && p->window.title != title) continue;
        return id;
    }
    return 0;
}

bool HeadlessDisplay::ForeignWindowVisible(WindowId window) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_programs.find(window);
    return it != m_programs.end() && it->second.window.visible;
}

bool HeadlessDisplay::ForeignWindowExists(WindowId window) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_programs.count(window) != 0;
}

bool HeadlessDisplay::ForeignSetForeground(WindowId window) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_programs.find(window);
    if (it == m_programs.end()) return false;
    // Only raises the window: unlike ActivateProgramWindow, it neither shows a hidden one nor
    // sends a foreground notice.
    it->second.stamp = ++m_stamp;
    return true;
}

bool HeadlessDisplay::ForeignPost(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_programs.count(window)) return false;
    // The message is only recorded, for ForeignMessages to return.
    m_foreignMessages.push_back({window, message, wParam, lParam});
    return true;
}

WindowId HeadlessDisplay::ForeignForeground() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Only the highest visible program is considered. If it is below the own windows or cannot
    // take focus, the result is 0, even when a focusable program lies further down.
    for (auto& [id, p] : ProgramsTopFirst())
        if (p->window.visible) return p->stamp > m_ownStamp && p->window.focusable ? id : 0;
    return 0;
}

WindowId HeadlessDisplay::ForeignTopWindow() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& [id, p] : ProgramsTopFirst())
        if (p->window.visible) return p->stamp > m_ownStamp ? id : 0;
    return 0;
}

WindowId HeadlessDisplay::ScreenWindowFromPoint(Point pt, WindowId ownHit) {
    if (ownHit && IsTopmost(ownHit)) return ownHit;
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& [id, p] : ProgramsTopFirst()) {
        if (!p->window.visible || !PointInRect(p->window.rect, pt.x, pt.y)) continue;
        // With m_ownStamp 5, a program stamped 7 under the point beats an own window there, and
        // one stamped 3 loses to it. Programs further down have lower stamps still, so the search
        // can stop.
        if (p->stamp > m_ownStamp || !ownHit) return id;
        break;
    }
    return ownHit;
}

void HeadlessDisplay::EnumForeignWindows(const std::function<bool(WindowId, uint32_t)>& callback) {
    std::vector<std::pair<WindowId, uint32_t>> list;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Ids and process ids are copied out so that the callback runs without the lock and may
        // change the program list.
        for (auto& [id, p] : ProgramsTopFirst()) list.emplace_back(id, p->window.pid);
    }
    for (auto& [id, pid] : list)
        if (!callback(id, pid)) return;
}

uint32_t HeadlessDisplay::ForeignProcessId(WindowId window) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_programs.find(window);
    return it == m_programs.end() ? 0 : it->second.window.pid;
}

WindowId HeadlessDisplay::ForeignOwner(WindowId window) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_programs.find(window);
    return it == m_programs.end() ? 0 : it->second.window.owner;
}

bool HeadlessDisplay::ForeignShow(WindowId window, int command) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_programs.find(window);
    if (it == m_programs.end()) return false;
    // Every command except kShowHide makes the window visible; its place in the stacking order
    // stays the same.
    it->second.window.visible = command != kShowHide;
    return true;
}

void HeadlessDisplay::OwnActivated(WindowId window) {
    if (IsTopmost(window)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    // Raises all own non-topmost windows together above every program, without the notice that
    // ActivateOwnWindow sends.
    m_ownStamp = ++m_stamp;
}

}  // namespace platform

// Stand-ins for what the GPS manager reports to: a fix sink that records, a message sink
// with scripted answers, and a main window that records the messages posted to it.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/gps_types.h"
#include "core/message_sink.h"
#include "platform/base/text.h"
#include "platform/window/window.h"

struct RecordedFix {
    GPS_STATUS status;
    GPS_FIX fix;
    int live;
};

class RecordingFixSink : public IGpsFixSink {
public:
    void OnGpsFix(const GPS_STATUS& status, const GPS_FIX& fix, int live) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_fixes.push_back({status, fix, live});
    }
    void OnReceiverSilent() override {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_silences;
    }
    int Silences() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_silences;
    }
    std::vector<RecordedFix> Fixes() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_fixes;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_fixes.size();
    }

private:
    std::mutex m_lock;
    std::vector<RecordedFix> m_fixes;
    int m_silences = 0;
};

// Installed while it lives. Questions take the scripted answers in order (then Yes).
class YesAnsweringMessages : public IMessageSink {
public:
    struct Shown {
        platform::String text;
        int type;
        int ms;
        std::thread::id thread;
    };
    YesAnsweringMessages() { m_previous = SetMessageSink(this); }
    ~YesAnsweringMessages() override { SetMessageSink(m_previous); }
    void Answer(int result) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers.push_back(result);
    }
    int ShowMessage(platform::StringView text, int type, int ms) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_shown.push_back({platform::String(text), type, ms, std::this_thread::get_id()});
        if (type != MB_TYPE_YESNO && type != MB_TYPE_YESNOCANCEL) return ID_OK;
        if (m_answers.empty()) return ID_YES;
        int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    std::vector<Shown> All() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_shown;
    }

private:
    IMessageSink* m_previous = nullptr;
    std::mutex m_lock;
    std::deque<int> m_answers;
    std::vector<Shown> m_shown;
};

// A window titled as the main screen on the test's thread, recording what is posted to it
// as it is posted (from any thread); nothing reaches its queue.
class RecordingMainWindow : public platform::WindowHandler {
public:
    struct Posted {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    RecordingMainWindow() {
        m_id = platform::CreateWindow({u"Dialog", u"Quintar_MainWnd", {0, 0, 1, 1}, 0, true, false, false}, this);
        platform::SetPostObserver(m_id, [this](uint32_t m, uintptr_t wp, intptr_t lp) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_posted.push_back({m, wp, lp});
            return true;
        });
    }
    ~RecordingMainWindow() override { platform::DestroyWindow(m_id); }
    std::vector<Posted> Posts() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_posted;
    }

private:
    platform::WindowId m_id;
    std::mutex m_lock;
    std::vector<Posted> m_posted;
};

// Polls `cond` for up to `ms` milliseconds.
inline bool WaitUntil(const std::function<bool()>& cond, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The navigation-program launcher: finding a registered program's file on the device's
// storage, starting it, bringing a program that still runs back to the front, and watching
// it so that the main screen comes back when it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/navi_entry.h"
#include "core/prompt_sink.h"
#include "platform/base/process.h"
#include "platform/base/text.h"
#include "platform/window/window.h"

// Posted to the main window by the watcher when a program that ran longer than the
// watcher's threshold has ended: the main screen shows itself again.
constexpr uint32_t UM_NAVI_ENDED = 3034;

// The places a program path is looked for, in order: the path as given, the program
// folder, the program's root folder and the four storage roots, each the plain
// concatenation of the prefix and the path.
std::vector<platform::String> LocateFileCandidates(platform::StringView path);
// The first candidate that names a file opening for reading (never a folder), or empty.
platform::String LocateFile(platform::StringView path);
// The host path to start for a path LocateFile found: its place under the device root, or,
// for a path written as a host path ("/usr/bin/xgps") that is not under the root, that path.
std::string ProgramHostPath(platform::StringView found);

class CNaviLauncher {
public:
    // `entries` is the central object's list of registered programs.
    CNaviLauncher(IPromptSink& prompts, const std::vector<NAVI_ENTRY*>& entries);
    ~CNaviLauncher();
    CNaviLauncher(const CNaviLauncher&) = delete;
    CNaviLauncher& operator=(const CNaviLauncher&) = delete;

    // Starts entry i (0 or 1) or brings it back to the front: 0 when no program could be
    // found, else 1 (also when the start failed, which is spoken).
    int LaunchNavi(int i);
    // A program started in style 2 still runs (the exit button waits for it).
    bool IsNaviRunning() const;
    bool IsSlotSet(int k) const;

    // The window UM_NAVI_ENDED goes to.
    void SetMainWindow(platform::WindowId window) { m_hMainWnd = window; }
    // How long a program must run before its end brings the main screen back (5000 ms).
    void SetReturnThreshold(uint32_t ms) { m_nReturnThresholdMs = ms; }
    // Told (entry, process id or 0) each time an entry's watched program is set or cleared,
    // also from the watchers, which may run after the launcher has gone (so it must hold
    // only what it shares).
    void SetSlotObserver(std::function<void(int, uint32_t)> observer);

    int m_nCurNavi = 0;
    int m_nLoadNaviStyle = 1;  // settings key loadnavi_style

private:
    // The two entries' watched programs, shared with the watchers, which may outlive the
    // launcher: a watcher clears only the slot that still holds its own program.
    struct Slots {
        mutable std::mutex lock;
        std::shared_ptr<platform::ProcessHandle> process[2];
        std::function<void(int, uint32_t)> observer;
        // Under lock.
        void Set(int k, std::shared_ptr<platform::ProcessHandle> p) {
            process[k] = std::move(p);
            if (observer) observer(k, process[k] ? process[k]->Pid() : 0);
        }
    };
    static void NaviWatchThread(std::shared_ptr<Slots> slots, int k, std::shared_ptr<platform::ProcessHandle> process,
                                platform::WindowId mainWnd, uint32_t thresholdMs);
    // The top-level window (its owners climbed) of the program with this process id, or 0.
    static platform::WindowId FindProcessWindow(uint32_t pid);
    void SpeakFailure();

    IPromptSink& m_prompts;
    const std::vector<NAVI_ENTRY*>& m_entries;
    std::shared_ptr<Slots> m_slots = std::make_shared<Slots>();
    platform::WindowId m_hMainWnd = 0;
    uint32_t m_nReturnThresholdMs = 5000;
};

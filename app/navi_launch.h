// The navigation-program launcher: finding a registered program's file on the device's
// storage, starting it, bringing a program that still runs back to the front, and watching
// it so that the main screen comes back when it ends.
#pragma once

#include <atomic>
#include <cstdint>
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

// The two entries' watched programs (launch style 2), shared by the main screen, the
// launcher and the watcher threads: a watcher whose program ends after the main screen and
// the launcher have gone still writes only into this block, and posts to a window id that
// may no longer exist (the post then fails).
struct CNaviWatch {
    // The process id of entry k's watched program, 0 none: read without the lock (the exit
    // button), written only with the handle under the lock.
    std::atomic<int64_t> process[2] = {0, 0};
    // Where UM_NAVI_ENDED goes; 0 once the main screen has ended.
    std::atomic<platform::WindowId> mainWindow{0};

    bool IsRunning() const { return process[0] != 0 || process[1] != 0; }
    // Slot k's program and the path it was started from: the entry may have changed since.
    struct Kept {
        std::shared_ptr<platform::ProcessHandle> process;
        platform::String path;
    };
    Kept Get(int k) const;
    void Set(int k, std::shared_ptr<platform::ProcessHandle> p, platform::String path = {});
    // Clears slot k only while it still holds `p`.
    void ClearIf(int k, const std::shared_ptr<platform::ProcessHandle>& p);

private:
    mutable std::mutex m_lock;
    Kept m_kept[2];
};

class CNaviLauncher {
public:
    // `entries` is the central object's list of registered programs; `watch` the block the
    // watched programs are kept in (the main screen's; a block of its own when null).
    CNaviLauncher(IPromptSink& prompts, const std::vector<NAVI_ENTRY*>& entries,
                  std::shared_ptr<CNaviWatch> watch = nullptr);
    ~CNaviLauncher();
    CNaviLauncher(const CNaviLauncher&) = delete;
    CNaviLauncher& operator=(const CNaviLauncher&) = delete;

    // Starts entry i (0 or 1) or brings it back to the front: 0 when no program could be
    // found, else 1 (also when the start failed, which is spoken). After either, the program's
    // window is brought to the front once it is there (see FrontKeeper).
    int LaunchNavi(int i);
    // A program started in style 2 still runs (the exit button waits for it).
    bool IsNaviRunning() const { return m_watch->IsRunning(); }
    bool IsSlotSet(int k) const { return k >= 0 && k <= 1 && m_watch->process[k] != 0; }
    // The last launched program's window is still being brought to the front.
    bool IsBringingToFront() const { return m_front && m_front->process; }

    // The window UM_NAVI_ENDED goes to.
    void SetMainWindow(platform::WindowId window) { m_watch->mainWindow = window; }
    // How long a program must run before its end brings the main screen back (5000 ms).
    void SetReturnThreshold(uint32_t ms) { m_nReturnThresholdMs = ms; }
    const std::shared_ptr<CNaviWatch>& Watch() const { return m_watch; }

    int m_nCurNavi = 0;
    int m_nLoadNaviStyle = 1;  // settings key loadnavi_style

private:
    // The program's window may come late, and the window manager may place it, or one of our
    // screens come, in front of it in any order on a busy machine. A thread timer of the
    // launching thread looks for the window by the program's process id, asks for it to come
    // to the front while it is not, and ends once it is in front, the driver has turned to one
    // of our windows, the program has ended or the time limit has passed. One at a time: a new
    // launch replaces it.
    struct FrontKeeper {
        std::shared_ptr<platform::ProcessHandle> process;
        uint32_t start = 0;    // the timer clock's tick at the launch
        uint32_t askedAt = 0;  // the last request
        bool asked = false;
        uint64_t userActivations = 0;  // the window system's count at the launch
        uintptr_t timer = 0;
    };
    void KeepBringingToFront(std::shared_ptr<platform::ProcessHandle> process);
    void StopBringingToFront();
    static void FrontStep(FrontKeeper& keeper, uint32_t tick);
    static void NaviWatchThread(std::shared_ptr<CNaviWatch> watch, int k,
                                std::shared_ptr<platform::ProcessHandle> process, uint32_t thresholdMs);
    // The top-level window (its owners climbed) of the program with this process id, or 0.
    static platform::WindowId FindProcessWindow(uint32_t pid);
    void SpeakFailure();

    IPromptSink& m_prompts;
    const std::vector<NAVI_ENTRY*>& m_entries;
    std::shared_ptr<CNaviWatch> m_watch;
    uint32_t m_nReturnThresholdMs = 5000;
    std::shared_ptr<FrontKeeper> m_front;
};

#include "app/navi_launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "core/files.h"
#include "platform/base/fs.h"

using platform::String;
using platform::StringView;
using platform::WindowId;

namespace {

const char16_t kFailureText[] = u"请设置正确的导航路径";
constexpr size_t kPathUnits = 260;

// Bringing a launched program's window to the front: looked for every step, asked again at
// most every kFrontAskMs while another window is in front, done the first time it is in front
// or the driver turns to one of our windows (from then on the front is the user's and our
// screens' again), given up kFrontLimitMs after the launch (a program that opens its window
// later comes up as the window manager places it).
constexpr uint32_t kFrontStepMs = 100;
constexpr uint32_t kFrontAskMs = 500;
constexpr uint32_t kFrontLimitMs = 30000;

bool IsHostPathFile(StringView path) {
    if (path.empty() || path[0] != u'/') return false;
    const std::string host = platform::Utf16ToUtf8(path);
    struct stat st{};
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host.c_str(), R_OK) == 0;
}

// A stored path is outside input: at most its 260 units, up to the first zero.
String EntryPath(const NAVI_ENTRY& entry) {
    size_t n = 0;
    while (n < kPathUnits && entry.szExePath[n] != 0) ++n;
    return String(entry.szExePath, n);
}

}  // namespace

std::vector<String> LocateFileCandidates(StringView path) {
    const String p(path);
    return {p,
            GetAppPath() + p,
            GetAppRootFolder() + p,
            u"\\SDMMC\\" + p,
            u"\\StorageCard\\" + p,
            u"\\Storage Card\\" + p,
            u"\\NANDFlash\\" + p};
}

String LocateFile(StringView path) {
    for (const String& candidate : LocateFileCandidates(path))
        if (FileExists(candidate) || IsHostPathFile(candidate)) return candidate;
    return String();
}

std::string ProgramHostPath(StringView found) {
    if (!FileExists(found) && IsHostPathFile(found)) return platform::Utf16ToUtf8(found);
    return platform::fs::ToHost(found);
}

CNaviWatch::Kept CNaviWatch::Get(int k) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_kept[k];
}

void CNaviWatch::Set(int k, std::shared_ptr<platform::ProcessHandle> p, platform::String path) {
    std::lock_guard<std::mutex> lock(m_lock);
    process[k] = p ? p->Pid() : 0;
    m_kept[k] = {std::move(p), std::move(path)};
}

void CNaviWatch::ClearIf(int k, const std::shared_ptr<platform::ProcessHandle>& p) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_kept[k].process != p) return;
    m_kept[k] = {};
    process[k] = 0;
}

CNaviLauncher::CNaviLauncher(IPromptSink& prompts, const std::vector<NAVI_ENTRY*>& entries,
                             std::shared_ptr<CNaviWatch> watch)
    : m_prompts(prompts), m_entries(entries), m_watch(watch ? std::move(watch) : std::make_shared<CNaviWatch>()) {}

// The watchers hold the block and the programs themselves; nothing of the launcher.
CNaviLauncher::~CNaviLauncher() { StopBringingToFront(); }

void CNaviLauncher::SpeakFailure() { m_prompts.QueueText(kFailureText, 0); }

WindowId CNaviLauncher::FindProcessWindow(uint32_t pid) {
    WindowId found = 0;
    if (pid == 0) return 0;
    platform::EnumOtherProgramWindows([&](WindowId w) {
        if (found) return false;
        uint32_t owner = 0;
        platform::GetWindowThread(w, &owner);
        if (owner != pid) return true;
        // Climb to the window it belongs to (a dialog of the program to its main window).
        WindowId top = w;
        for (int depth = 0; depth < 32; ++depth) {
            const WindowId up = platform::GetOwner(top);
            if (up == 0 || up == top) break;
            top = up;
        }
        found = top;
        return false;
    });
    return found;
}

int CNaviLauncher::LaunchNavi(int i) {
    if (i < 0 || static_cast<size_t>(i) >= m_entries.size() || !m_entries[static_cast<size_t>(i)]) {
        SpeakFailure();
        return 0;
    }
    const String path = LocateFile(EntryPath(*m_entries[static_cast<size_t>(i)]));
    if (path.empty()) {
        SpeakFailure();
        return 0;
    }
    m_nCurNavi = i;

    const CNaviWatch::Kept kept = m_watch->Get(i);
    const std::shared_ptr<platform::ProcessHandle>& old = kept.process;
    // Re-activation: the program of this entry still runs; look for its own window. A
    // program started for what the entry was before (deleted, replaced) is not this one.
    if (old && m_nLoadNaviStyle == 2 && kept.path == path && old->IsRunning()) {
        const WindowId window = FindProcessWindow(old->Pid());
        if (window && platform::IsWindow(window)) {
            platform::ShowWindow(window, platform::kShowNormal);
            platform::SetForegroundWindow(window);
            KeepBringingToFront(old);
            return 1;
        }
    }
    // Its watcher still owns the old program and will not touch the slot once it holds
    // another one.
    if (old) m_watch->ClearIf(i, old);

    int error = 0;
    std::shared_ptr<platform::ProcessHandle> process = platform::SpawnProcess(ProgramHostPath(path), {}, &error);
    if (!process) {
        SpeakFailure();
        return 1;
    }
    if (m_nLoadNaviStyle == 2) {
        m_watch->Set(i, process, path);
        std::thread(NaviWatchThread, m_watch, i, process, m_nReturnThresholdMs).detach();
    }
    // Any other style keeps nothing (the front keeper lets go of it soon); the handle's end
    // collects the program when it exits.
    KeepBringingToFront(process);
    return 1;
}

void CNaviLauncher::KeepBringingToFront(std::shared_ptr<platform::ProcessHandle> process) {
    StopBringingToFront();
    auto keeper = std::make_shared<FrontKeeper>();
    keeper->process = std::move(process);
    keeper->start = platform::TimerClock().Tick();
    keeper->userActivations = platform::UserActivations();
    // The timer holds the keeper, never the launcher: it ends by itself or with the launcher.
    keeper->timer = platform::SetTimer(0, 0, kFrontStepMs, [keeper](WindowId, uint32_t, uintptr_t, uint32_t tick) {
        FrontStep(*keeper, tick);
    });
    if (keeper->timer) m_front = keeper;
}

void CNaviLauncher::StopBringingToFront() {
    if (m_front && m_front->timer) platform::KillTimer(0, m_front->timer);
    m_front.reset();
}

void CNaviLauncher::FrontStep(FrontKeeper& k, uint32_t tick) {
    // Done: the timer goes, and with it the keeper's hold on the program.
    auto finish = [&k] {
        platform::KillTimer(0, k.timer);
        k.process.reset();
    };
    if (!k.process) return;
    if (!k.process->IsRunning() || platform::TickElapsed(tick, k.start) >= kFrontLimitMs) {
        finish();
        return;
    }
    // Only a window the window manager has taken on and shows: a request for one it has not
    // taken on yet is lost.
    const uint32_t pid = k.process->Pid();
    const WindowId window = FindProcessWindow(pid);
    const bool shown = window != 0 && platform::IsWindowVisible(window);
    // In front: a window of the program (its main window or a dialog of it) is on top of the
    // stacking or the foreground. A window manager may raise a program's window and leave the
    // focus where it was.
    auto ofProgram = [pid](WindowId w) {
        uint32_t owner = 0;
        if (w) platform::GetWindowThread(w, &owner);
        return w != 0 && owner == pid;
    };
    const bool inFront =
        shown && (ofProgram(platform::OtherProgramWindowOnTop()) || ofProgram(platform::GetForegroundWindow()));
    // Or the driver has turned to one of our windows (a tap, a key, the window manager's task
    // bar), looked at after the stacking (which the window system tells with what led to it):
    // what is in front is theirs to choose.
    if (inFront || platform::UserActivations() != k.userActivations) {
        finish();
        return;
    }
    if (!shown) return;
    if (k.asked && platform::TickElapsed(tick, k.askedAt) < kFrontAskMs) return;
    platform::SetForegroundWindow(window);
    k.asked = true;
    k.askedAt = tick;
}

void CNaviLauncher::NaviWatchThread(std::shared_ptr<CNaviWatch> watch, int k,
                                    std::shared_ptr<platform::ProcessHandle> process, uint32_t thresholdMs) {
    const bool timedOut = !process->Wait(thresholdMs);
    process->Wait(0xFFFFFFFFu);
    watch->ClearIf(k, process);
    // A program that ended soon after its start brings nothing back; nor is there anything
    // to bring back once the main screen has gone.
    const WindowId main = watch->mainWindow;
    if (timedOut && main) platform::PostMessage(main, UM_NAVI_ENDED, 0, 0);
}

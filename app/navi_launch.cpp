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

CNaviLauncher::CNaviLauncher(IPromptSink& prompts, const std::vector<NAVI_ENTRY*>& entries)
    : m_prompts(prompts), m_entries(entries) {}

// The watchers hold the slots and the programs themselves; nothing of the launcher.
CNaviLauncher::~CNaviLauncher() = default;

void CNaviLauncher::SetSlotObserver(std::function<void(int, uint32_t)> observer) {
    std::lock_guard<std::mutex> lock(m_slots->lock);
    m_slots->observer = std::move(observer);
}

void CNaviLauncher::SpeakFailure() { m_prompts.QueueText(kFailureText, 0); }

bool CNaviLauncher::IsSlotSet(int k) const {
    if (k < 0 || k > 1) return false;
    std::lock_guard<std::mutex> lock(m_slots->lock);
    return m_slots->process[k] != nullptr;
}

bool CNaviLauncher::IsNaviRunning() const { return IsSlotSet(0) || IsSlotSet(1); }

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

    std::shared_ptr<platform::ProcessHandle> old;
    {
        std::lock_guard<std::mutex> lock(m_slots->lock);
        old = m_slots->process[i];
    }
    // Re-activation: the program of this entry still runs; look for its own window.
    if (old && m_nLoadNaviStyle == 2 && old->IsRunning()) {
        const WindowId window = FindProcessWindow(old->Pid());
        if (window && platform::IsWindow(window)) {
            platform::ShowWindow(window, platform::kShowNormal);
            platform::SetForegroundWindow(window);
            return 1;
        }
    }
    if (old) {
        // Its watcher still owns the program and will not touch the slot once it holds
        // another one.
        std::lock_guard<std::mutex> lock(m_slots->lock);
        if (m_slots->process[i] == old) m_slots->Set(i, nullptr);
    }

    int error = 0;
    std::shared_ptr<platform::ProcessHandle> process = platform::SpawnProcess(ProgramHostPath(path), {}, &error);
    if (!process) {
        SpeakFailure();
        return 1;
    }
    if (m_nLoadNaviStyle == 2) {
        {
            std::lock_guard<std::mutex> lock(m_slots->lock);
            m_slots->Set(i, process);
        }
        std::thread(NaviWatchThread, m_slots, i, process, m_hMainWnd, m_nReturnThresholdMs).detach();
    }
    // Any other style keeps nothing; the handle's end collects the program when it exits.
    return 1;
}

void CNaviLauncher::NaviWatchThread(std::shared_ptr<Slots> slots, int k,
                                    std::shared_ptr<platform::ProcessHandle> process, WindowId mainWnd,
                                    uint32_t thresholdMs) {
    const bool timedOut = !process->Wait(thresholdMs);
    process->Wait(0xFFFFFFFFu);
    {
        std::lock_guard<std::mutex> lock(slots->lock);
        if (slots->process[k] == process) slots->Set(k, nullptr);
    }
    // A program that ended soon after its start brings nothing back.
    if (timedOut) platform::PostMessage(mainWnd, UM_NAVI_ENDED, 0, 0);
}

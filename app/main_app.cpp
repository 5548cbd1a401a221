#include "app/main_app.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/appcore/app_core.h"
#include "app/main_dlg.h"
#include "core/files.h"
#include "core/name_cipher.h"
#include "core/stored_names.h"
#include "platform/base/fs.h"
#include "platform/base/process.h"
#include "platform/io/ipc.h"
#include "skin/skin_msgbox.h"

namespace {

std::mutex g_moduleLock;
platform::String g_modulePath;
std::vector<std::string> g_programArgs;

}  // namespace

platform::String& GetModuleFilePath(platform::String& out) {
    std::lock_guard<std::mutex> lock(g_moduleLock);
    if (g_modulePath.empty()) g_modulePath = platform::fs::ModulePath();
    out = g_modulePath;
    return out;
}

namespace {

// The first copy came to the front: its main window, or the box or sub-screen that runs
// modally over it, which it brings to the front in its place (a window of its process).
bool InFrontOf(platform::WindowId first) {
    const platform::WindowId front = platform::GetForegroundWindow();
    if (front == 0) return false;
    if (front == first) return true;
    uint32_t frontProcess = 0, firstProcess = 0;
    platform::GetWindowThread(front, &frontProcess);
    platform::GetWindowThread(first, &firstProcess);
    return firstProcess != 0 && frontProcess == firstProcess;
}

}  // namespace

void CMainApp::SetProgramArguments(std::vector<std::string> args) { g_programArgs = std::move(args); }

int CMainApp::RelaunchGeneration() {
    const char* value = std::getenv(kRelaunchGenerationVar);
    if (!value) return 0;
    const int n = std::atoi(value);
    return n < 0 ? 0 : n;
}

bool CMainApp::RelaunchSelf() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return false;
    const std::string self(buffer, static_cast<size_t>(n));
    // The child inherits the environment: it carries the next generation.
    setenv(kRelaunchGenerationVar, std::to_string(RelaunchGeneration() + 1).c_str(), 1);
    const int64_t pid = platform::StartProcess(self, g_programArgs);
    if (pid < 0) return false;
    platform::DetachProcess(pid);
    return true;
}

CMainApp::CMainApp() = default;

CMainApp::CMainApp(Links links) : m_links(std::move(links)) {}

CMainApp::~CMainApp() = default;

int CMainApp::PreTranslateMessage(platform::Message& message) {
    // The framework's own pre-translation has nothing to add for this program.
    if (m_pfnPreTranslateHook) return m_pfnPreTranslateHook(message);
    return 0;
}

int CMainApp::OnIdle(long count) {
    if (m_pfnIdleHook) return m_pfnIdleHook(count);
    return 0;
}

int CMainApp::ExitInstance() {
    m_hHookLibrary = nullptr;  // nothing ever loads one
    m_pfnPreTranslateHook = nullptr;
    m_pfnIdleHook = nullptr;
    return 0;
}

int CMainApp::Run() {
    InitInstance();
    return ExitInstance();
}

void CMainApp::CloseOtherWarningPrograms(platform::IClock& clock) {
    static const uint32_t kWaits[3] = {800, 1300, 1300};
    for (int i = 0; i < 3; ++i) {
        const platform::WindowId w = platform::FindWindow(nullptr, kOtherWarningPrograms[i]);
        if (!w) continue;
        platform::PostMessage(w, platform::kMsgClose, 0, 0);
        // Another program's window cannot be destroyed from here; the attempt fails.
        if (i > 0) platform::DestroyWindow(w);
        clock.Sleep(kWaits[i]);
    }
}

int CMainApp::InitInstance() {
    platform::IClock& clock = m_links.clock ? *m_links.clock : platform::ProcessClock();

    // Another copy runs: ask it to come to the front.
    if (const platform::WindowId first = platform::FindWindow(nullptr, kMainWindowTitle)) {
        platform::PostMessage(first, WM_MAIN_ACTIVATE, 0, 0);
        clock.Sleep(200);
        if (InFrontOf(first)) {
            m_outcome = Outcome::HandedToFirstCopy;
            return 0;
        }
        // The first copy did not come to the front (it may be ending): start the program
        // again, but not forever when it never does.
        if (RelaunchGeneration() >= kMaxRelaunchGenerations) {
            m_outcome = Outcome::RelaunchLimit;
            return 0;
        }
        if (m_links.relaunch) m_links.relaunch();
        else RelaunchSelf();
        m_outcome = Outcome::Relaunched;
        return 0;
    }

    // The single-instance lock, held until the main screen has ended.
    platform::ipc::InstanceLock mutex;
    const std::string name = !m_links.instanceLockName.empty()
                                 ? m_links.instanceLockName
                                 : platform::Utf16ToUtf8(DecodeHiddenString(kNameInstanceMutex));
    bool existed = false;
    const bool held = mutex.Acquire(name, &existed);
    if (!held && existed) {
        std::fprintf(stderr, "vkr: another copy holds %s; this one ends\n",
                     platform::ipc::InstanceLock::LockFilePath(name).c_str());
        m_outcome = Outcome::MutexExists;
        return 0;
    }
    // A lock that cannot be made for another reason: start-up goes on without it.
    // Holding it, no other copy saves now: what saves killed in an earlier run left goes.
    if (held) RemoveLeftoverSaves();

    IMessageSink* previousSink = InstallSkinMessageBox();
    CAppCore& core = m_links.core ? m_links.core() : GetAppCore();
    CloseOtherWarningPrograms(clock);

    if (m_links.runMainScreen) {
        m_links.runMainScreen(core);
    } else {
        CMainDlg dlg(core);
        m_pMainWnd = &dlg;
        dlg.DoModal();
        mutex.Release();  // before the main screen object goes away
        m_pMainWnd = nullptr;
    }
    mutex.Release();
    SetMessageSink(previousSink);
    m_outcome = Outcome::Ran;
    return 0;
}

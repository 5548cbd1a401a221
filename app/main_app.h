// The application object: decides whether this copy of the program may run (one copy at a
// time: a running copy is asked to come to the front), builds the central object, clears
// other warning programs off the screen and runs the main screen for the life of the
// program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/window/window.h"

class CAppCore;
class CMainDlg;

// Titles of the three other warning programs closed at start-up.
inline constexpr const char16_t* kOtherWarningPrograms[3] = {u"SafeDriveGuard", u"RoadEyeWarner", u"CamAlertPro"};

// Environment variable carrying how many copies in a row restarted the program.
inline constexpr const char* kRelaunchGenerationVar = "VKR_RELAUNCH_GENERATION";
// A copy whose first copy never comes to the front restarts the program at most this often
// in a row (about 5 s of retries).
inline constexpr int kMaxRelaunchGenerations = 25;

// The full path of the program file (device path), kept after the first call.
platform::String& GetModuleFilePath(platform::String& out);

class CMainApp {
public:
    // What start-up uses from the outside, replaceable by tests.
    struct Links {
        platform::IClock* clock = nullptr;             // the process clock when null
        std::function<bool()> relaunch;                // starts the program file again
        std::function<CAppCore&()> core;               // GetAppCore when empty
        std::function<void(CAppCore&)> runMainScreen;  // the main screen, modal
        std::string instanceLockName;                  // deciphered stored name when empty
    };

    CMainApp();
    explicit CMainApp(Links links);
    virtual ~CMainApp();

    // Returns FALSE in every case: the program ends when it returns.
    virtual int InitInstance();
    virtual int ExitInstance();
    // The framework's versions answer first; an optional hook is asked otherwise.
    virtual int PreTranslateMessage(platform::Message& message);
    virtual int OnIdle(long count);

    // InitInstance, then ExitInstance; the process's exit code.
    int Run();

    // What start-up did (for tests and the log).
    enum class Outcome { None, HandedToFirstCopy, Relaunched, RelaunchLimit, MutexExists, Ran };
    Outcome LastOutcome() const { return m_outcome; }
    // The generation this copy was started with (0 for a copy the user started).
    static int RelaunchGeneration();
    // Starts the program file again, with the options this copy was given and the next
    // generation in its environment.
    static bool RelaunchSelf();
    // The options the program was started with (after the program name).
    static void SetProgramArguments(std::vector<std::string> args);

    std::function<int(platform::Message&)> m_pfnPreTranslateHook;
    std::function<int(long)> m_pfnIdleHook;
    void* m_hHookLibrary = nullptr;
    CMainDlg* m_pMainWnd = nullptr;  // the main screen while it runs

private:
    void CloseOtherWarningPrograms(platform::IClock& clock);

    Links m_links;
    Outcome m_outcome = Outcome::None;
};

// The navigation launcher against small programs of the test's own (shell scripts that log
// their start and run for a while), on a temporary device tree with the headless display's
// fake program windows.
#include "app/navi_launch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/window/window_headless.h"
#include "support/pump_messages.h"
#include "support/recording_prompts.h"
#include "support/temp_device.h"

using platform::String;

namespace {

const char16_t kFailure[] = u"请设置正确的导航路径";

std::unique_ptr<NAVI_ENTRY> Entry(const String& path) {
    auto e = std::make_unique<NAVI_ENTRY>();
    *e = NAVI_ENTRY{};
    for (size_t i = 0; i < path.size() && i < 259; ++i) e->szExePath[i] = path[i];
    return e;
}

class NaviLaunchTest : public ::testing::Test {
protected:
    // With `fakeClock` the timers (the front keeper's) follow m_clock, which only the test moves.
    explicit NaviLaunchTest(bool fakeClock = false)
        : m_display(platform::HeadlessOptions{fakeClock ? &m_clock : nullptr}) {}

    // A program under the device root that logs its start to <root>/starts.log and then
    // runs for `seconds` (which may be a fraction).
    void Program(const std::string& relative, const std::string& seconds) {
        m_dev.WriteFile(relative, "#!/bin/sh\necho $$ >> '" + m_dev.Root() + "/starts.log'\nexec sleep " + seconds + "\n");
        chmod((m_dev.Root() + "/" + relative).c_str(), 0755);
    }
    int Starts() {
        const std::string log = m_dev.ReadFile("starts.log");
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }
    void Register(const String& path) {
        m_owned.push_back(Entry(path));
        m_entries.push_back(m_owned.back().get());
    }
    // Entries 0 and 1: programs a and b, each running for 30 s.
    void RegisterTwoPrograms() {
        Program("Navi/a.exe", "30");
        Program("Navi/b.exe", "30");
        Register(u"\\Navi\\a.exe");
        Register(u"\\Navi\\b.exe");
    }
    bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
        for (int i = 0; i < ms / 5; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    std::vector<RecordedPrompt> Spoken() { return m_prompts.Take(); }

    platform::FakeClock m_clock{1000};
    TempDevice m_dev;
    platform::HeadlessDisplay m_display;
    RecordingPrompts m_prompts;
    std::vector<std::unique_ptr<NAVI_ENTRY>> m_owned;
    std::vector<NAVI_ENTRY*> m_entries;
};

const RecordedPrompt kSpokenFailure{RecordedPrompt::Text, 0, kFailure, 0, 0};

TEST_F(NaviLaunchTest, CandidatesAreThePlainConcatenationsInSearchOrder) {
    const std::vector<String> expected = {u"Navi\\navi.exe",
                                          u"\\vkr\\Navi\\navi.exe",
                                          u"\\vkr\\Navi\\navi.exe",
                                          u"\\SDMMC\\Navi\\navi.exe",
                                          u"\\StorageCard\\Navi\\navi.exe",
                                          u"\\Storage Card\\Navi\\navi.exe",
                                          u"\\NANDFlash\\Navi\\navi.exe"};
    EXPECT_EQ(LocateFileCandidates(u"Navi\\navi.exe"), expected);
    // An absolute path is tried behind every prefix as it stands: no doubled '\' removed.
    EXPECT_EQ(LocateFileCandidates(u"\\Gone\\n.exe")[3], u"\\SDMMC\\\\Gone\\n.exe");
}

TEST_F(NaviLaunchTest, LocateFileTakesTheFirstFileFoundAndNeverAFolder) {
    EXPECT_EQ(LocateFile(u"Navi\\navi.exe"), u"");
    m_dev.WriteFile("NANDFlash/Navi/navi.exe", "x");
    EXPECT_EQ(LocateFile(u"Navi\\navi.exe"), u"\\NANDFlash\\Navi\\navi.exe");
    m_dev.WriteFile("Storage Card/Navi/navi.exe", "x");
    EXPECT_EQ(LocateFile(u"Navi\\navi.exe"), u"\\Storage Card\\Navi\\navi.exe");
    // A folder of the name in an earlier place does not count.
    std::filesystem::create_directories(m_dev.Root() + "/SDMMC/Navi/navi.exe");
    EXPECT_EQ(LocateFile(u"Navi\\navi.exe"), u"\\Storage Card\\Navi\\navi.exe");
    // An empty path would be the program folder itself: a folder, so nothing.
    EXPECT_EQ(LocateFile(u""), u"");
    // A host path of an executable outside the device tree.
    EXPECT_EQ(LocateFile(u"/bin/sh"), u"/bin/sh");
    EXPECT_EQ(ProgramHostPath(u"/bin/sh"), "/bin/sh");
}

TEST_F(NaviLaunchTest, NoEntryOrNoFileIsSpokenAndStartsNothing) {
    CNaviLauncher launcher(m_prompts, m_entries);
    EXPECT_EQ(launcher.LaunchNavi(0), 0);
    Register(u"\\Navi\\missing.exe");
    EXPECT_EQ(launcher.LaunchNavi(1), 0);  // one entry only
    EXPECT_EQ(launcher.LaunchNavi(0), 0);  // found nowhere
    EXPECT_EQ(Spoken(), std::vector<RecordedPrompt>(3, kSpokenFailure));
    EXPECT_FALSE(launcher.IsNaviRunning());
}

TEST_F(NaviLaunchTest, AFileThatCannotRunIsSpokenButCountsAsFound) {
    m_dev.WriteFile("Navi/plain.exe", "#!/bin/sh\n");  // not executable: EACCES
    m_dev.WriteFile("Navi/wince.exe", std::string("MZ\x90\0\3\0\0\0", 8));  // no interpreter: ENOEXEC
    chmod((m_dev.Root() + "/Navi/wince.exe").c_str(), 0755);
    Register(u"\\Navi\\plain.exe");
    Register(u"\\Navi\\wince.exe");
    CNaviLauncher launcher(m_prompts, m_entries);
    launcher.m_nLoadNaviStyle = 2;
    EXPECT_EQ(launcher.LaunchNavi(0), 1);
    EXPECT_EQ(launcher.LaunchNavi(1), 1);
    EXPECT_EQ(Spoken(), std::vector<RecordedPrompt>(2, kSpokenFailure));
    EXPECT_FALSE(launcher.IsNaviRunning());
}

TEST_F(NaviLaunchTest, StyleOneStartsAgainEveryTimeAndKeepsNothing) {
    Program("Navi/navi.exe", "0.3");
    Register(u"\\Navi\\navi.exe");
    CNaviLauncher launcher(m_prompts, m_entries);
    EXPECT_EQ(launcher.LaunchNavi(0), 1);
    EXPECT_EQ(launcher.LaunchNavi(0), 1);
    EXPECT_TRUE(WaitFor([&] { return Starts() == 2; }));
    EXPECT_FALSE(launcher.IsNaviRunning());
    EXPECT_TRUE(Spoken().empty());
}

TEST_F(NaviLaunchTest, StyleTwoBringsTheRunningProgramsOwnWindowToTheFront) {
    RegisterTwoPrograms();
    CNaviLauncher launcher(m_prompts, m_entries);
    launcher.m_nLoadNaviStyle = 2;
    ASSERT_EQ(launcher.LaunchNavi(0), 1);
    ASSERT_TRUE(WaitFor([&] { return Starts() == 1; }));
    ASSERT_EQ(launcher.LaunchNavi(1), 1);
    ASSERT_TRUE(WaitFor([&] { return Starts() == 2; }));
    EXPECT_TRUE(launcher.IsSlotSet(0));
    EXPECT_TRUE(launcher.IsSlotSet(1));
    const std::string log = m_dev.ReadFile("starts.log");
    const uint32_t pidA = static_cast<uint32_t>(std::stoul(log.substr(0, log.find('\n'))));
    const uint32_t pidB = static_cast<uint32_t>(std::stoul(log.substr(log.find('\n') + 1)));

    // Program a: a main window and a dialog it owns; program b: one window, in front.
    const auto mainA = m_display.AddProgramWindow({u"Nav", u"A", {0, 0, 800, 480}, pidA, 0, false});
    m_display.AddProgramWindow({u"NavDlg", u"A dialog", {100, 100, 300, 200}, pidA, mainA, true});
    const auto mainB = m_display.AddProgramWindow({u"Nav", u"B", {0, 0, 800, 480}, pidB, 0, true});
    EXPECT_EQ(platform::GetForegroundWindow(), mainB);

    // Entry 0 finds its own program's window (not the second program's), climbs from the
    // dialog to the main window, shows it and brings it in front; nothing new starts.
    EXPECT_EQ(launcher.LaunchNavi(0), 1);
    EXPECT_EQ(platform::GetForegroundWindow(), mainA);
    EXPECT_TRUE(platform::IsWindowVisible(mainA));
    EXPECT_EQ(launcher.LaunchNavi(1), 1);
    EXPECT_EQ(platform::GetForegroundWindow(), mainB);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Starts(), 2);
}

TEST_F(NaviLaunchTest, StyleTwoBringsForwardOnlyTheProgramTheEntryStillNames) {
    // Entry 0's program runs with its window; then entry 0 is deleted and b, which was
    // entry 1, moves up: the next press starts b.
    RegisterTwoPrograms();
    CNaviLauncher launcher(m_prompts, m_entries);
    launcher.m_nLoadNaviStyle = 2;
    ASSERT_EQ(launcher.LaunchNavi(0), 1);
    ASSERT_TRUE(WaitFor([&] { return Starts() == 1; }));
    const uint32_t pidA = static_cast<uint32_t>(launcher.Watch()->process[0]);
    const auto windowA = m_display.AddProgramWindow({u"Nav", u"A", {0, 0, 800, 480}, pidA, 0, true});
    m_entries.erase(m_entries.begin());

    EXPECT_EQ(launcher.LaunchNavi(0), 1);
    EXPECT_TRUE(WaitFor([&] { return Starts() == 2; }));
    const uint32_t pidB = static_cast<uint32_t>(launcher.Watch()->process[0]);
    EXPECT_NE(pidB, pidA);
    // The slot now keeps b; pressing again brings b's window, not a's, and starts nothing.
    const auto windowB = m_display.AddProgramWindow({u"Nav", u"B", {0, 0, 800, 480}, pidB, 0, false});
    m_display.ActivateProgramWindow(windowA);
    EXPECT_EQ(launcher.LaunchNavi(0), 1);
    EXPECT_EQ(platform::GetForegroundWindow(), windowB);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Starts(), 2);
}

TEST_F(NaviLaunchTest, StyleTwoStartsASecondCopyWhenTheWindowIsNotFoundAndTheOldWatcherLeavesItsSlot) {
    Program("Navi/first.exe", "0.4");
    Register(u"\\Navi\\first.exe");
    CNaviLauncher launcher(m_prompts, m_entries);
    launcher.m_nLoadNaviStyle = 2;
    ASSERT_EQ(launcher.LaunchNavi(0), 1);
    ASSERT_TRUE(WaitFor([&] { return Starts() == 1; }));
    // No window of it anywhere: a second copy, which runs longer than the first.
    m_dev.WriteFile("Navi/first.exe", "#!/bin/sh\necho $$ >> '" + m_dev.Root() + "/starts.log'\nexec sleep 3\n");
    ASSERT_EQ(launcher.LaunchNavi(0), 1);
    ASSERT_TRUE(WaitFor([&] { return Starts() == 2; }));
    // The first copy ends and its watcher lets go of the shared block (the launcher and the
    // second copy's watcher hold it on): it must not have cleared the slot the second copy
    // holds.
    ASSERT_TRUE(WaitFor([&] { return launcher.Watch().use_count() == 2; }, 30000));
    EXPECT_TRUE(launcher.IsSlotSet(0));
    EXPECT_TRUE(launcher.IsNaviRunning());
    EXPECT_TRUE(WaitFor([&] { return !launcher.IsSlotSet(0); }, 6000));
}

// The main window's view of the watcher: 3034 counted on its posts.
class MainWindowPosts {
public:
    MainWindowPosts() {
        m_window = platform::CreateWindow({u"Dialog", u"Quintar_MainWnd", {0, 0, 800, 480}, 0, true, false, false}, nullptr);
        platform::SetPostObserver(m_window, [this](uint32_t m, uintptr_t wp, intptr_t lp) {
            if (m == UM_NAVI_ENDED && wp == 0 && lp == 0) ++m_returns;
            return true;
        });
    }
    ~MainWindowPosts() { platform::DestroyWindow(m_window); }
    platform::WindowId Window() const { return m_window; }
    int Returns() const { return m_returns.load(); }

private:
    platform::WindowId m_window = 0;
    std::atomic<int> m_returns{0};
};

TEST_F(NaviLaunchTest, OnlyAProgramThatRanPastTheThresholdBringsTheMainScreenBack) {
    // Ends at once, and runs well past the threshold: a second and a half either way, for a
    // loaded machine's start of a shell and of the watcher.
    Program("Navi/quick.exe", "0");
    Program("Navi/long.exe", "3");
    Register(u"\\Navi\\quick.exe");
    Register(u"\\Navi\\long.exe");
    MainWindowPosts main;
    CNaviLauncher launcher(m_prompts, m_entries);
    launcher.m_nLoadNaviStyle = 2;
    launcher.SetMainWindow(main.Window());
    launcher.SetReturnThreshold(1500);
    ASSERT_EQ(launcher.LaunchNavi(0), 1);
    EXPECT_NE(launcher.Watch()->process[0], 0);  // the program's id while it runs
    EXPECT_TRUE(WaitFor([&] { return !launcher.IsSlotSet(0); }));
    // Its watcher is done (it lets go of the shared block after posting, or not).
    ASSERT_TRUE(WaitFor([&] { return launcher.Watch().use_count() == 1; }, 30000));
    EXPECT_EQ(main.Returns(), 0);
    ASSERT_EQ(launcher.LaunchNavi(1), 1);
    EXPECT_TRUE(launcher.IsNaviRunning());
    EXPECT_FALSE(launcher.IsSlotSet(0));
    EXPECT_TRUE(WaitFor([&] { return !launcher.IsSlotSet(1); }, 30000));
    EXPECT_TRUE(WaitFor([&] { return main.Returns() == 1; }));
    EXPECT_FALSE(launcher.IsNaviRunning());
}

TEST_F(NaviLaunchTest, AStartedProgramsWindowThatComesBehindAnotherScreenIsBroughtToTheFront) {
    Program("Navi/navi.exe", "30");
    Register(u"\\Navi\\navi.exe");
    MainWindowPosts main;
    CNaviLauncher launcher(m_prompts, m_entries);
    launcher.m_nLoadNaviStyle = 2;
    platform::SetForegroundWindow(main.Window());
    ASSERT_EQ(launcher.LaunchNavi(0), 1);
    ASSERT_TRUE(WaitFor([&] { return Starts() == 1; }));
    const uint32_t pid = static_cast<uint32_t>(launcher.Watch()->process[0]);
    PumpFor(std::chrono::milliseconds(300));  // the program has no window yet

    // Its window comes, and a screen of ours comes in front of it just after (a window
    // manager's own placing does the same): the launcher asks again.
    const auto navi = m_display.AddProgramWindow({u"Nav", u"N", {0, 0, 800, 480}, pid, 0, true});
    platform::SetForegroundWindow(main.Window());
    EXPECT_TRUE(PumpUntil("the program's window brought to the front",
                          [&] { return platform::GetForegroundWindow() == navi; }));

    // Once it has seen it in front (its next look, a tenth of a second on), the launcher
    // leaves the front to whoever takes it next: the main screen, taken to the front, stays
    // there past the launcher's next request time.
    EXPECT_TRUE(PumpUntil("the launcher done with the front", [&] { return !launcher.IsBringingToFront(); }));
    platform::SetForegroundWindow(main.Window());
    PumpFor(std::chrono::milliseconds(1000));
    EXPECT_EQ(platform::GetForegroundWindow(), main.Window());
    kill(static_cast<pid_t>(pid), SIGTERM);  // ctest waits for whatever holds the test's output
}

TEST_F(NaviLaunchTest, AWatcherOutlivesTheLauncherAndTheMainWindow) {
    Program("Navi/navi.exe", "0.3");
    Register(u"\\Navi\\navi.exe");
    std::weak_ptr<CNaviWatch> watch;
    {
        MainWindowPosts main;
        CNaviLauncher launcher(m_prompts, m_entries);
        launcher.m_nLoadNaviStyle = 2;
        launcher.SetMainWindow(main.Window());
        launcher.SetReturnThreshold(100);
        ASSERT_EQ(launcher.LaunchNavi(0), 1);
        ASSERT_TRUE(WaitFor([&] { return Starts() == 1; }));
        watch = launcher.Watch();
    }
    // The watcher ends after both are gone (the block goes with it): it touches only what it
    // shares, which the sanitizers would see otherwise.
    EXPECT_TRUE(WaitFor([&] { return watch.expired(); }, 30000));
}

// The front keeper on the fake clock: the launched program (a script running 30 s) gets a
// window of the fake desktop, and the test moves the clock in steps shorter than the keeper's.
class NaviFrontKeeperTest : public NaviLaunchTest {
protected:
    NaviFrontKeeperTest() : NaviLaunchTest(true) {}
    void SetUp() override {
        Program("Navi/navi.exe", "30");
        Register(u"\\Navi\\navi.exe");
    }
    // Starts entry 0 with the main screen in front; the program's process id.
    uint32_t Launch(CNaviLauncher& launcher, const MainWindowPosts& main) {
        launcher.m_nLoadNaviStyle = 2;
        platform::SetForegroundWindow(main.Window());
        const int before = Starts();
        if (launcher.LaunchNavi(0) != 1 || !WaitFor([&] { return Starts() == before + 1; })) return 0;
        return static_cast<uint32_t>(launcher.Watch()->process[0]);
    }
    void Run(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 50) {
            m_clock.Advance(50);
            platform::PumpMessages();
        }
    }
    // The program's window added to the desktop, with one of our screens come in front of it
    // before the keeper looked.
    platform::WindowId WindowBehind(uint32_t pid, const MainWindowPosts& main, bool focusable = true) {
        platform::HeadlessDisplay::ProgramWindow w{u"Nav", u"N", {0, 0, 800, 480}, pid, 0, true};
        w.focusable = focusable;
        const platform::WindowId window = m_display.AddProgramWindow(w);
        platform::SetForegroundWindow(main.Window());
        return window;
    }
    // The main screen stays in front for a second and a half (three of the keeper's requests).
    ::testing::AssertionResult MainStaysInFront(const MainWindowPosts& main) {
        for (int i = 0; i < 30; ++i) {
            Run(50);
            if (platform::OtherProgramWindowOnTop() != 0 || platform::GetForegroundWindow() != main.Window())
                return ::testing::AssertionFailure() << "another window in front " << (i + 1) * 50 << " ms on";
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(NaviFrontKeeperTest, AProgramRaisedWithoutTheFocusIsInFrontAndADriversSwitchBackHolds) {
    MainWindowPosts main;
    CNaviLauncher launcher(m_prompts, m_entries);
    const uint32_t pid = Launch(launcher, main);
    ASSERT_NE(pid, 0u);
    // A window manager that raises the program's window on request but leaves the focus with
    // the main screen (a program that takes no input).
    const auto navi = WindowBehind(pid, main, false);
    Run(200);
    EXPECT_EQ(platform::OtherProgramWindowOnTop(), navi);
    EXPECT_NE(platform::GetForegroundWindow(), navi);
    EXPECT_FALSE(launcher.IsBringingToFront());
    // The driver switches back to the main screen through the window manager.
    m_display.ActivateOwnWindow(main.Window());
    EXPECT_TRUE(MainStaysInFront(main));
    kill(static_cast<pid_t>(pid), SIGTERM);
}

TEST_F(NaviFrontKeeperTest, ADriverTurningToTheMainScreenBeforeTheProgramCameToTheFrontKeepsItThere) {
    const std::vector<std::pair<const char*, std::function<void(platform::WindowId)>>> turns = {
        {"a tap", [](platform::WindowId) {
             platform::InjectPointerDown({400, 240});
             platform::InjectPointerUp({400, 240});
         }},
        {"a key", [](platform::WindowId) { platform::InjectKey(platform::kVkRight); }},
        {"the window manager's task bar", [this](platform::WindowId w) { m_display.ActivateOwnWindow(w); }},
    };
    for (const auto& [what, turn] : turns) {
        SCOPED_TRACE(what);
        MainWindowPosts main;
        CNaviLauncher launcher(m_prompts, m_entries);
        const uint32_t pid = Launch(launcher, main);
        ASSERT_NE(pid, 0u);
        const auto navi = WindowBehind(pid, main);
        turn(main.Window());
        EXPECT_TRUE(MainStaysInFront(main));
        EXPECT_FALSE(launcher.IsBringingToFront());
        m_display.RemoveProgramWindow(navi);
        kill(static_cast<pid_t>(pid), SIGTERM);
    }
}

TEST_F(NaviFrontKeeperTest, TheKeeperGivesUpThirtySecondsAfterTheLaunch) {
    MainWindowPosts main;
    CNaviLauncher launcher(m_prompts, m_entries);
    const uint32_t pid = Launch(launcher, main);
    ASSERT_NE(pid, 0u);
    // No window of the program yet: the keeper looks until the limit.
    Run(29900);
    EXPECT_TRUE(launcher.IsBringingToFront());
    Run(200);
    EXPECT_FALSE(launcher.IsBringingToFront());
    // A window that comes later stays where the window manager (and our screens) put it.
    WindowBehind(pid, main);
    EXPECT_TRUE(MainStaysInFront(main));
    kill(static_cast<pid_t>(pid), SIGTERM);
}

}  // namespace

// The program as a process: build/app/main/vkr on the demo folder under a private Xvfb,
// with the receiver replaying the demo drive on its dev/COM1, read back through the X server
// and tapped through XTEST. Screens are kept under build-test/screens/.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>

#include "support/program_xvfb.h"

using namespace program_xvfb;
using namespace std::chrono_literals;

namespace {

const char kMainTitle[] = "Quintar_MainWnd";

TEST(ProgramProcess, StartsShowsTheMainScreenAndEndsOnSigterm) {
    if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    XServer x;
    ASSERT_TRUE(x.Ok()) << x.Error();
    ProgramFolder folder;
    ASSERT_TRUE(folder.Ok()) << folder.Error();
    Receiver receiver(folder.Drive(), folder.Port());
    ASSERT_TRUE(receiver.Ok());
    Program::Options options;
    options.home = folder.Path();
    options.display = x.Name();
    options.audioFile = folder.File("sound.raw");
    Program vkr(options);
    ASSERT_TRUE(vkr.Started());
    unsigned long main = 0;
    WaitUntil([&] { return (main = x.FindWindow(kMainTitle, vkr.Pid())) != 0 || !vkr.Running(); }, 60s);
    SaveScreen(x.Screen(), "program_start");
    ASSERT_NE(main, 0u) << x.DescribeWindows();
    WaitUntil([] { return false; }, 5s);
    SaveScreen(x.Screen(), "program_main");
    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(30s), 0);
    EXPECT_EQ(vkr.SanitizerReports(), "");
}

}  // namespace

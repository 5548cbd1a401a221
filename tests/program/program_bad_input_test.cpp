// The program as a process on bad input under a private Xvfb: a skin package that cannot
// be read ends it with the missing-package line in its exit log and status 1, leaving no
// process, no shared object and no lock that keeps the next start out; a notice waiting in
// the standard box before the main screen exists never keeps SIGTERM from ending it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/base/text.h"
#include "program/demo_program_test.h"
#include "support/program_xvfb.h"
#include "support/tool_run.h"

using namespace program_xvfb;
using namespace std::chrono_literals;

namespace {

const char kMainTitle[] = "Quintar_MainWnd";
const char kPackage[] = "RES_800x480.lds";

std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The shared-memory objects and named mutexes under a prefix.
std::vector<std::string> SharedObjects(const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm"))
        if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path().filename().string());
    return names;
}

class ProgramBadInput : public DemoProgramTest {
protected:
    Program::Options Options(const std::string& lockPrefix) {
        Program::Options options;
        options.home = m_folder.Path();
        options.display = m_x.Name();
        options.env = {"VKR_IPC_PREFIX=" + lockPrefix};
        return options;
    }

};

// Each damaged form of the package ends the program at once, as a missing package does;
// afterwards a start under the same lock folder on the sound package runs. Half a package
// holds its records whole but not its pictures: with a receiver present it used to end
// silently with status 0, its first picture past the cut closing the main screen.
TEST_F(ProgramBadInput, AnUnreadableSkinPackageEndsWithTheMissingPackageLine) {
    const std::string package = m_folder.File(kPackage), log = m_folder.File("USER/ExitMsg.LOG");
    const std::vector<char> sound = ReadBytes(package);
    ASSERT_GT(sound.size(), 100000u);
    std::vector<char> noise(64 * 1024);
    std::mt19937 random(28);
    for (char& c : noise) c = static_cast<char>(random());
    struct Form {
        const char* name;
        std::vector<char> bytes;
        bool receiver;
    };
    const Form forms[] = {
        {"0 bytes", {}, false},
        {"1 byte", {'\x03'}, false},
        {"random bytes", noise, false},
        {"cut in half", std::vector<char>(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(sound.size() / 2)), true},
    };
    const std::string prefix = "vkr-bad-skin-" + std::to_string(getpid()) + "-";
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        WriteBytes(package, form.bytes);
        std::filesystem::remove(log);
        std::unique_ptr<Receiver> receiver;
        if (form.receiver) {
            receiver = std::make_unique<Receiver>(m_folder.Drive(), m_folder.Port());
            ASSERT_TRUE(receiver->Ok());
        }
        Program vkr(Options(prefix));
        ASSERT_TRUE(vkr.Started());
        EXPECT_EQ(vkr.Wait(60s), 1);
        EXPECT_EQ(ReadHostFile(log), platform::Utf16ToGbk(u"缺少资源文件RES_800x480.lds\r\n"));
        EXPECT_EQ(vkr.LeftoverProcesses(), std::vector<int64_t>{});
        EXPECT_EQ(vkr.SanitizerReports(), "");
        EXPECT_EQ(m_x.FindWindow("", vkr.Pid()), 0u) << m_x.DescribeWindows();
        EXPECT_EQ(SharedObjects(prefix), std::vector<std::string>{});
    }

    WriteBytes(package, sound);
    Receiver receiver(m_folder.Drive(), m_folder.Port());
    ASSERT_TRUE(receiver.Ok());
    Program vkr(Options(prefix));
    ASSERT_TRUE(vkr.Started());
    unsigned long main = 0;
    WaitUntil([&] { return (main = m_x.FindWindow(kMainTitle, vkr.Pid())) != 0 || !vkr.Running(); }, 120s);
    ASSERT_NE(main, 0u) << "the next start did not run";
    EXPECT_FALSE(SharedObjects(prefix).empty());
    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.LeftoverProcesses(), std::vector<int64_t>{});
    // A clean exit leaves nothing in /dev/shm.
    EXPECT_EQ(SharedObjects(prefix), std::vector<std::string>{});
}

// A skin without the message box's picture sends notices to the standard box; one missing
// item the central object reads makes such a notice wait before any screen exists. The box
// is a window of the program, drawn with text, and SIGTERM ends the program while it waits.
TEST_F(ProgramBadInput, SigtermEndsTheProgramWhileAStandardBoxWaits) {
    const std::string scratch = m_folder.Base() + "/skin";
    std::filesystem::create_directories(scratch);
    ToolRun dump = RunTool(ToolPath("mkskin"), {"dump", m_folder.File(kPackage), "--images", scratch + "/images"}, scratch);
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::string manifest;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("对话框_底图 ", 0) != 0 && line.rfind("叠加_固定_默认悬浮位置 ", 0) != 0) manifest += line + "\n";
    ASSERT_LT(manifest.size() + 20, dump.out.size());
    std::ofstream(scratch + "/cut.manifest") << manifest;
    ToolRun build = RunTool(ToolPath("mkskin"), {"build", scratch + "/cut.manifest", m_folder.File(kPackage)}, scratch);
    ASSERT_EQ(build.status, 0) << build.err;

    Receiver receiver(m_folder.Drive(), m_folder.Port());
    ASSERT_TRUE(receiver.Ok());
    Program vkr(Options("vkr-box-" + std::to_string(getpid()) + "-"));
    ASSERT_TRUE(vkr.Started());
    unsigned long box = 0;
    WaitUntil([&] { return (box = m_x.FindWindow("", vkr.Pid())) != 0 || !vkr.Running(); }, 120s, 50);
    ASSERT_NE(box, 0u) << m_x.DescribeWindows();
    EXPECT_EQ(m_x.FindWindow(kMainTitle, vkr.Pid()), 0u);  // before the main screen
    ScreenRect rect;
    ASSERT_TRUE(m_x.WindowRect(box, rect));
    // Drawn: a light face with dark text on it.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const platform::Image shot = m_x.Grab(rect);
            int light = 0, dark = 0;
            for (int y = 0; y < rect.height; ++y)
                for (int x = 0; x < rect.width; ++x) {
                    const uint32_t p = PixelAt(shot, x, y);
                    light += p == 0xF0F0F0;
                    dark += (p & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60;
                }
            return light > rect.width * rect.height / 3 && dark > 100;
        },
        30s, 50));
    SaveScreen(m_x.Screen(), "program_standard_box");
    EXPECT_EQ(vkr.LeftoverProcesses(), std::vector<int64_t>{});  // the box is no process of its own

    ASSERT_TRUE(vkr.Signal(SIGTERM));
    EXPECT_EQ(vkr.Wait(60s), 0);
    EXPECT_EQ(vkr.LeftoverProcesses(), std::vector<int64_t>{});
    EXPECT_EQ(vkr.SanitizerReports(), "");
}

}  // namespace

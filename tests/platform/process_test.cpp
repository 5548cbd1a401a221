// Started programs begin clean whichever way they are started: a shell child reports its
// signal mask, ignored signals, process group and whether a descriptor of ours reached it,
// while this thread blocks the shut-down signals (as the program's main thread does) and
// ignores SIGHUP, with a descriptor open without close-on-exec.
#include "platform/base/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Start {
    const char* name;
    // Starts the program and waits for its end: its exit code.
    int (*run)(const std::string& path, const std::vector<std::string>& args);
};

int ByStartProcess(const std::string& path, const std::vector<std::string>& args) {
    return platform::WaitProcess(platform::StartProcess(path, args));
}

int BySpawnProcess(const std::string& path, const std::vector<std::string>& args) {
    auto child = platform::SpawnProcess(path, args);
    return child && child->Wait(60000) ? child->ExitCode() : -1;
}

void PrintTo(const Start& s, std::ostream* out) { *out << s.name; }

class ChildStart : public ::testing::TestWithParam<Start> {};

TEST_P(ChildStart, GetsAnEmptyMaskDefaultSignalsItsOwnGroupAndNoneOfOurDescriptors) {
    char dir[] = "/tmp/vkr-process-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string out = std::string(dir) + "/child.txt";

    const int leaked = open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GE(leaked, 3);
    sigset_t shutdown, before;
    sigemptyset(&shutdown);
    sigaddset(&shutdown, SIGTERM);
    sigaddset(&shutdown, SIGINT);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &shutdown, &before), 0);
    struct sigaction ignore{}, hup{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &hup), 0);

    // Builtins only, so that the shell reads its own state while it forks nothing (a fork
    // blocks its signals for a moment). The C library keeps two real-time signals (32 and
    // 33) for itself: the masks are read for the standard signals 1 to 31.
    const std::string script =
        "exec > \"$1\"\n"
        "while read -r key value; do\n"
        "  case $key in SigBlk:|SigIgn:) echo \"$key $(( 0x$value & 0x7FFFFFFF ))\";; esac\n"
        "done < /proc/$$/status\n"
        "read -r pid name state parent group rest < /proc/$$/stat\n"
        "if [ \"$group\" = $$ ]; then echo 'own group'; else echo 'our group'; fi\n"
        "if [ -e /proc/$$/fd/$2 ]; then echo 'descriptor open'; else echo 'descriptor closed'; fi\n";
    const int status = GetParam().run("/bin/sh", {"-c", script, "sh", out, std::to_string(leaked)});

    sigaction(SIGHUP, &hup, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    close(leaked);
    ASSERT_EQ(status, 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "SigBlk: 0\nSigIgn: 0\nown group\ndescriptor closed\n");
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Starts, ChildStart,
                         ::testing::Values(Start{"StartProcess", ByStartProcess}, Start{"SpawnProcess", BySpawnProcess}),
                         [](const ::testing::TestParamInfo<Start>& info) { return info.param.name; });

// Moves `fd` to the number `at` (close-on-exec, as this process's own descriptors are);
// what `at` held before is put back when the object goes.
class DescriptorAt {
public:
    DescriptorAt(int fd, int at) : m_at(at) {
        if (fcntl(at, F_GETFD) >= 0) m_saved = fcntl(at, F_DUPFD_CLOEXEC, 100);
        if (fd != at) {
            dup3(fd, at, O_CLOEXEC);
            close(fd);
        }
    }
    ~DescriptorAt() {
        if (m_saved >= 0) {
            dup3(m_saved, m_at, O_CLOEXEC);
            close(m_saved);
        } else {
            close(m_at);
        }
    }
    DescriptorAt(const DescriptorAt&) = delete;
    DescriptorAt& operator=(const DescriptorAt&) = delete;

private:
    int m_at;
    int m_saved = -1;
};

// A descriptor handed over arrives as the program's descriptor 3 (a server writes its
// answer there), and no other descriptor of this process goes along.
TEST(SpawnProcess, AHandedOverDescriptorArrivesAsThreeAndNothingElseGoesAlong) {
    for (int at : {40, 3}) {
        SCOPED_TRACE("handed over from descriptor " + std::to_string(at));
        int answer[2];
        ASSERT_EQ(pipe2(answer, O_CLOEXEC), 0);
        std::string got;
        {
            DescriptorAt writeEnd(answer[1], at);
            // A descriptor without close-on-exec, which a plain exec would pass on.
            const int stray = open("/dev/null", O_RDONLY);
            ASSERT_GE(stray, 0);
            DescriptorAt strayAt(stray, 41);
            fcntl(41, F_SETFD, 0);
            auto child = platform::SpawnProcess(
                "/bin/sh", {"-c", "echo handed >&3; if [ -e /proc/$$/fd/41 ]; then echo leaked >&3; fi"}, nullptr, at);
            ASSERT_NE(child, nullptr);
            EXPECT_TRUE(child->Wait(60000));
            EXPECT_EQ(child->ExitCode(), 0);
        }
        char buffer[64];
        for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
        close(answer[0]);
        EXPECT_EQ(got, "handed\n");
    }
}

}  // namespace

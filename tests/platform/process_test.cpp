// Programs started directly: a descriptor handed over arrives as the program's descriptor 3
// (a server writes its answer there), and no other descriptor of this process goes along.
#include "platform/base/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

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

/*
 * Runs a buffered file through a table of operations that forward to the POSIX ones and record
 * what was asked of them. The fixture writes a file of predictable bytes, opens it and clears the
 * record, so a test sees just the calls its own seeks and reads cause. Results are checked from
 * both sides: the bytes, counts and positions returned, and the file reads behind them. That tells
 * a read served from the window in memory from one that went to the file. The later tests cover
 * failed opens, a folder, a pipe, writing and reading without a window.
 */
#include "core/buffered_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_device.h"

namespace {

// The real file operations, with every call recorded.
struct CallLog {
    std::vector<uint32_t> reads;  // byte count asked by each read call
    int seeks = 0;
    int opens = 0;
    void Clear() { *this = CallLog{}; }
};
// Global because the operations below are lambdas without captures; it outlives each fixture, so
// SetUp has to clear it.
CallLog g_calls;

// Filled by position: open, read, write, seek. Writes are forwarded without being counted.
const BUFFERED_FILE_OPS kCountingOps = {
    [](const char* path, int write, int openAlways) {
        ++g_calls.opens;
        return PosixFileOps().pfnOpen(path, write, openAlways);
    },
    [](int h, void* buf, uint32_t count, uint32_t* done) {
        // Logged before the call, so this is the size asked for, even when fewer bytes arrive.
        g_calls.reads.push_back(count);
        return PosixFileOps().pfnRead(h, buf, count, done);
    },
    [](int h, const void* buf, uint32_t count, uint32_t* done) { return PosixFileOps().pfnWrite(h, buf, count, done); },
    [](int h, int32_t distance, int method) {
        ++g_calls.seeks;
        return PosixFileOps().pfnSeek(h, distance, method);
    },
};

std::string Pattern(size_t size) {
    std::string s(size, '\0');
    // 251 does not divide the window size: offset 102400 holds 243 where offset 0 holds 0, so data
    // misplaced by one whole window is noticed.
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i % 251);
    return s;
}

constexpr uint32_t kWindow = 102400;

class BufferedFileTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.Clear(); }
    // A file of `size` pattern bytes in the program folder, opened for reading.
    void OpenPattern(size_t size) {
        dev.WriteFile("vkr/data.bin", Pattern(size));
        ASSERT_EQ(file.Open(u"data.bin", 0x8040, kWindow), 1);
        // Opening may itself read to fill the window; those calls must not count against the test.
        g_calls.Clear();
    }
    void ExpectBytesAt(const std::vector<uint8_t>& got, uint32_t offset) {
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], (offset + i) % 251) << "byte " << i;
    }

    TempDevice dev;
    // Declared after the device, so it is destroyed before the folder its file lies in.
    CBufferedFile file{kCountingOps};
};

TEST_F(BufferedFileTest, SmallFileIsServedFromTheWindowUpToItsEnd) {
    OpenPattern(1000);
    EXPECT_EQ(file.Seek(995, 0), 995u);
    std::vector<uint8_t> buf(10);
    EXPECT_EQ(file.Read(buf.data(), 10), 5u);
    // Only five bytes were delivered; the check covers the whole vector, so the untouched rest is
    // cut off first.
    buf.resize(5);
    ExpectBytesAt(buf, 995);
    EXPECT_EQ(file.GetPosition(), 1000u);
    EXPECT_TRUE(g_calls.reads.empty());
    EXPECT_EQ(file.Read(buf.data(), 5), 0u);
}

TEST_F(BufferedFileTest, LargeReadsGoToTheFileInChunks) {
    OpenPattern(300000);
    std::vector<uint8_t> buf(300000);
    EXPECT_EQ(file.Read(buf.data(), 300000), 300000u);
    // Three chunks, then the file ends: nothing more is asked.
    EXPECT_EQ(g_calls.reads, (std::vector<uint32_t>{102400, 102400, 95200}));
    ExpectBytesAt(buf, 0);
    EXPECT_EQ(file.GetPosition(), 300000u);

    // A read of exactly the window size bypasses the window too.
    g_calls.Clear();
    file.SeekToBegin();
    EXPECT_EQ(file.Read(buf.data(), kWindow), kWindow);
    EXPECT_EQ(g_calls.reads, (std::vector<uint32_t>{kWindow}));
}

TEST_F(BufferedFileTest, RefillCentresTheWindowOnThePosition) {
    OpenPattern(300000);
    std::vector<uint8_t> buf(100);
    // The refill starts half a window before the position: 150000 - 51200 = 98800, and ends at
    // 201200.
    file.Seek(150000, 0);
    ASSERT_EQ(file.Read(buf.data(), 100), 100u);
    ExpectBytesAt(buf, 150000);
    EXPECT_EQ(g_calls.reads, (std::vector<uint32_t>{kWindow}));  // window now at 98800

    // Scattered small reads within the window touch no file operation.
    g_calls.Clear();
    // The first and last offsets are the window's edges: 201100 + 100 is exactly its end at
    // 201200. Seeks only move the kept position, hence the seek count of 0 below.
    for (uint32_t at : {98800u, 120000u, 190000u, 201100u}) {
        file.Seek(static_cast<int32_t>(at), 0);
        ASSERT_EQ(file.Read(buf.data(), 100), 100u);
        ExpectBytesAt(buf, at);
    }
    EXPECT_TRUE(g_calls.reads.empty());
    EXPECT_EQ(g_calls.seeks, 0);

    // Before the window: refilled from 0.
    file.Seek(10000, 0);
    ASSERT_EQ(file.Read(buf.data(), 100), 100u);
    ExpectBytesAt(buf, 10000);
    // The log still runs from before the scattered reads, which added nothing, so the one entry is
    // this refill.
    EXPECT_EQ(g_calls.reads.size(), 1u);
}

TEST_F(BufferedFileTest, ReadAcrossTheWindowEndIsServedWhole) {
    OpenPattern(200000);
    std::vector<uint8_t> buf(5000);
    // Only 100 of the 5000 bytes lie before offset 102400; the read must carry on past it instead
    // of returning short.
    file.Seek(kWindow - 100, 0);
    ASSERT_EQ(file.Read(buf.data(), 5000), 5000u);
    ExpectBytesAt(buf, kWindow - 100);
    EXPECT_EQ(file.GetPosition(), kWindow + 4900);

    // Near the end of the file the window reaches the end: a long read is cut there.
    file.Seek(-10, 2);
    ASSERT_EQ(file.Read(buf.data(), 5000), 10u);
    EXPECT_EQ(file.GetPosition(), 200000u);
}

TEST_F(BufferedFileTest, SeekClampsToTheSize) {
    OpenPattern(1000);
    struct Case {
        int32_t offset;
        int origin;
        uint32_t expected;
    };
    // The rows run in order on one file, and origin 1 counts from where the row before ended: 500
    // - 600 is negative and gives 1000, then 1000 + 5 gives 1000 again. A target before the start
    // thus lands at the end, not at 0.
    const Case cases[] = {{-1, 0, 1000}, {10, 2, 1000}, {-10, 2, 990}, {500, 0, 500}, {-600, 1, 1000}, {5, 1, 1000}};
    for (const Case& c : cases) EXPECT_EQ(file.Seek(c.offset, c.origin), c.expected) << c.offset << "," << c.origin;
    file.Seek(100, 0);
    // An unknown origin returns 0 but leaves the position alone, so a result of 0 does not prove a
    // move to the start.
    EXPECT_EQ(file.Seek(5, 3), 0u);
    EXPECT_EQ(file.GetPosition(), 100u);
}

TEST_F(BufferedFileTest, GetLengthAsksTheFileSystem) {
    OpenPattern(1000);
    // The file grows while it is open: GetLength sees the new size, while Seek goes on using the
    // one taken at opening.
    dev.WriteFile("vkr/data.bin", Pattern(1500));
    EXPECT_EQ(file.GetLength(), 1500u);
    EXPECT_EQ(file.Seek(0, 2), 1000u);  // the kept size stays
}

TEST_F(BufferedFileTest, FailedOpenAndClosedFileAreHarmless) {
    EXPECT_EQ(file.Open(u"missing.bin", 0, kWindow), 0);
    EXPECT_EQ(file.IsOpen(), 0);
    uint8_t b[4];
    EXPECT_EQ(file.Read(b, 4), 0u);
    EXPECT_EQ(file.GetLength(), 0u);
    file.Close();
    // Descriptor 0 was never touched.
    struct stat st;
    // fstat fails on a closed descriptor, so this notices a Close that took 0 for an open handle.
    EXPECT_EQ(fstat(0, &st), 0);

    // POSIX lets a folder be opened for reading, so a successful open call alone must not count as
    // success here.
    ASSERT_EQ(mkdir((dev.Program() + "/folder").c_str(), 0755), 0);
    EXPECT_EQ(file.Open(u"folder", 0, kWindow), 0);
}

TEST_F(BufferedFileTest, PipeDoesNotOpen) {
    const std::string fifo = dev.ProgramFile("radar.fifo");
    // Nobody writes to this pipe; an ordinary blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(file.Open(u"radar.fifo", 0, kWindow), 0);  // and does not wait for a writer
    EXPECT_EQ(file.IsOpen(), 0);
}

TEST_F(BufferedFileTest, WriteModesAndWindowlessReads) {
    dev.WriteFile("vkr/out.bin", "old content");
    ASSERT_EQ(file.Open(u"out.bin", CBufferedFile::modeWrite | CBufferedFile::modeNoTruncate, kWindow), 1);
    EXPECT_EQ(file.Seek(0, 2), 11u);
    EXPECT_EQ(file.Write("!!", 2), 2u);
    // The kept size follows the write: 11 + 2 = 13.
    EXPECT_EQ(file.Seek(0, 2), 13u);
    file.Close();
    EXPECT_EQ(dev.ReadFile("vkr/out.bin"), "old content!!");

    ASSERT_EQ(file.Open(u"out.bin", CBufferedFile::modeWrite, kWindow), 1);
    EXPECT_EQ(file.Seek(0, 2), 0u);  // replaced
    file.Close();

    dev.WriteFile("vkr/out.bin", "abcdef");
    // Without a window even three bytes cost a file read, unlike the small file above, which was
    // served with none.
    ASSERT_EQ(file.OpenNoWindow(u"out.bin", 0), 1);
    file.Seek(2, 0);
    char buf[3];
    g_calls.Clear();
    ASSERT_EQ(file.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "cde");
    EXPECT_EQ(g_calls.reads.size(), 1u);
    EXPECT_EQ(file.GetPosition(), 5u);
}

}  // namespace

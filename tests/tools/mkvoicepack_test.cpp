// mkvoicepack run as a program: packs it builds load and speak, bad input is refused, and
// the demo pack (built where espeak-ng is installed) speaks every clip of the clip list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/audio/audio_capture.h"
#include "platform/audio/audio_wave.h"
#include "platform/base/byte_order.h"
#include "platform/base/fs.h"
#include "support/temp_device.h"
#include "support/voice_pack_fixture.h"
#include "voice/voice_pack.h"

// POSIX leaves this for the program to declare; posix_spawn needs it to hand this process's
// environment to the tool.
extern char** environ;

namespace {

const std::string kTool = std::string(VKR_BINARY_DIR) + "/tools/mkvoicepack/mkvoicepack";

// Runs the tool; its exit code, with its standard output in `output`.
int RunTool(std::vector<std::string> args, std::string* output = nullptr) {
    // The process id keeps test processes that run in parallel off each other's file. Calls within
    // one process reuse the name, and O_TRUNC empties it first.
    const std::string outFile = std::filesystem::temp_directory_path() / ("mkvoicepack-out-" + std::to_string(getpid()));
    args.insert(args.begin(), kTool);
    std::vector<char*> argv;
    // The pointers lead into the strings held by args, so the program's path is inserted before
    // this loop; an insertion after it could move the strings and leave argv dangling.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // Waiting comes before reading, so the file holds everything the tool printed.
    waitpid(pid, &status, 0);
    if (output) {
        std::ifstream in(outFile);
        std::stringstream s;
        s << in.rdbuf();
        *output = s.str();
    }
    std::filesystem::remove(outFile);
    // A tool killed by a signal gives -1, which no exit code from 0 to 255 can equal, so a crash
    // can't pass for a refusal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteWave(const std::string& path, const platform::PcmFormat& format, const std::vector<uint8_t>& pcm) {
    const std::vector<uint8_t> image = platform::BuildWaveImage(format, pcm.data(), static_cast<uint32_t>(pcm.size()));
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(platform::fs::WriteFileAtomic(path, image.data(), image.size()));
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the tool is started.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

const platform::PcmFormat kMono{1, 16000, 16};

}  // namespace

TEST(MkVoicePack, BuildsAPackThatLoadsAndSpeaks) {
    TempDevice dev;
    platform::CaptureAudio audio;
    WriteWave(dev.ProgramFile("a.wav"), kMono, std::vector<uint8_t>(130, 1));
    WriteWave(dev.ProgramFile("b.wav"), kMono, std::vector<uint8_t>(4, 2));
    // The manifest mixes a comment, a blank line, outer spaces and an equals sign with and without
    // spaces around it; just the two clips may come out of it.
    WriteText(dev.ProgramFile("clips.txt"), "# two clips\n前方 = a.wav\n\n  米=b.wav  \n");
    ASSERT_EQ(RunTool({"build", dev.ProgramFile("clips.txt"), dev.ProgramFile("voice.dat")}), 0);

    std::string dump;
    ASSERT_EQ(RunTool({"dump", dev.ProgramFile("voice.dat")}, &dump), 0);
    EXPECT_NE(dump.find("16000 Hz, 16 bits"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0\t前方\t174\t130\n"), std::string::npos) << dump;
    // The columns are index, name, offset and length. The second clip starts where the first ends:
    // 174 + 130 = 304.
    EXPECT_NE(dump.find("1\t米\t304\t4\n"), std::string::npos) << dump;

    CVoicePack pack;
    ASSERT_EQ(pack.Load(u"voice.dat"), 1);
    // No clip has this whole text as its name, so it must be split into the two clips.
    ASSERT_EQ(pack.Speak(u"前方米"), 1);
    pack.Player().Drain();
    std::vector<uint8_t> expected(130, 1);
    expected.insert(expected.end(), 4, 2);
    const std::vector<uint8_t> played = audio.Snapshot(0).Bytes();
    // The first 128 bytes are what the output plays ahead of any clip. After them come exactly 130
    // ones and 4 twos, which shows that the clips join without a gap and that nothing is padded at
    // the end.
    EXPECT_EQ(std::vector<uint8_t>(played.begin() + 128, played.end()), expected);
    EXPECT_EQ(audio.Snapshot(0).format, kMono);
}

TEST(MkVoicePack, RefusesClipsThatWouldNotPlay) {
    TempDevice dev;
    WriteWave(dev.ProgramFile("good.wav"), kMono, std::vector<uint8_t>(4, 1));
    WriteWave(dev.ProgramFile("stereo.wav"), platform::PcmFormat{2, 16000, 16}, std::vector<uint8_t>(8, 1));
    WriteWave(dev.ProgramFile("eight.wav"), platform::PcmFormat{1, 16000, 8}, std::vector<uint8_t>(8, 1));
    WriteWave(dev.ProgramFile("rate.wav"), platform::PcmFormat{1, 22050, 16}, std::vector<uint8_t>(4, 1));
    // A 16-bit clip of odd length would shift every later clip by a byte.
    std::vector<uint8_t> odd = platform::BuildWaveImage(kMono, "abc", 3);
    ASSERT_TRUE(platform::fs::WriteFileAtomic(dev.ProgramFile("odd.wav"), odd.data(), odd.size()));
    struct Case {
        const char* what;
        const char* manifest;
    };
    // Each manifest has one thing wrong. In "two rates" both files are acceptable alone and just
    // their mix is refused; the long name has 32 characters and points to a good file, so the name
    // is the only reason to refuse it.
    const Case cases[] = {
        {"stereo", "a = stereo.wav\n"},
        {"8-bit", "a = eight.wav\n"},
        {"odd length", "a = odd.wav\n"},
        {"two rates", "a = good.wav\nb = rate.wav\n"},
        {"missing file", "a = none.wav\n"},
        {"no equals sign", "a good.wav\n"},
        {"name too long", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二 = good.wav\n"},
        {"empty", "# nothing\n"},
    };
    for (const Case& c : cases) {
        WriteText(dev.ProgramFile("clips.txt"), c.manifest);
        EXPECT_EQ(RunTool({"build", dev.ProgramFile("clips.txt"), dev.ProgramFile("out.dat")}), 1) << c.what;
        // The cases share one output name, so a pack left behind by one case would make the later
        // ones fail too.
        EXPECT_FALSE(std::filesystem::exists(dev.ProgramFile("out.dat"))) << c.what;
    }
    // An unknown command has its own exit code, 2, apart from the 1 for bad input.
    EXPECT_EQ(RunTool({"frobnicate"}), 2);
}

// The demo pack: every listed clip is there with an even length, and a composed prompt is
// heard (not silence).
TEST(MkVoicePack, DemoPackSpeaksEveryClip) {
    if (std::system("command -v espeak-ng > /dev/null 2>&1") != 0) GTEST_SKIP() << "espeak-ng is not installed";
    const std::string packPath = std::string(VKR_BINARY_DIR) + "/demo/voice.dat";
    ASSERT_TRUE(std::filesystem::exists(packPath));

    std::ifstream in(packPath, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), kVoicePackHeaderSize);
    const uint32_t count = platform::LoadLe32(bytes.data() + kWaveFormatSize);
    const std::vector<platform::String> names = DemoClipNames();
    // This has to stop the test on a mismatch, because the loop indexes names by the pack's own
    // count.
    ASSERT_EQ(count, names.size());
    for (uint32_t i = 0; i < count; ++i) {
        VOICE_CLIP_ENTRY e{};
        ReadClipEntry(bytes.data() + kVoicePackHeaderSize + kVoiceClipEntrySize * i, e);
        EXPECT_EQ(UnmaskClipName(e), names[i]);
        EXPECT_NE(e.wMask, 0);
        EXPECT_GT(e.dwLength, 1000u) << platform::Utf16ToUtf8(names[i]);
        EXPECT_EQ(e.dwLength % 2, 0u);
        // The sum is made in 64 bits; in 32 bits a large offset could wrap and pass the check.
        EXPECT_LE(uint64_t{e.dwOffset} + e.dwLength, bytes.size());
    }

    TempDevice dev;
    platform::CaptureAudio audio;
    std::filesystem::copy_file(packPath, dev.ProgramFile("voice.dat"));
    CVoicePack pack;
    ASSERT_EQ(pack.Load(u"voice.dat"), 1);
    ASSERT_EQ(pack.Speak(u"前方3百米有测速照相限速60公里"), 1);
    pack.Player().Drain();
    const std::vector<uint8_t> played = audio.Snapshot(0).Bytes();
    const size_t samples = (played.size() - 128) / 2;
    double sum = 0;
    for (size_t i = 0; i < samples; ++i) {
        // Dividing by 32768 scales a 16-bit sample to the range from -1 up to just under 1.
        const double v = static_cast<int16_t>(platform::LoadLe16(played.data() + 128 + 2 * i)) / 32768.0;
        sum += v * v;
    }
    const double seconds = static_cast<double>(samples) / 22050.0;
    // This is the root mean square: silence gives 0, and 0.02 is about 655 on the 16-bit scale.
    // The time limits are wide because the length of synthesized speech isn't fixed.
    EXPECT_GT(std::sqrt(sum / static_cast<double>(samples)), 0.02);
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 8.0);
}

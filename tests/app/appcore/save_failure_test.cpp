// The central object's saves on a program folder that refuses writes (a write-protected
// or full card): the settings say they were not saved, each file is told once on stderr
// however often the driver changes something, and the files keep what they held.
#include <gtest/gtest.h>

#include <string>

#include "app/appcore/app_core.h"
#include "core/message_sink.h"
#include "core/save_report.h"
#include "platform/audio/audio_capture.h"
#include "platform/base/registry.h"
#include "support/refusing_folder.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"
#include "support/voice_pack_fixture.h"

namespace {

// Each search resumes one character past the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class SaveFailureTest : public ::testing::TestWithParam<RefusingFolder::Mode> {
protected:
    void SetUp() override {
        // A skip here leaves `old` null and the test body unrun, but gtest still calls TearDown,
        // which therefore asks card.Ok() again before it puts the old sink back.
        if (!card.Ok()) GTEST_SKIP() << card.Error();
        // Reports already made would silence later ones for the same file, so the ReadOnly and
        // Full runs each start afresh.
        ResetSaveReports();
        old = SetMessageSink(&quiet);
        ASSERT_TRUE(WriteTestPack(dev.ProgramFile("voice.dat"), {ConstClip(u"di", 1)}));
        WriteCoreSkin(dev);
    }
    void TearDown() override {
        if (card.Ok()) SetMessageSink(old);
    }

    class Quiet : public IMessageSink {
    public:
        int ShowMessage(platform::StringView, int, int) override { return ID_OK; }
    };
    TempDevice dev;
    // Declared after `dev` because its initialiser calls dev.Program(); members are built in order
    // of declaration.
    RefusingFolder card{dev.Program(), 8 << 20};
    platform::CaptureAudio audio;
    platform::FakeClock clock{5000};
    Quiet quiet;
    IMessageSink* old = nullptr;
};

TEST_P(SaveFailureTest, SettingsAndPlaylistAreToldOncePerFile) {
    CAppCore core(clock);
    ASSERT_TRUE(core.SaveSettings());
    core.SavePlaylist();
    const std::string prevset = dev.ReadFile("vkr/prevset.dat"), registry = dev.ReadFile("vkr/registry.txt"),
                      playlist = dev.ReadFile("vkr/playlist.dat");
    // With no navigation entries the size is fixed: 255 filler bytes, 60 bytes of fields and one
    // check byte.
    ASSERT_EQ(prevset.size(), 316u);
    ASSERT_FALSE(registry.empty());
    ASSERT_FALSE(playlist.empty());

    ASSERT_TRUE(card.Set(GetParam())) << card.Error();
    testing::internal::CaptureStderr();
    for (int change = 0; change < 3; ++change) {
        // The volume runs through 0, 0x1000 and 0x2000, so a write that slipped through would
        // change prevset.dat from the copy taken above.
        core.m_nVolume = 0x1000u * static_cast<unsigned>(change);
        core.m_rcLyrics = {change, 2, 300, 400};
        EXPECT_FALSE(core.SaveSettings());
        core.m_nNextTrack = change;
        core.SavePlaylist();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // Three rounds on three files make nine refused saves but three lines. Matching the full path
    // with " (" ties a line to its file, and the total of three rules out a report about another
    // one.
    for (const char* file : {"prevset.dat", "registry.txt", "playlist.dat"})
        EXPECT_EQ(Count(err, dev.ProgramFile(file) + " ("), 1u) << file << "\n" << err;
    EXPECT_EQ(Count(err, "cannot save"), 3u) << err;
    EXPECT_EQ(dev.ReadFile("vkr/prevset.dat"), prevset);
    EXPECT_EQ(dev.ReadFile("vkr/registry.txt"), registry);
    EXPECT_EQ(dev.ReadFile("vkr/playlist.dat"), playlist);

    // The same object must save again once the folder accepts writes: a refusal leaves no lasting
    // failed state.
    ASSERT_TRUE(card.Set(RefusingFolder::Mode::Writable)) << card.Error();
    EXPECT_TRUE(core.SaveSettings());
}

INSTANTIATE_TEST_SUITE_P(Card, SaveFailureTest,
                         ::testing::Values(RefusingFolder::Mode::ReadOnly, RefusingFolder::Mode::Full),
                         [](const ::testing::TestParamInfo<RefusingFolder::Mode>& info) {
                             // gtest needs a unique suffix for each parameter. A third mode would
                             // also be named "Full" here and clash, so extend this choice together
                             // with the value list.
                             return info.param == RefusingFolder::Mode::ReadOnly ? "ReadOnly" : "Full";
                         });

}  // namespace

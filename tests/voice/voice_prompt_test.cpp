/*
 * Checks the table of spoken prompts, and that the demo pack's clips cover what the system says.
 * The first two tests look rows up by id and compare prefix plus text with known phrases. The
 * fixture then packs one tiny clip for each demo clip name, and its tests check the names or split
 * texts into clips without playing them.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/geometry.h"
#include "platform/audio/audio_capture.h"
#include "support/temp_device.h"
#include "support/voice_pack_fixture.h"
#include "voice/voice_pack.h"
#include "voice/voice_prompt.h"

namespace {

platform::String Spoken(const VOICE_PROMPT& row) { return platform::String(row.szPrefix) + row.szText; }

}  // namespace

TEST(VoicePrompt, EveryRowIsFoundAndNothingElse) {
    ASSERT_EQ(g_nVoicePrompts, 147u);
    std::set<uint16_t> ids;
    for (size_t i = 0; i < g_nVoicePrompts; ++i) {
        const VOICE_PROMPT& row = g_voicePrompts[i];
        // Ids rise strictly, so none repeats. The lookup has to return the address of the table
        // row itself, not of an equal copy.
        if (i > 0) {
            EXPECT_LT(g_voicePrompts[i - 1].wId, row.wId);
        }
        EXPECT_EQ(FindVoicePrompt(row.wId), &row) << row.wId;
        ids.insert(row.wId);
    }
    EXPECT_TRUE(ids.count(1) && ids.count(228));
    // The counter is 32 bits wide because a uint16_t would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (uint32_t code = 0; code <= 0xFFFF; ++code)
        if (!ids.count(static_cast<uint16_t>(code))) {
            ASSERT_EQ(FindVoicePrompt(static_cast<uint16_t>(code)), nullptr) << code;
        }
}

TEST(VoicePrompt, RowsSpeakTheirTexts) {
    struct Case {
        uint16_t id;
        const char16_t* spoken;
    };
    const Case cases[] = {
        {1, u"前有闯红灯照相请小心驾驶"},   {13, u"前有测速照相限速30公里"},
        {23, u"前方为流动测速区请小心驾驶"}, {44, u"前有高架桥上测速照相限速120公里"},
        {55, u"前方进入区间测速路段限速120公里"}, {83, u"前方禁止越线变换车道请小心驾驶"},
        {109, u"前有休息站"},                {131, u"您已离开区间测速路段"},
        {132, u"前方右侧辅道有闯红灯照相"},  {183, u"现在时间凌晨两点整"},
        {193, u"现在时间中午12点整"},        {211, u"GPS安全预警系统启动中"},
        {220, u"dididi"},                    {228, u"数据自动更新成功"},
    };
    for (const Case& c : cases) {
        const VOICE_PROMPT* row = FindVoicePrompt(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_EQ(Spoken(*row), c.spoken) << c.id;
    }
    // Row 131 has an empty prefix, so its whole phrase is in szText. The pointer cannot be null
    // here, as 131 is among the cases checked above.
    EXPECT_EQ(FindVoicePrompt(131)->szPrefix[0], 0);
}

// Everything the system says can be spoken with the demo pack's clips (the names listed in
// data/voice_clips.tsv), and numbers use the whole clips meant for them.
class DemoClipSet : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<platform::String> names = DemoClipNames();
        ASSERT_GT(names.size(), 100u);
        // Two bytes of silence are enough, since these tests use the names and not the sound.
        for (size_t i = 0; i < names.size(); ++i) clips.push_back(ConstClip(names[i], 0, 2));
        ASSERT_TRUE(WriteTestPack(dev.ProgramFile("voice.dat"), clips));
        ASSERT_EQ(pack.Load(u"voice.dat"), 1);
        // Loading can leave out a broken clip and still succeed, so the count is what shows that
        // each name made it in.
        ASSERT_EQ(pack.GetClipCount(), names.size());
    }
    // The clip names a text is spoken with, or a note of the first part without a clip.
    std::vector<platform::String> Split(platform::StringView text) {
        std::vector<uint32_t> indices;
        // One missing clip fails the whole split. The note holds the full text in angle brackets,
        // so a failed comparison shows which text it was.
        if (!pack.SplitText(text, indices)) return {u"<no clip for " + platform::String(text) + u">"};
        std::vector<platform::String> out;
        for (uint32_t i : indices) out.push_back(pack.GetClipName(i));
        return out;
    }
    bool Speakable(platform::StringView text) {
        std::vector<uint32_t> indices;
        return pack.SplitText(text, indices);
    }

    TempDevice dev;
    platform::CaptureAudio audio;
    std::vector<VoiceClip> clips;
    CVoicePack pack;
};

TEST_F(DemoClipSet, NamesAreUniqueAndStorable) {
    std::set<platform::String> seen;
    for (const VoiceClip& c : clips) {
        EXPECT_TRUE(seen.insert(c.name).second) << platform::Utf16ToUtf8(c.name);
        // MaskClipName refuses a name of 32 UTF-16 units, as the terminator needs a place too.
        EXPECT_LT(c.name.size(), 32u);
    }
}

TEST_F(DemoClipSet, EveryPromptAndComposedTextHasItsClips) {
    std::vector<platform::String> texts;
    for (size_t i = 0; i < g_nVoicePrompts; ++i) {
        const VOICE_PROMPT& row = g_voicePrompts[i];
        texts.push_back(Spoken(row));
        // Announcements with a distance: the row's text after a distance phrase.
        for (int distance : {10, 50, 90, 100, 300, 500, 800, 1000, 1200})
            texts.push_back(platform::Format(u"前方%s米%s", NumberToChineseText(distance), row.szText));
    }
    for (int speed = 0; speed <= 300; ++speed) texts.push_back(platform::Format(u"车速%s公里", NumberToChineseText(speed)));
    // The limit is written in plain digits and the speed through NumberToChineseText, so one
    // sentence mixes both forms of number.
    for (int limit = 20; limit <= 120; limit += 10)
        for (int speed : {31, 65, 99, 100, 105, 110, 125, 150, 199, 250})
            texts.push_back(platform::Format(u"您已超速限速%d公里车速%s公里", limit, NumberToChineseText(speed)));
    for (const char16_t* t : {u"已超速已超速", u"已通过", u"上一首", u"下一首", u"音量最大", u"音量增大", u"音量最小",
                              u"音量减小", u"请设置正确的导航路径"})
        texts.push_back(t);
    for (const platform::String& text : texts) EXPECT_TRUE(Speakable(text)) << platform::Utf16ToUtf8(text);
}

TEST_F(DemoClipSet, NumbersUseTheirWholeClips) {
    using V = std::vector<platform::String>;
    // 110 starts with 11 and 100 starts with 10, which are clips as well (see the 11 o'clock and
    // 15 cases), so the longest name has to win at each position.
    EXPECT_EQ(Split(u"限速110公里"), (V{u"限速", u"110", u"公里"}));
    EXPECT_EQ(Split(u"限速100公里"), (V{u"限速", u"100", u"公里"}));
    EXPECT_EQ(Split(u"现在时间中午12点整"), (V{u"现在时间", u"中午", u"12", u"点整"}));
    EXPECT_EQ(Split(u"现在时间晚上11点整"), (V{u"现在时间", u"晚上", u"11", u"点整"}));
    EXPECT_EQ(Split(NumberToChineseText(15)), (V{u"10", u"5"}));
    EXPECT_EQ(Split(u"前方3百米有测速照相限速60公里"),
              (V{u"前方", u"3", u"百", u"米", u"有测速照相", u"限速", u"60", u"公里"}));
}

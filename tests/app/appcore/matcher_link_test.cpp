#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/appcore/app_core.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"
#include "warning/point_db_config.h"
#include "warning/point_db_writer.h"

// The matcher inside the central object speaks through its queue with the texts of the
// prompt table, and a reset asks the voice thread to drop what is queued.
TEST(AppCoreMatcher, AnnouncementsUseThePromptTableAndResetClearsTheQueue) {
    TempDevice device;
    WriteCoreSkin(device);
    const std::vector<uint8_t> file = BuildPointDb({}, {DB_RECORD{1, 0, 16, 0, 3000000, 11000000, 0, 0}});
    device.WriteFile("vkr/" + platform::Utf16ToUtf8(PointDbScrambledName()), std::string(file.begin(), file.end()));
    platform::FakeClock clock;
    CAppCore core(clock);
    core.m_bStopVoiceThread = 1;  // keep what is queued where the test can see it
    core.m_hVoiceThread.Join();
    ASSERT_EQ(core.m_pointDb.OpenInstalled(), 1);

    core.m_pointDb.OnGpsFix(3000000 - 270, 11000000, 0, 60);  // about 300 m south
    ASSERT_EQ(core.m_arrPrompts.size(), 2u);
    EXPECT_EQ(core.m_arrPrompts[0]->wCode, 227);
    EXPECT_EQ(platform::String(core.m_arrPrompts[1]->szText), u"前方3百米有测速照相限速60公里");
    EXPECT_EQ(core.GetGpsInfo()->wWarnActive, 1);

    core.m_pointDb.ResetWarning();
    EXPECT_EQ(core.m_bClearPrompts.load(), 1);
    EXPECT_EQ(core.GetGpsInfo()->wWarnActive, 0);
}

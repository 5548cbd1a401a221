/*
 * Builds a one-record point database with a known data version and checks how opening it changes
 * the central object's version text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/appcore/app_core.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"
#include "warning/point_db_config.h"
#include "warning/point_db_writer.h"

TEST(AppCorePointDb, OpenAppendsTheDataVersionToTheProgramVersion) {
    TempDevice device;
    // The central object's constructor ends the program when the skin package is missing.
    WriteCoreSkin(device);
    PointDbOptions options;
    options.version = "0107";
    std::vector<uint8_t> file = BuildPointDb(options, {DB_RECORD{1, 0, 16, 0, 3990000, 11640000, 0, 0}});
    device.WriteFile("vkr/" + platform::Utf16ToUtf8(PointDbScrambledName()), std::string(file.begin(), file.end()));

    platform::FakeClock clock;
    CAppCore core(clock);
    // Construction alone leaves the bare prefix, so the 0107 checked below comes from
    // OpenInstalled.
    EXPECT_EQ(core.m_strVersion, u"P59.");
    ASSERT_EQ(core.m_pointDb.OpenInstalled(), 1);
    EXPECT_EQ(core.m_strVersion, u"P59.0107");
}

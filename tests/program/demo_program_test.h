// The fixture of the running program's tests: a private X server and a demo program
// folder, both made for each test and gone after it.
#pragma once

#include <gtest/gtest.h>

#include "support/program_xvfb.h"

class DemoProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!program_xvfb::XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(m_x.Ok()) << m_x.Error();
        ASSERT_TRUE(m_folder.Ok()) << m_folder.Error();
    }

    program_xvfb::XServer m_x;
    program_xvfb::ProgramFolder m_folder;
};

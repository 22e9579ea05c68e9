// The link check that every operation button runs first, on the simulated board through the
// P&E parallel stand-in: 1 when the core answers in debug mode, 105 when no device answers,
// 102 when the core has left debug mode. Called directly on a main window object that has no
// window of its own.
#include "engine/flashprogrammer.h"
#include "engine/targetdescription.h"
#include "sim/board.h"
#include "sim/testing.h"
#include "target/cable.h"
#include "tests/support/ui_globals.h"
#include "ui/flasherdlg.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class LinkCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        vrksim::TheBoard().Reset(vrksim::BoardConfig{});
        bPeWigglerParallel = 1;
        m_dialog.m_pTarget = &m_target;
        m_dialog.m_pProgrammer = new CFlashProgrammer(&m_target);
        m_dialog.m_pProgrammer->OpenPeCable(false);
    }
    void TearDown() override {
        delete m_dialog.m_pProgrammer;
        m_dialog.m_pProgrammer = nullptr;
    }
    void SetFaults(vrksim::Fault fault) {
        vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(fault));
    }

    testsupport::UiGlobalsGuard m_globals;
    CTargetDescription m_target;
    CFlasherDlg m_dialog;
};

TEST_F(LinkCheckTest, AnswersOneWhileTheCoreIsHaltedInDebugMode) {
    std::uint32_t idcode = 0;
    ASSERT_EQ(m_dialog.m_pProgrammer->Connect(&idcode), CONNECT_OK);
    EXPECT_EQ(m_dialog.CheckTargetLink(), LINK_OK);
    EXPECT_EQ(m_dialog.CheckTargetLink(), LINK_OK); // and again: the check changes nothing
}

TEST_F(LinkCheckTest, AnswersNoDeviceWhenTheCableIsUnplugged) {
    std::uint32_t idcode = 0;
    ASSERT_EQ(m_dialog.m_pProgrammer->Connect(&idcode), CONNECT_OK);
    for (vrksim::Fault fault : {vrksim::Fault::TdoStuckLow, vrksim::Fault::TdoStuckHigh}) {
        SetFaults(fault);
        EXPECT_EQ(m_dialog.CheckTargetLink(), LINK_NO_DEVICE);
    }
    SetFaults(vrksim::Fault::None);
    EXPECT_EQ(m_dialog.CheckTargetLink(), LINK_OK);
}

TEST_F(LinkCheckTest, AnswersNoDebugModeWhenTheCoreRuns) {
    std::uint32_t idcode = 0;
    ASSERT_EQ(m_dialog.m_pProgrammer->Connect(&idcode), CONNECT_OK);
    vrksim::testing::ResetCore(); // the core leaves debug mode and runs
    EXPECT_EQ(m_dialog.CheckTargetLink(), LINK_NO_DEBUG_MODE);
}

TEST_F(LinkCheckTest, AnIdcodeWithAnotherLowByteIsNoDevice) {
    vrksim::BoardConfig board;
    board.idcode = 0x0800001C;
    vrksim::TheBoard().Reset(board);
    EXPECT_EQ(m_dialog.CheckTargetLink(), LINK_NO_DEVICE);
}

} // namespace

// The shared test support itself: each piece gives back exactly what it found.
#include "engine/targetdescription.h"
#include "tests/support/activity_capture.h"
#include "tests/support/box_recorder.h"
#include "tests/support/cable_choice_guard.h"
#include "tests/support/clock_scope.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/ui_globals.h"

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::ActivityCapture;
using testsupport::BoxRecorder;

// The answer given at construction applies until Answer changes it, so the first box gets IDCANCEL
// and the second IDOK.
TEST(BoxRecorder, RecordsEveryFieldAndGivesTheChosenAnswer) {
    BoxRecorder boxes(platform::IDCANCEL);
    EXPECT_EQ(platform::ShowMessageBox(7, "first", "Caption", platform::MB_OK), platform::IDCANCEL);
    boxes.Answer(platform::IDOK);
    EXPECT_EQ(platform::WarningBox("second"), platform::IDOK);

    // Boxes returns a copy, so the later Clear does not empty recorded.
    const auto recorded = boxes.Boxes();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].owner, 7u);
    EXPECT_EQ(recorded[0].text, "first");
    EXPECT_EQ(recorded[0].caption, "Caption");
    EXPECT_EQ(recorded[0].type, platform::MB_OK);
    EXPECT_EQ(recorded[1].caption, platform::ApplicationName());
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"first", "second"}));
    boxes.Clear();
    EXPECT_EQ(boxes.Count(), 0u);
}

// SingleWarning must fail in each case here: no box at all, a different text, an error icon
// instead of a warning, and an owner window (3) instead of kNoWindow.
TEST(BoxRecorder, SingleWarningChecksCountTextAndForm) {
    BoxRecorder boxes;
    EXPECT_FALSE(boxes.SingleWarning("none yet"));
    platform::WarningBox("the warning");
    EXPECT_TRUE(boxes.SingleWarning("the warning"));
    EXPECT_FALSE(boxes.SingleWarning("another text"));
    boxes.Clear();
    platform::ShowMessageBox(platform::kNoWindow, "the warning", {},
                             platform::MB_OK | platform::MB_ICONERROR);
    EXPECT_FALSE(boxes.SingleWarning("the warning")) << "error icon";
    boxes.Clear();
    platform::ShowMessageBox(3, "the warning");
    EXPECT_FALSE(boxes.SingleWarning("the warning")) << "owned";
}

// The inner recorder replaces the outer presenter and puts it back when it goes. The "inner" box
// is therefore answered IDCANCEL and never reaches outer, while "outer" gets outer's default IDOK.
TEST(BoxRecorder, NestedRecordersEachSeeTheirOwnBoxesAndPutTheOuterOneBack) {
    BoxRecorder outer;
    {
        BoxRecorder inner(platform::IDCANCEL);
        EXPECT_EQ(platform::WarningBox("inner"), platform::IDCANCEL);
        EXPECT_EQ(inner.Count(), 1u);
    }
    EXPECT_EQ(platform::WarningBox("outer"), platform::IDOK);
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"outer"});
}

TEST(ActiveWindowScope, OwnsBoxesThatTakeTheActiveWindow) {
    {
        testsupport::ActiveWindowScope active(42);
        EXPECT_EQ(platform::GetActiveWindow(), 42u);
    }
    // Once the scope ends the query is cleared, not restored, so no active window is reported.
    EXPECT_EQ(platform::GetActiveWindow(), platform::kNoWindow);
}

// Both captures are nested: inner takes over pActivityList, and on its destruction the pointer
// returns to outer's list.
TEST(ActivityCapture, CapturesLinesAndPutsThePreviousListBack) {
    CListBox* before = pActivityList;
    {
        ActivityCapture outer;
        {
            ActivityCapture inner;
            for (int i = 0; i < 7; ++i)
                AppendActivityLine("line " + std::to_string(i));
            EXPECT_EQ(inner.Count(), 7);
            EXPECT_EQ(inner.Lines().back(), "line 6");
            EXPECT_EQ(inner.TopIndex(), 2);
            inner.Clear();
            EXPECT_TRUE(inner.Lines().empty());
        }
        EXPECT_EQ(pActivityList, &outer.List());
        // Outer's list stays empty because every line went to inner.
        EXPECT_TRUE(outer.Lines().empty());
    }
    EXPECT_EQ(pActivityList, before);
}

TEST(ClockScope, InstallsAndPutsBack) {
    platform::ManualClock clock;
    // SetClock returns the clock it replaces, so this pair reads the current clock and installs it
    // again unchanged.
    platform::Clock* before = platform::SetClock(nullptr);
    platform::SetClock(before);
    {
        testsupport::ClockScope scope(&clock);
        clock.Advance(5000);
        // A fresh ManualClock advanced by 5000 reads 5000 ms.
        EXPECT_EQ(platform::ProcessMilliseconds(), 5000u);
    }
    // This equals before only if the scope put back the clock it replaced.
    EXPECT_EQ(platform::SetClock(before), before);
}

// The signal is ignored before the limit is set and restored after the limit is lifted, by
// destruction in reverse order. No write past the limit can raise SIGXFSZ with the default action
// in place.
TEST(FileSizeLimit, FailsWritesPastTheLimitAndPutsTheLimitBack) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // mkstemp fills in the XXXXXX in place, so pattern holds the real path for std::remove at the
    // end.
    char pattern[] = "/tmp/flasher-limit-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    const std::string bytes(100, 'x');
    const auto handling = testsupport::SignalHandling(SIGXFSZ);
    {
        const testsupport::IgnoredSignal ignored(SIGXFSZ);
        EXPECT_EQ(testsupport::SignalHandling(SIGXFSZ), SIG_IGN);
        const testsupport::FileSizeLimit limit(16);
        errno = 0;
        // A 100-byte write under a 16-byte limit is cut short at 16 bytes.
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), 16); // up to the limit
        // With the file already at 16 bytes nothing more fits. Because SIGXFSZ is ignored, the
        // write returns -1 with EFBIG instead of ending the process.
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), -1); // and no further, no signal
        EXPECT_EQ(errno, EFBIG);
    }
    // With the old limit back, the full 100 bytes are written after the first 16.
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), 100);
    rlimit after{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);
    EXPECT_EQ(testsupport::SignalHandling(SIGXFSZ), handling);
    ::close(fd);
    std::remove(pattern);
}

// Parallel and USB set together form a mixture, which SelectedCable reports as PeParallel; the
// guard must bring back both flags, not just the selected cable.
TEST(CableChoiceGuard, RestoresTheFlagsExactlyEvenAMixture) {
    bMacraigorWiggler = 0;
    bPeWigglerParallel = 1;
    bPeWigglerUsb = 1;
    {
        testsupport::CableChoiceGuard guard;
        EXPECT_EQ(SelectedCable(), Cable::PeParallel) << "the guard changes nothing when it starts";
        SelectCable(Cable::Macraigor);
    }
    EXPECT_EQ(bMacraigorWiggler, 0);
    EXPECT_EQ(bPeWigglerParallel, 1);
    EXPECT_EQ(bPeWigglerUsb, 1);
    // Leaves no cable selected instead of the mixture this test set up.
    SelectCable(Cable::None);
}

TEST(EngineGlobalsGuard, RestoresEveryGlobalAndFreesTheLayoutLeftBehind) {
    // Declared outside the guard's block, so the list outlives the guard that moves pActivityList
    // away from it.
    CListBox list;
    {
        testsupport::EngineGlobalsGuard guard;
        // Sets pFlashLayout to a new layout that differs from the saved one, so the guard frees
        // it.
        BuildFlashLayout(PART_VRK8124);
        dwDebugPc = 0x1234;
        nFlashVersion = 0x55;
        bBlocksProgrammed = true;
        bBreakpointHit = true;
        aHwBreakpoints[2].m_dwAddress = 0xABCD;
        bProgramTimeout = true;
        bEraseTimeout = true;
        pActivityList = &list;
        strStartupDir = "/somewhere/else";
        bMacraigorWiggler = bPeWigglerParallel = bPeWigglerUsb = 1;
    }
    // These expectations assume every global held its zero value when the guard was built.
    EXPECT_EQ(pFlashLayout, nullptr);
    EXPECT_EQ(dwDebugPc, 0u);
    EXPECT_EQ(nFlashVersion, 0);
    EXPECT_FALSE(bBlocksProgrammed);
    EXPECT_FALSE(bBreakpointHit);
    EXPECT_EQ(aHwBreakpoints[2].m_dwAddress, 0u);
    EXPECT_FALSE(bProgramTimeout);
    EXPECT_FALSE(bEraseTimeout);
    EXPECT_EQ(pActivityList, nullptr);
    EXPECT_EQ(strStartupDir, "");
    EXPECT_EQ(bMacraigorWiggler + bPeWigglerParallel + bPeWigglerUsb, 0);
}

// A layout present before the guard is kept. Only the one built inside, which replaced it, is
// freed, and the test frees the original itself.
TEST(EngineGlobalsGuard, KeepsALayoutThatWasThereBefore) {
    CFlashLayout* layout = BuildFlashLayout(PART_VRK8124);
    {
        testsupport::EngineGlobalsGuard guard;
        EXPECT_EQ(pFlashLayout, layout) << "the guard changes nothing when it starts";
        pFlashLayout = nullptr;
        BuildFlashLayout(PART_VRK8124);
    }
    EXPECT_EQ(pFlashLayout, layout);
    FreeFlashLayout(layout);
}

TEST(UiGlobalsGuard, RestoresTheWindowFlagsTimingAndSettingsFile) {
    const std::string path = ::testing::TempDir() + "support_guard_settings.fla";
    hSettingsFile = OpenSettingsFile(path);
    ASSERT_TRUE(hSettingsFile.IsOpen());
    {
        // The open settings file is moved into the guard, which leaves hSettingsFile closed for
        // the test.
        testsupport::UiGlobalsGuard guard;
        EXPECT_FALSE(hSettingsFile.IsOpen()) << "the open file is set aside";
        hSettingsFile = OpenSettingsFile(path + ".other");
        bMemoryWindowOpen = 1;
        bStartupReset = 1;
        dEraseTime = 12.5;
        bProgramTimed = 1;
        nTimedPhases = 3;
        bOperationFinished = 1;
        // nFlashVersion belongs to the EngineGlobalsGuard base, which UiGlobalsGuard restores as
        // well.
        nFlashVersion = 0x77;
    }
    // The guard closed the ".other" file and put the original handle back.
    EXPECT_TRUE(hSettingsFile.IsOpen()) << "the file set aside is back";
    EXPECT_EQ(bMemoryWindowOpen, 0);
    EXPECT_EQ(bStartupReset, 0);
    EXPECT_EQ(dEraseTime, 0.0);
    EXPECT_EQ(bProgramTimed, 0);
    EXPECT_EQ(nTimedPhases, 0);
    EXPECT_EQ(bOperationFinished, 0);
    EXPECT_EQ(nFlashVersion, 0);
    hSettingsFile.Close();
    // Both settings files are removed: the original is closed just above, and the guard's
    // destructor has already closed ".other".
    std::remove(path.c_str());
    std::remove((path + ".other").c_str());
}

} // namespace

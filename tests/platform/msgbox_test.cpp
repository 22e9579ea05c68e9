/*
 * Checks that boxes reach the presenter a BoxRecorder installs: WarningBox takes the application
 * name as caption, no owner and a warning icon, while ShowMessageBox keeps its own caption, owner
 * and type.
 */
#include "platform/msgbox.h"
#include "tests/support/box_recorder.h"

#include <gtest/gtest.h>
#include <vector>

TEST(MessageBox, PresenterRecordsEveryBoxWithResolvedCaption) {
    std::vector<platform::MessageBoxRequest> seen;
    {
        testsupport::BoxRecorder boxes;
        platform::SetApplicationName("Tarnel Flasher");
        platform::WarningBox("Error opening binary file!");
        platform::ShowMessageBox(7, "Unable to load x", "LoadLibrary ERROR",
                                 platform::MB_OK | platform::MB_ICONERROR);
        // Copied while the recorder still exists, since the checks run after its scope ends.
        seen = boxes.Boxes();
    }

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "Error opening binary file!");
    EXPECT_EQ(seen[0].caption, "Tarnel Flasher");
    EXPECT_EQ(seen[0].owner, platform::kNoWindow);
    EXPECT_EQ(seen[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_EQ(seen[1].caption, "LoadLibrary ERROR");
    EXPECT_EQ(seen[1].owner, 7u);
    EXPECT_EQ(seen[1].type, platform::MB_OK | platform::MB_ICONERROR);
}

// The engine's activity-list helpers: append one line, then keep the newest five in view.
#include "engine/activitylist.h"
#include "platform/listbox.h"
#include "tests/support/activity_capture.h"
#include "tests/support/engine_globals.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class ActivityList : public ::testing::Test {
protected:
    testsupport::ActivityCapture activity;
    CListBox& list = activity.List();
};

TEST_F(ActivityList, AppendsWholeLinesAndScrollsTheNewestFiveIntoView) {
    for (int i = 0; i < 4; ++i) {
        AppendActivityLine("line " + std::to_string(i));
    }
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetTopIndex(), 0); // a negative top index scrolls nothing
    for (int i = 4; i < 12; ++i) {
        AppendActivityLine("line " + std::to_string(i));
        EXPECT_EQ(list.GetTopIndex(), i + 1 - 5);
    }
    EXPECT_EQ(list.GetText(0), "line 0");
    EXPECT_EQ(list.GetText(11), "line 11");
    AppendActivityLine("ERROR: Could not enter debug mode.");
    EXPECT_EQ(list.GetText(12), "ERROR: Could not enter debug mode.");
    EXPECT_EQ(list.GetTopIndex(), 8);
}

TEST_F(ActivityList, ScrollAloneKeepsTheLastFiveInView) {
    for (int i = 0; i < 10; ++i) {
        list.AddString("x");
    }
    list.SetTopIndex(0);
    ScrollActivityList();
    EXPECT_EQ(list.GetTopIndex(), 5);
}

// Without a list the helpers touch no list: one set up afterwards starts empty and is not
// scrolled.
TEST(ActivityListMissing, DoesNothingWithoutAList) {
    testsupport::EngineGlobalsGuard globals;
    pActivityList = nullptr;
    AppendActivityLine("nobody reads this");
    ScrollActivityList();
    EXPECT_EQ(pActivityList, nullptr);

    CListBox list;
    pActivityList = &list;
    EXPECT_EQ(list.GetCount(), 0);
    AppendActivityLine("first");
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetText(0), "first");
    EXPECT_EQ(list.GetTopIndex(), 0);
    pActivityList = nullptr;
}

} // namespace

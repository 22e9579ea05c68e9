/*
 * Checks CListBox on its own: rows come back in insertion order, out-of-range rows give LB_ERR or
 * an empty string, the top index refuses negatives and clamps past the end, and ResetContent keeps
 * the horizontal extent. The last test appends from four threads and checks that no line is lost,
 * doubled or reordered within its thread.
 */
#include "platform/listbox.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

TEST(ListBox, StandaloneKeepsRowsInInsertionOrder) {
    CListBox list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.AddString("first"), 0);
    // Percent signs come back as written, so the text is not used as a format.
    EXPECT_EQ(list.AddString("100% done, 50%s"), 1);
    EXPECT_EQ(list.AddString(""), 2);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetText(0), "first");
    EXPECT_EQ(list.GetText(1), "100% done, 50%s");
    std::string text = "x";
    EXPECT_EQ(list.GetText(2, text), 0);
    EXPECT_EQ(text, "");
    // 15 is the count of characters: "100%" is 4, " done," is 6 and " 50%s" is 5.
    EXPECT_EQ(list.GetTextLen(1), 15);
}

TEST(ListBox, OutOfRangeRowsReportAnError) {
    CListBox list;
    list.AddString("only");
    std::string text = "unchanged";
    EXPECT_EQ(list.GetText(1, text), LB_ERR);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(list.GetText(-1), "");
    EXPECT_EQ(list.GetTextLen(5), LB_ERR);
}

TEST(ListBox, LongLinesAreKeptWhole) {
    CListBox list;
    const std::string line(5000, 'z');
    list.AddString(line);
    EXPECT_EQ(list.GetText(0), line);
    EXPECT_EQ(list.GetTextLen(0), 5000);
}

TEST(ListBox, TopIndexIgnoresNegativeAndClampsPastTheEnd) {
    CListBox list;
    for (int i = 0; i < 3; ++i)
        list.AddString("line");
    // With 3 rows, 3 - 5 = -2 is refused and the top stays at 0.
    EXPECT_EQ(list.SetTopIndex(list.GetCount() - 5), LB_ERR);
    EXPECT_EQ(list.GetTopIndex(), 0);
    for (int i = 0; i < 10; ++i)
        list.AddString("more");
    EXPECT_EQ(list.SetTopIndex(list.GetCount() - 5), 0);
    EXPECT_EQ(list.GetTopIndex(), 8);
    list.SetTopIndex(100);
    // 100 is past the end and clamps to 12, the last of 13 rows.
    EXPECT_EQ(list.GetTopIndex(), 12);
}

TEST(ListBox, ResetContentEmptiesTheList) {
    CListBox list;
    list.AddString("a");
    list.AddString("b");
    list.SetTopIndex(1);
    list.SetHorizontalExtent(650);
    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetTopIndex(), 0);
    EXPECT_EQ(list.GetHorizontalExtent(), 650);
}

TEST(ListBox, AppendsFromSeveralThreadsAreNeitherLostNorDoubled) {
    CListBox list;
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&list, t] {
            for (int i = 0; i < kLines; ++i) {
                list.AddString("thread " + std::to_string(t) + " line " + std::to_string(i));
                list.SetTopIndex(list.GetCount() - 5);
            }
        });
    for (auto& w : writers)
        w.join();
    ASSERT_EQ(list.GetCount(), kThreads * kLines);
    std::vector<int> next(kThreads, 0);
    for (int row = 0; row < list.GetCount(); ++row) {
        const std::string text = list.GetText(row);
        // Index 7 is the digit after "thread "; one digit is enough because kThreads is below 10.
        const int t = text[7] - '0';
        // Threads interleave, but each thread's own lines must arrive in order, counted by
        // next[t].
        EXPECT_EQ(text, "thread " + std::to_string(t) + " line " + std::to_string(next[t]));
        ++next[t];
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines);
}

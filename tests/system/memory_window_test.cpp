// The Memory Window on the simulated board: views in word, halfword and byte size from an odd
// address (row labels, columns, cells as the board holds them, the log line), a cell the core
// cannot read, one window at a time, its closing steps run once however it closes, and its
// settings keys.
#include "platform/format.h"
#include "tests/system/window_fixture.h"

#include <gmock/gmock.h>
#include <ostream>

namespace systemtest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The patterned area starts on a word boundary and runs 0x500 bytes, past the furthest view below:
// a byte view from 0x1003 ends its last cell at 0x1003 + 63 * 16 + 15 = 0x1402, inside 0x1000 to
// 0x14FF.
constexpr std::uint32_t kArea = 0x1000;
constexpr std::size_t kAreaSize = 0x500;

class MemoryWindowTest : public CableTest {
protected:
    void SetUp() override {
        CableTest::SetUp();
        // The pattern is loaded after CableTest's own set-up, so every test of this fixture, on
        // each cable, reads the same board contents.
        LoadBoardBytes(kArea, Pattern(kArea, kAreaSize));
    }
    // The value the board holds at an address, as the cell shows it.
    static std::string Cell(std::uint32_t address, std::uint32_t bytes) {
        const auto data = BoardBytes(address, bytes);
        // Folds the bytes first byte highest: bytes 0x12 0x34 give 0x1234 and the cell "1234".
        std::uint32_t value = 0;
        for (std::uint8_t b : data)
            value = (value << 8) | b;
        // Two, four or eight hex digits for 1, 2 or any other byte count, with leading zeros kept.
        return platform::Format(bytes == 1 ? "%02X" : bytes == 2 ? "%04X" : "%08X", value);
    }
    // The rows a view from first shows: the label, then the cells.
    static std::vector<std::vector<std::string>> ExpectedRows(std::uint32_t first,
                                                              std::uint32_t cellBytes) {
        std::vector<std::vector<std::string>> rows;
        // Each view shows 64 rows of 16 bytes, 0x400 bytes in all; row n is labelled first + n *
        // 16, so a view from 0x1003 labels its second row 0x00001013.
        for (std::uint32_t row = 0; row < 64; ++row) {
            const std::uint32_t address = first + row * 16;
            std::vector<std::string> cells{platform::Format("0x%08X", address)};
            // A row holds 16 / cellBytes cells: four words, eight halfwords or sixteen bytes,
            // matching the column headers checked in the tests.
            for (std::uint32_t offset = 0; offset < 16; offset += cellBytes)
                cells.push_back(Cell(address + offset, cellBytes));
            rows.push_back(cells);
        }
        return rows;
    }
    // The size radio is set before the address is typed and View clicked, and the window is synced
    // before returning, so callers read the list only after the view.
    void View(HWND window, int sizeRadio, const std::string& address) {
        ASSERT_TRUE(op.Click(window, sizeRadio));
        ASSERT_TRUE(op.Type(window, IDC_MEMORY_ADDRESS, address));
        ASSERT_TRUE(op.Click(window, IDC_MEMORY_VIEW));
        ASSERT_TRUE(op.Sync(window));
    }
};

TEST_P(MemoryWindowTest, WordHalfwordAndByteViewsFromAnOddAddress) {
    const HWND main = StartOnCable();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_MEMORY_WINDOW, IDD_MEMORY_WINDOW);
    ASSERT_NE(window, kNoWindow);
    EXPECT_TRUE(op.IsVisible(window));
    EXPECT_TRUE(op.IsChecked(window, IDC_MEMORY_WORD));
    // A fresh window has the word radio on, an address field of at most eight characters and no
    // columns until a first view; View is the default button, which the next test relies on when
    // it presses Enter.
    EXPECT_EQ(op.Limit(window, IDC_MEMORY_ADDRESS), 8);
    EXPECT_TRUE(op.Columns(window, IDC_MEMORY_LIST).empty());
    EXPECT_EQ(op.DefaultId(window), IDC_MEMORY_VIEW);

    // The view starts at the address rounded down to the cell size: 0x1003 gives 0x1000 for words,
    // 0x1002 for halfwords and 0x1003 for bytes, as the expected rows and log lines show.
    View(window, IDC_MEMORY_WORD, "1003");
    EXPECT_THAT(op.Columns(window, IDC_MEMORY_LIST),
                ElementsAre("ADDRESS", "+0", "+4", "+8", "+C"));
    // The label column is 100 wide and each word column 75, but for the last, which is 81.
    EXPECT_THAT(op.ColumnWidths(window, IDC_MEMORY_LIST), ElementsAre(100, 75, 75, 75, 81));
    EXPECT_THAT(op.Items(window, IDC_MEMORY_LIST), ElementsAreArray(ExpectedRows(0x1000, 4)));
    EXPECT_EQ(op.ListExtendedStyle(window, IDC_MEMORY_LIST), LVS_EX_GRIDLINES);

    // A second view in another size replaces all rows and columns.
    View(window, IDC_MEMORY_HALFWORD, "1003");
    EXPECT_THAT(op.Columns(window, IDC_MEMORY_LIST),
                ElementsAre("ADDRESS", "+0", "+2", "+4", "+6", "+8", "+A", "+C", "+E"));
    EXPECT_EQ(op.ColumnWidths(window, IDC_MEMORY_LIST),
              (std::vector<int>{100, 50, 50, 50, 50, 50, 50, 50, 50}));
    EXPECT_THAT(op.Items(window, IDC_MEMORY_LIST), ElementsAreArray(ExpectedRows(0x1002, 2)));

    View(window, IDC_MEMORY_BYTE, "1003");
    std::vector<std::string> byteColumns{"ADDRESS"};
    for (const char* c :
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"})
        byteColumns.push_back(std::string("+") + c);
    EXPECT_EQ(op.Columns(window, IDC_MEMORY_LIST), byteColumns);
    std::vector<int> byteWidths(17, 30);
    byteWidths[0] = 100;
    EXPECT_EQ(op.ColumnWidths(window, IDC_MEMORY_LIST), byteWidths);
    const auto rows = op.Items(window, IDC_MEMORY_LIST);
    EXPECT_THAT(rows, ElementsAreArray(ExpectedRows(0x1003, 1)));
    // The size is asserted before rows[1] is read, since the EXPECT above does not stop the test
    // when the rows differ.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], "0x00001013");

    // Each log line runs from the first row's address to the last cell's: word mode 0x1000 + 0x3F0
    // + 0xC = 0x13FC, halfword 0x1002 + 0x3F0 + 0xE = 0x1400, byte 0x1003 + 0x3F0 + 0xF = 0x1402.
    EXPECT_THAT(Activity(main),
                ElementsAre("Memory window opened.",
                            "Viewed address:0x00001000 to address:0x000013FC in word mode.",
                            "Viewed address:0x00001002 to address:0x00001400 in halfword mode.",
                            "Viewed address:0x00001003 to address:0x00001402 in byte mode."));
    // Views of readable memory open no box.
    EXPECT_TRUE(op.Boxes().empty());
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_MEMORY_CLOSE));
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Cables, MemoryWindowTest, ::testing::ValuesIn(kCables), CableName);

// ---- On the default cable ----

TEST_F(WindowTest, MemoryWindowCellThatCannotBeReadShowsError) {
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    LoadBoardBytes(0x1FFFF8, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
    const HWND window = Open(main, IDC_MAIN_MEMORY_WINDOW, IDD_MEMORY_WINDOW);
    ASSERT_NE(window, kNoWindow);
    // An empty address views from 0; then the last flash doubleword and what follows it.
    ASSERT_TRUE(op.Click(window, IDC_MEMORY_VIEW));
    ASSERT_TRUE(op.Type(window, IDC_MEMORY_ADDRESS, "1ffff8"));
    // Enter reaches View as the window's default button.
    ASSERT_TRUE(op.PressEnter(window));
    ASSERT_TRUE(op.Sync(window));
    const auto rows = op.Items(window, IDC_MEMORY_LIST);
    ASSERT_EQ(rows.size(), 64u);
    // The two loaded words show as written, first byte highest; the cells from 0x200000 on cannot
    // be read and show ERROR in place of a value.
    EXPECT_THAT(rows[0], ElementsAre("0x001FFFF8", "12345678", "9ABCDEF0", "ERROR", "ERROR"));
    // The last row starts at 0x1FFFF8 + 63 * 16 = 0x2003E8, and the log line ends at that row's
    // last word, 0x2003F4.
    EXPECT_THAT(rows[63], ElementsAre("0x002003E8", "ERROR", "ERROR", "ERROR", "ERROR"));
    EXPECT_THAT(Activity(main),
                ElementsAre("Memory window opened.",
                            "Viewed address:0x00000000 to address:0x000003FC in word mode.",
                            "Viewed address:0x001FFFF8 to address:0x002003F4 in word mode."));
    // Unreadable cells give no box, only the ERROR text in the list.
    EXPECT_TRUE(op.Boxes().empty());
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_MEMORY_CLOSE));
    CloseProgram(main);
}

// Both ways of closing must leave the same flag, settings and log.
struct CloseCase {
    const char* name;
    bool escape; // Escape instead of the Close button
};
void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

class MemoryWindowCloseTest : public WindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MemoryWindowCloseTest, ClosingRunsTheClosingStepsOnceAndANewClickOpensAFreshWindow) {
    const HWND main = Start(0);
    ASSERT_NE(main, kNoWindow);
    HWND window = Open(main, IDC_MAIN_MEMORY_WINDOW, IDD_MEMORY_WINDOW);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Click(window, IDC_MEMORY_HALFWORD));
    ASSERT_TRUE(op.Type(window, IDC_MEMORY_ADDRESS, "40"));
    ASSERT_TRUE(op.Click(window, IDC_MEMORY_VIEW));
    if (GetParam().escape)
        ASSERT_TRUE(op.PressEscape(window));
    else
        ASSERT_TRUE(op.Click(window, IDC_MEMORY_CLOSE));
    ASSERT_TRUE(op.WaitUntilGone(window));
    ASSERT_TRUE(op.Sync(main));
    // Closing clears the open flag and writes the address and size keys after the cable line; the
    // log holds a single closing line, so the closing steps ran once.
    EXPECT_EQ(bMemoryWindowOpen, 0);
    EXPECT_EQ(Settings(),
              "wiggler p&e\r\nmemory_window_address 40\r\nmemory_window_size halfword\r\n");
    // A halfword view from 0x40 ends its last cell at 0x40 + 0x3F0 + 0xE = 0x43E.
    EXPECT_THAT(Activity(main),
                ElementsAre("Memory window opened.",
                            "Viewed address:0x00000040 to address:0x0000043E in halfword mode.",
                            "Memory window closed."));

    // The new window has no columns or rows, yet takes its size and address back from the keys
    // written at the close.
    window = Open(main, IDC_MAIN_MEMORY_WINDOW, IDD_MEMORY_WINDOW);
    ASSERT_NE(window, kNoWindow);
    EXPECT_TRUE(op.Columns(window, IDC_MEMORY_LIST).empty());
    EXPECT_TRUE(op.Items(window, IDC_MEMORY_LIST).empty());
    EXPECT_TRUE(op.IsChecked(window, IDC_MEMORY_HALFWORD));
    EXPECT_FALSE(op.IsChecked(window, IDC_MEMORY_WORD));
    EXPECT_EQ(op.Text(window, IDC_MEMORY_ADDRESS), "40");
    // An empty address writes no address line, the size always.
    ASSERT_TRUE(op.Type(window, IDC_MEMORY_ADDRESS, ""));
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_MEMORY_CLOSE));
    // The emptied address drops the address key while the size key stays.
    EXPECT_EQ(Settings(), "wiggler p&e\r\nmemory_window_size halfword\r\n");
    EXPECT_EQ(Activity(main).back(), "Memory window closed.");
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Closing, MemoryWindowCloseTest,
                         ::testing::Values(CloseCase{"CloseButton", false},
                                           CloseCase{"Escape", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(WindowTest, ClosingTheMainWindowClosesTheMemoryWindowWithItsClosingSteps) {
    const HWND main = Start(0);
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_MEMORY_WINDOW, IDD_MEMORY_WINDOW);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Click(window, IDC_MEMORY_BYTE));
    // No view is made: the closing steps still save the typed "abc" and the byte size, so they
    // save the fields as they stand.
    ASSERT_TRUE(op.Type(window, IDC_MEMORY_ADDRESS, "abc"));
    CloseProgram(main);
    EXPECT_FALSE(op.Exists(window));
    EXPECT_EQ(bMemoryWindowOpen, 0);
    // Closing the main window runs the memory window's closing steps: it is gone, its flag cleared
    // and its keys written.
    EXPECT_EQ(Settings(),
              "wiggler p&e\r\nmemory_window_address abc\r\nmemory_window_size byte\r\n");
}

struct SizeKeyCase {
    const char* name;
    // The whole settings file, written before the program starts.
    const char* settings;
    // The one size radio expected to be on.
    int checked;
};
void PrintTo(const SizeKeyCase& c, std::ostream* out) {
    *out << c.name;
}

class MemoryWindowKeysTest : public WindowTest,
                             public ::testing::WithParamInterface<SizeKeyCase> {};

TEST_P(MemoryWindowKeysTest, SizeKeyChoosesTheRadio) {
    // The file is in place before Start, so the program starts with these keys.
    WriteFile(Path("userinfo.fla"), GetParam().settings);
    const HWND main = Start(0);
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_MEMORY_WINDOW, IDD_MEMORY_WINDOW);
    ASSERT_NE(window, kNoWindow);
    // Exactly the expected radio is on and the other two are off.
    for (int radio : {IDC_MEMORY_WORD, IDC_MEMORY_HALFWORD, IDC_MEMORY_BYTE})
        EXPECT_EQ(op.IsChecked(window, radio), radio == GetParam().checked) << radio;
    // The address shows as "ff00" in every case, even where the file holds "FF00".
    EXPECT_EQ(op.Text(window, IDC_MEMORY_ADDRESS), "ff00");
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_MEMORY_CLOSE));
    CloseProgram(main);
}

// A missing size key gives word, the value is matched without regard to case, an unknown value
// such as dword gives byte, and of two size lines the later decides.
INSTANTIATE_TEST_SUITE_P(
    Keys, MemoryWindowKeysTest,
    ::testing::Values(SizeKeyCase{"Missing", "memory_window_address FF00\r\n", IDC_MEMORY_WORD},
                      SizeKeyCase{"Halfword",
                                  "memory_window_size HALFWORD\r\nmemory_window_address ff00\r\n",
                                  IDC_MEMORY_HALFWORD},
                      SizeKeyCase{"Other",
                                  "memory_window_address ff00\r\nmemory_window_size dword\r\n",
                                  IDC_MEMORY_BYTE},
                      SizeKeyCase{"LaterLineWins",
                                  "memory_window_size byte\r\nmemory_window_size word\r\n"
                                  "memory_window_address ff00\r\n",
                                  IDC_MEMORY_WORD}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace systemtest

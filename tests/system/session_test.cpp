// A whole operator session on the simulated board: the cable chosen at the start, erase all,
// an srec_cat S-record file programmed with verify, a blank check above it, the programmed
// range uploaded and compared with the file, a view of it in the memory window, a fill, the
// Verify window opened and closed, and the end. The settings file then holds every window's
// keys and the Target Configuration's line.
#include "platform/format.h"
#include "tests/system/window_fixture.h"

#include <gmock/gmock.h>
#include <sstream>

namespace systemtest {
namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;

std::vector<std::string> SettingsLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line, '\n');) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST_F(WindowTest, OperatorSessionFromStartToClose) {
    UseRealAlgorithms();
    const std::string image = SrecCatImage("image.s19"); // data up to 0x5100
    const std::vector<std::uint8_t> expected = SrecCatBinary(image, 0x5100);
    const HWND main = Start(IDC_CONFIG_PE_USB);
    ASSERT_NE(main, kNoWindow);

    // Erase all.
    HWND window = Open(main, IDC_MAIN_ERASE_FLASH, IDD_ERASE);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Click(window, IDC_ERASE_ALL));
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_ERASE_ERASE));
    EXPECT_THAT(ActivityWith(main, "Erase performed in "), Contains("Erased all of the flash."));

    // Program the file with verify.
    window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Click(window, IDC_PROGRAM_SRECORD));
    if (!op.IsChecked(window, IDC_PROGRAM_VERIFY)) {
        ASSERT_TRUE(op.Click(window, IDC_PROGRAM_VERIFY));
    }
    op.AnswerNextFileDialog(image);
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_PROGRAM_PROGRAM));
    EXPECT_THAT(ActivityWith(main, "Total time is "),
                Contains("Verify passed on s-record file: image.s19"));
    EXPECT_EQ(BoardBytes(0, 0x5100), expected);

    // Blank-check a range above it.
    window = Open(main, IDC_MAIN_BLANK_CHECK, IDD_BLANK_CHECK);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Type(window, IDC_BLANK_START, "6000"));
    ASSERT_TRUE(op.Type(window, IDC_BLANK_SIZE, "1000"));
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_BLANK_CHECK));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_THAT(Activity(main),
                Contains("The address range specified, 0x6000 to 0x7000, is blank."));

    // Upload the programmed range; the file equals the image.
    window = Open(main, IDC_MAIN_UPLOAD_FLASH, IDD_UPLOAD);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Type(window, IDC_UPLOAD_START, "0"));
    ASSERT_TRUE(op.Type(window, IDC_UPLOAD_END, "50ff"));
    op.AnswerNextFileDialog(Path("upload.bin"));
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_UPLOAD_UPLOAD));
    EXPECT_THAT(ActivityWith(main, "Upload performed in "),
                Contains("Address:0x00000000 to address:0x000050FF uploaded to file: upload.bin"));
    EXPECT_EQ(ReadFile(Path("upload.bin")), std::string(expected.begin(), expected.end()));

    // View it in the memory window.
    window = Open(main, IDC_MAIN_MEMORY_WINDOW, IDD_MEMORY_WINDOW);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Click(window, IDC_MEMORY_WORD));
    ASSERT_TRUE(op.Type(window, IDC_MEMORY_ADDRESS, "0"));
    ASSERT_TRUE(op.Click(window, IDC_MEMORY_VIEW));
    ASSERT_TRUE(op.Sync(window));
    const auto rows = op.Items(window, IDC_MEMORY_LIST);
    ASSERT_EQ(rows.size(), 64u);
    for (std::size_t cell = 0; cell < 4; ++cell) {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 4; ++i)
            word = (word << 8) | expected[cell * 4 + i];
        EXPECT_EQ(rows[0][cell + 1], platform::Format("%08X", word)) << cell;
    }
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_MEMORY_CLOSE));

    // Fill with verify.
    window = Open(main, IDC_MAIN_FILL, IDD_FILL);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Type(window, IDC_FILL_START, "8000"));
    ASSERT_TRUE(op.Type(window, IDC_FILL_END, "80ff"));
    ASSERT_TRUE(op.Type(window, IDC_FILL_VALUE, "12345678"));
    if (!op.IsChecked(window, IDC_FILL_VERIFY)) {
        ASSERT_TRUE(op.Click(window, IDC_FILL_VERIFY));
    }
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_FILL_FILL));
    ASSERT_TRUE(WaitForProgressThreads());
    EXPECT_EQ(BoardBytes(0x80FC, 4), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));

    // The Verify window opened and closed, so that every window has written its keys.
    window = Open(main, IDC_MAIN_VERIFY_FLASH, IDD_VERIFY);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.PressEscape(window));
    ASSERT_TRUE(op.WaitUntilGone(window));

    EXPECT_TRUE(op.Boxes().empty()) << Describe(main);
    ASSERT_TRUE(WaitForProgressThreads());
    CloseProgram(main);
    EXPECT_THAT(SettingsLines(Settings()),
                IsSupersetOf({"wiggler p&e usb", "erase_all yes", "program_verify yes",
                              "program_srecord_select yes", "blank_check_all no",
                              "blank_check_start 6000", "blank_check_size 1000", "upload_start 0",
                              "upload_end 50ff", "memory_window_address 0",
                              "memory_window_size word", "fill_verify yes", "fill_start 8000",
                              "fill_end 80ff", "fill_data 12345678", "verify_srecord_select yes"}));
}

} // namespace
} // namespace systemtest

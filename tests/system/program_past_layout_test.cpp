// The Program window on a board whose usable flash reaches past the flash layout: a VRK8114 by
// its IDCODE (layout up to 0x100000) that answers with the VRK8124's part number at revision 0,
// so that Connect sets flash version 0x10 and 2 MiB of usable flash. An S-record block past
// the layout's last block is skipped with its two lines, and the board's flash there keeps
// what it held; the block inside the layout is programmed.
#include "tests/system/operation_fixture.h"

#include <gmock/gmock.h>

namespace systemtest {
namespace {

using ::testing::ElementsAre;

constexpr std::uint32_t kInside = 0x1000;
constexpr std::uint32_t kPast = 0x150000;
constexpr std::uint32_t kBlockLength = 0x100;

class ProgramPastLayoutTest : public OperationTest {
protected:
    void SetUp() override {
        OperationTest::SetUp();
        vrksim::BoardConfig board;
        board.idcode = 0x0801401D;
        vrksim::TheBoard().Reset(board);
    }
};

TEST_F(ProgramPastLayoutTest, SrecBlockPastTheLayoutIsSkippedAndItsFlashKept) {
    UseAlgorithms();
    const std::vector<std::uint8_t> inside = RandomBytes(kBlockLength, 21);
    const std::vector<std::uint8_t> past = RandomBytes(kBlockLength, 22);
    WriteBytes(Path("inside.bin"), inside);
    WriteBytes(Path("past.bin"), past);
    const std::string image = Path("image.s19");
    ASSERT_TRUE(SrecCat("'" + Path("inside.bin") + "' -binary -offset " + std::to_string(kInside) +
                        " '" + Path("past.bin") + "' -binary -offset " + std::to_string(kPast) +
                        " -execution-start-address 0 -o '" + image + "' -Motorola"));
    const std::vector<std::uint8_t> kept(kBlockLength, 0x5A);
    ASSERT_TRUE(vrksim::TheBoard().WriteMemory(kPast, kept));

    const HWND main = Start();
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Click(window, IDC_PROGRAM_SRECORD));
    if (op.IsChecked(window, IDC_PROGRAM_VERIFY)) {
        ASSERT_TRUE(op.Click(window, IDC_PROGRAM_VERIFY));
    }
    op.AnswerNextFileDialog(image);
    ASSERT_TRUE(op.Click(window, IDC_PROGRAM_PROGRAM));
    ASSERT_TRUE(WaitForEnd(main, window, 6));
    ASSERT_TRUE(WaitForProgressThreads());
    ASSERT_TRUE(op.Sync(main));

    // The last block was skipped with its two lines; the block inside was programmed, so the
    // window says it finished, and the progress thread logs the phases as for a success.
    EXPECT_THAT(Lines(main),
                ElementsAre("Program window opened.",
                            "S-record file 'image.s19' parsed into 2 contiguous blocks.",
                            "Invalid range for s-record block 1. Skipped block.",
                            "   Specified address range was: 0x00150000 - 0x001500FF",
                            "Finished programming s-record file: image.s19",
                            "Program window closed."));
    EXPECT_THAT(TimedPhases(main), ElementsAre("Parsed", "Erase", "Program", "Total"));
    EXPECT_EQ(Flash(kInside, kBlockLength), inside);
    EXPECT_EQ(Flash(kPast, kBlockLength), kept);
    EXPECT_TRUE(op.Boxes().empty()) << Describe(main);
    CloseProgram(main);
}

} // namespace
} // namespace systemtest

// A cable lost while a flash algorithm runs, in each window that runs one: the algorithm never
// ends (the never-exits test algorithms), and once its parameters are in the SRAM the board's
// TDO sticks high. The engine shows its box, and the window's line names the cause, so that a
// saved list says why the operation failed.
#include "engine/flashprogrammer.h"
#include "tests/system/window_fixture.h"

#include <gmock/gmock.h>
#include <ostream>

namespace systemtest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct LostCase {
    const char* name;
    int button;
    int templateId;
    std::vector<std::uint32_t> parameters; // the algorithm's parameter words of the run
    std::vector<std::string> lines;        // the window's lines, its opening and closing ones too
};
void PrintTo(const LostCase& c, std::ostream* out) {
    *out << c.name;
}

const LostCase kLostCases[] = {
    // The erase of blocks 0 and 1 inside the program operation.
    {"Program",
     IDC_MAIN_PROGRAM_FLASH,
     IDD_PROGRAM,
     {0x3, 0, 0, 0},
     {"Program window opened.", "S-record file 'image.s19' parsed into 3 contiguous blocks.",
      "ERROR: The target stopped answering.", "Program window closed."}},
    {"Fill",
     IDC_MAIN_FILL,
     IDD_FILL,
     {0x3, 0, 0, 0},
     {"Fill window opened.", "ERROR: The target stopped answering.", "Fill window closed."}},
    {"Erase",
     IDC_MAIN_ERASE_FLASH,
     IDD_ERASE,
     {0x3F, 0, 0, 0},
     {"Erase window opened.", "ERROR: The target stopped answering.", "Erase window closed."}},
    {"BlankCheck",
     IDC_MAIN_BLANK_CHECK,
     IDD_BLANK_CHECK,
     {0x1000, 0x2008},
     {"Blank check window opened.", "ERROR: The target stopped answering.",
      "Blank check window closed."}},
};

class LostLinkLineTest : public WindowTest, public ::testing::WithParamInterface<LostCase> {
protected:
    // Fills in the window's fields and clicks its operation button.
    void StartOperation(HWND window, const LostCase& c, const std::string& image) {
        switch (c.templateId) {
        case IDD_PROGRAM:
            ASSERT_TRUE(op.Click(window, IDC_PROGRAM_SRECORD));
            op.AnswerNextFileDialog(image);
            ASSERT_TRUE(op.Click(window, IDC_PROGRAM_PROGRAM));
            break;
        case IDD_FILL:
            ASSERT_TRUE(op.Type(window, IDC_FILL_START, "0"));
            ASSERT_TRUE(op.Type(window, IDC_FILL_END, "4FFF"));
            ASSERT_TRUE(op.Type(window, IDC_FILL_VALUE, "A1B2C3D4"));
            ASSERT_TRUE(op.Click(window, IDC_FILL_FILL));
            break;
        case IDD_ERASE:
            ASSERT_TRUE(op.Type(window, IDC_ERASE_START, "0"));
            ASSERT_TRUE(op.Type(window, IDC_ERASE_END, "3FFFF"));
            ASSERT_TRUE(op.Click(window, IDC_ERASE_ERASE));
            break;
        default:
            ASSERT_TRUE(op.Type(window, IDC_BLANK_START, "1000"));
            ASSERT_TRUE(op.Type(window, IDC_BLANK_SIZE, "2008"));
            ASSERT_TRUE(op.Click(window, IDC_BLANK_CHECK));
            break;
        }
    }
    // Waits until the algorithm's parameter words stand in the SRAM: the run is about to start
    // or has started, and it never ends by itself.
    bool WaitForParameters(const std::vector<std::uint32_t>& words) const {
        std::vector<std::uint8_t> expected;
        for (const std::uint32_t word : words)
            for (int shift = 24; shift >= 0; shift -= 8)
                expected.push_back(static_cast<std::uint8_t>(word >> shift));
        return op.WaitUntil(
            [&] { return BoardBytes(ALGORITHM_PARAMETERS, expected.size()) == expected; });
    }
};

TEST_P(LostLinkLineTest, TheListNamesTheLostLink) {
    const LostCase& c = GetParam();
    UseTestAlgorithms("never-exits");
    const std::string image = SrecCatImage("image.s19");
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    const HWND window = Open(main, c.button, c.templateId);
    ASSERT_NE(window, kNoWindow);
    StartOperation(window, c, image);
    ASSERT_TRUE(WaitForParameters(c.parameters)) << Describe(main);
    vrksim::TheBoard().SetFaults(static_cast<std::uint32_t>(vrksim::Fault::TdoStuckHigh));
    ASSERT_TRUE(WaitForEnd(main, window, c.lines.size()));

    EXPECT_THAT(Activity(main), ElementsAreArray(c.lines));
    EXPECT_THAT(BoxTexts(), ElementsAre("ERROR: The target stopped answering."));
    EXPECT_EQ(op.Boxes().at(0).owner, kNoWindow);
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Windows, LostLinkLineTest, ::testing::ValuesIn(kLostCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace systemtest

// The cable lost while a Program (S-record file, verify on), a Verify or a Fill (verify on)
// runs through the real program, over each cable, with TDO stuck high or low: a healthy run of
// the same steps measures the operation's TCK, and the board then loses the cable at the click,
// half-way or three quarters of the way through (in the verify of Program and Fill). No window
// may then report a pass or log its times; an error line or the verify's failure report shows.
#include "tests/system/operation_fixture.h"

#include <gmock/gmock.h>
#include <ostream>

namespace vrksim {
// The two losses this test schedules, by name in the test list.
inline void PrintTo(Fault fault, std::ostream* out) {
    *out << (fault == Fault::TdoStuckHigh  ? "TdoStuckHigh"
             : fault == Fault::TdoStuckLow ? "TdoStuckLow"
                                           : "other fault");
}
} // namespace vrksim

namespace systemtest {
namespace {

using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

enum class Window { Program, Verify, Fill };

struct WindowCase {
    const char* name;
    Window window;
};
void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr WindowCase kWindows[] = {
    {"Program", Window::Program},
    {"Verify", Window::Verify},
    {"Fill", Window::Fill},
};

// The cable's TDO stuck at one level: a line that reads all ones or all zeros.
constexpr vrksim::Fault kLosses[] = {vrksim::Fault::TdoStuckHigh, vrksim::Fault::TdoStuckLow};

// Where the loss falls, in quarters of the healthy run.
constexpr int kQuarters[] = {0, 2, 3};

class WindowLinkLossTest
    : public OperationTest,
      public ::testing::WithParamInterface<std::tuple<CableCase, WindowCase, vrksim::Fault, int>> {
protected:
    // The board's TCK count at the click and once the window has gone; what the program showed.
    struct Run {
        std::uint64_t startTck = 0;
        std::uint64_t endTck = 0;
        std::vector<std::string> lines;
        std::vector<std::string> boxes;
    };

    // Starts the program, runs the window's operation once and closes the program.
    Run RunOperation(const std::string& image) {
        const auto& [cable, window, loss, quarter] = GetParam();
        Run run;
        const HWND main = Start(cable.radio);
        EXPECT_NE(main, kNoWindow);
        HWND dialog = kNoWindow;
        switch (window.window) {
        case Window::Program:
            dialog = Open(main, IDC_MAIN_PROGRAM_FLASH, IDD_PROGRAM);
            if (!op.IsChecked(dialog, IDC_PROGRAM_VERIFY)) {
                EXPECT_TRUE(op.Click(dialog, IDC_PROGRAM_VERIFY));
            }
            op.AnswerNextFileDialog(image);
            run.startTck = vrksim::TheBoard().Count().tck;
            EXPECT_TRUE(op.Click(dialog, IDC_PROGRAM_PROGRAM));
            break;
        case Window::Verify:
            dialog = Open(main, IDC_MAIN_VERIFY_FLASH, IDD_VERIFY);
            op.AnswerNextFileDialog(image);
            run.startTck = vrksim::TheBoard().Count().tck;
            EXPECT_TRUE(op.Click(dialog, IDC_VERIFY_VERIFY));
            break;
        case Window::Fill:
            dialog = Open(main, IDC_MAIN_FILL, IDD_FILL);
            EXPECT_TRUE(op.Type(dialog, IDC_FILL_START, "0"));
            EXPECT_TRUE(op.Type(dialog, IDC_FILL_END, "5FFF"));
            EXPECT_TRUE(op.Type(dialog, IDC_FILL_VALUE, "A1B2C3D4"));
            if (!op.IsChecked(dialog, IDC_FILL_VERIFY)) {
                EXPECT_TRUE(op.Click(dialog, IDC_FILL_VERIFY));
            }
            run.startTck = vrksim::TheBoard().Count().tck;
            EXPECT_TRUE(op.Click(dialog, IDC_FILL_FILL));
            break;
        }
        EXPECT_TRUE(op.WaitUntilGone(dialog)) << Describe(main);
        EXPECT_TRUE(op.Sync(main));
        run.endTck = vrksim::TheBoard().Count().tck;
        EXPECT_TRUE(WaitForProgressThreads());
        run.lines = Activity(main);
        run.boxes = BoxTexts();
        CloseProgram(main);
        return run;
    }
};

TEST_P(WindowLinkLossTest, CableLostGivesAnErrorAndNoSuccess) {
    const auto& [cable, window, loss, quarter] = GetParam();
    UseAlgorithms();
    const std::string image = SrecCatImage("image.s19");
    if (window.window == Window::Verify) {
        ASSERT_TRUE(vrksim::TheBoard().WriteMemory(0, SrecCatBinary(image, 0x5100)));
    }
    const Run healthy = RunOperation(image);
    ASSERT_THAT(healthy.lines, Contains(HasSubstr("passed")));
    ASSERT_GT(healthy.endTck, healthy.startTck);

    vrksim::BoardConfig config;
    config.faults = static_cast<std::uint32_t>(loss);
    config.faultsAfterTck =
        healthy.startTck + (healthy.endTck - healthy.startTck) * static_cast<unsigned>(quarter) / 4;
    vrksim::TheBoard().Reset(config);
    if (window.window == Window::Verify) {
        ASSERT_TRUE(vrksim::TheBoard().WriteMemory(0, SrecCatBinary(image, 0x5100)));
    }
    op.Reset();
    const Run lost = RunOperation(image);
    std::string all;
    for (const auto& line : lost.lines)
        all += "  " + line + "\n";
    for (const auto& box : lost.boxes)
        all += "  box: " + box + "\n";
    EXPECT_GT(lost.endTck, config.faultsAfterTck) << all;
    EXPECT_THAT(lost.lines, Not(Contains(HasSubstr("passed")))) << all;
    EXPECT_THAT(lost.lines, Not(Contains(HasSubstr(" performed in ")))) << all;
    EXPECT_THAT(lost.lines, Contains(AnyOf(StartsWith("ERROR: "), StartsWith("Verify failed on "))))
        << all;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, WindowLinkLossTest,
    ::testing::Combine(::testing::ValuesIn(kCables), ::testing::ValuesIn(kWindows),
                       ::testing::ValuesIn(kLosses), ::testing::ValuesIn(kQuarters)),
    [](const auto& p) {
        return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name +
               (std::get<2>(p.param) == vrksim::Fault::TdoStuckHigh ? "TdoStuckHigh"
                                                                    : "TdoStuckLow") +
               std::to_string(std::get<3>(p.param));
    });

} // namespace
} // namespace systemtest

// The cable lost in the middle of an erase, a blank check or an upload, through the real
// program: the board's faults are scheduled half-way through the operation as a healthy run
// of the same steps measured it. No window may then report success.
#include "tests/system/window_fixture.h"

#include <gmock/gmock.h>
#include <ostream>

namespace systemtest {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct OperationCase {
    const char* name;
    int button;
    int templateId;
    const char* success; // part of the line that reports success
};
void PrintTo(const OperationCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr OperationCase kOperations[] = {
    {"Erase", IDC_MAIN_ERASE_FLASH, IDD_ERASE, "Erased all of the flash."},
    {"BlankCheck", IDC_MAIN_BLANK_CHECK, IDD_BLANK_CHECK, "is blank."},
    {"Upload", IDC_MAIN_UPLOAD_FLASH, IDD_UPLOAD, "uploaded to file"},
};

struct LossCase {
    const char* name;
    vrksim::Fault fault;
};
void PrintTo(const LossCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr LossCase kLosses[] = {
    {"TdoStuckHigh", vrksim::Fault::TdoStuckHigh},
    {"TdoStuckLow", vrksim::Fault::TdoStuckLow},
};

class LinkLossTest
    : public WindowTest,
      public ::testing::WithParamInterface<std::tuple<CableCase, OperationCase, LossCase>> {
protected:
    // Starts the program, runs the operation to its end and closes the program; returns the
    // board's TCK count when the operation was started and when it had ended, and the lines.
    struct Run {
        std::uint64_t startTck = 0;
        std::uint64_t endTck = 0;
        std::vector<std::string> lines;
    };
    Run RunOperation() {
        const auto& [cable, operation, loss] = GetParam();
        Run run;
        const HWND main = Start(cable.radio);
        EXPECT_NE(main, kNoWindow);
        const HWND window = Open(main, operation.button, operation.templateId);
        EXPECT_NE(window, kNoWindow);
        // The second run finds the first run's choice in the settings file.
        if (operation.templateId == IDD_ERASE) {
            if (!op.IsChecked(window, IDC_ERASE_ALL)) {
                EXPECT_TRUE(op.Click(window, IDC_ERASE_ALL));
            }
        } else if (operation.templateId == IDD_BLANK_CHECK) {
            if (!op.IsChecked(window, IDC_BLANK_ALL)) {
                EXPECT_TRUE(op.Click(window, IDC_BLANK_ALL));
            }
        } else {
            EXPECT_TRUE(op.Type(window, IDC_UPLOAD_START, "0"));
            EXPECT_TRUE(op.Type(window, IDC_UPLOAD_END, "3ffff"));
            op.AnswerNextFileDialog(Path("upload.bin"));
        }
        run.startTck = vrksim::TheBoard().Count().tck;
        EXPECT_TRUE(op.Click(window, operation.templateId == IDD_ERASE ? IDC_ERASE_ERASE
                                     : operation.templateId == IDD_BLANK_CHECK
                                         ? IDC_BLANK_CHECK
                                         : IDC_UPLOAD_UPLOAD));
        EXPECT_TRUE(op.WaitUntilGone(window));
        EXPECT_TRUE(op.Sync(main));
        run.endTck = vrksim::TheBoard().Count().tck;
        // The progress thread of a success writes its time line; wait for it before closing.
        if (operation.templateId != IDD_BLANK_CHECK && HasLineStarting(Activity(main), "Address:"))
            ActivityWith(main, "Upload performed in ");
        if (HasLineStarting(Activity(main), "Erased all"))
            ActivityWith(main, "Erase performed in ");
        run.lines = Activity(main);
        CloseProgram(main);
        return run;
    }
};

TEST_P(LinkLossTest, CableLostHalfWayGivesAnErrorAndNoSuccess) {
    const auto& [cable, operation, loss] = GetParam();
    UseRealAlgorithms();
    const Run healthy = RunOperation();
    ASSERT_THAT(healthy.lines, Contains(HasSubstr(operation.success)));
    ASSERT_GT(healthy.endTck, healthy.startTck);

    vrksim::BoardConfig config;
    config.faults = static_cast<std::uint32_t>(loss.fault);
    config.faultsAfterTck = (healthy.startTck + healthy.endTck) / 2;
    UseBoard(config);
    op.Reset();
    const Run lost = RunOperation();
    EXPECT_GT(lost.endTck, config.faultsAfterTck); // the operation ran into the loss
    EXPECT_THAT(lost.lines, Not(Contains(HasSubstr(operation.success))));
    EXPECT_THAT(lost.lines, Contains(StartsWith("ERROR: ")));
    EXPECT_THAT(lost.lines, Not(Contains(HasSubstr(" performed in "))));
}

INSTANTIATE_TEST_SUITE_P(Operations, LinkLossTest,
                         ::testing::Combine(::testing::ValuesIn(kCables),
                                            ::testing::ValuesIn(kOperations),
                                            ::testing::ValuesIn(kLosses)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    std::get<1>(p.param).name + std::get<2>(p.param).name;
                         });

} // namespace
} // namespace systemtest

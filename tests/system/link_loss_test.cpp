// The cable lost in the middle of an erase, a blank check or an upload, through the real
// program: the board's faults are scheduled half-way through the operation as a healthy run
// of the same steps measured it. No window may then report success.
//
// And the cable lost at the end of an operation's reads, through the real windows, on each
// cable with TDO stuck high and stuck low: an upload, a Memory Window view, the Blank Check's
// first non-blank location and the identification of Reset CPU, each lost at points spread
// through the last 700 TCK of its reads as a healthy run of the same steps in the same
// session measured them. None may show a value as read or a success line: the lost-target
// box and line instead.
#include "platform/format.h"
#include "tests/support/loss_points.h"
#include "tests/system/window_fixture.h"

#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <ostream>

namespace systemtest {
namespace {

using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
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

// ---- Lost in the last reads ----

using testsupport::HealthyClocksBeforeLoss;
using testsupport::kLossPoints;
using testsupport::LoseCableAfter;
using testsupport::TdoLoss;

// What one run of an operation added to the activity list and the boxes.
struct Added {
    std::vector<std::string> lines;
    std::vector<std::string> boxes;
};

class LastReadsLossTest : public WindowTest,
                          public ::testing::WithParamInterface<std::tuple<CableCase, TdoLoss>> {
protected:
    // The flash every point starts with: a pattern that is never 0xFF, one doubleword at
    // 0x1238 programmed but for its first word, so that a blank check of 0x1000 to 0x1FFF
    // finds it.
    static void LoadFlash() {
        LoadBoardBytes(0, Pattern(0, 0x1000));
        LoadBoardBytes(0x1238, {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78});
    }

    HWND StartOnBoard() {
        UseRealAlgorithms();
        vrksim::TheBoard().Reset(vrksim::BoardConfig{});
        LoadFlash();
        const HWND main = Start(std::get<0>(GetParam()).radio);
        EXPECT_NE(main, kNoWindow);
        return main;
    }

    // The cable plugged in again: the board powered on as at the start, then Reset CPU.
    void Replug(HWND main) {
        vrksim::TheBoard().Reset(vrksim::BoardConfig{});
        LoadFlash();
        EXPECT_TRUE(op.WaitUntil([&] { return op.IsEnabled(main); }));
        EXPECT_TRUE(op.Click(main, IDC_MAIN_RESET_CPU));
        EXPECT_TRUE(op.Sync(main));
        EXPECT_TRUE(AllOperationButtons(main, true)) << Describe(main);
    }

    // What `run` added, once its progress thread (if any) has ended.
    Added Run(HWND main, const std::function<void()>& run) {
        const std::size_t lines = Activity(main).size();
        const std::size_t boxes = op.Boxes().size();
        run();
        EXPECT_TRUE(op.Sync(main));
        EXPECT_TRUE(WaitForProgressThreads());
        const std::vector<std::string> all = Activity(main);
        const std::vector<std::string> texts = BoxTexts();
        return {{all.begin() + static_cast<std::ptrdiff_t>(lines), all.end()},
                {texts.begin() + static_cast<std::ptrdiff_t>(boxes), texts.end()}};
    }

    // Runs the operation healthy, then lost at every point of the table: `prepare` brings the
    // program to the click (a fresh connect first), `run` clicks and waits for the end.
    void Table(HWND main, const std::function<void()>& prepare, const std::function<void()>& run,
               const std::function<void(const Added&)>& healthy,
               const std::function<void(const Added&)>& lost) {
        prepare();
        const std::uint64_t before = Tck();
        const Added good = Run(main, run);
        const std::uint64_t clocks = Tck() - before;
        healthy(good);
        // The operation's closing confirmation, as a probe on the same cable makes it.
        CFlashProgrammer probe(nullptr);
        const std::uint64_t confirmation = testsupport::ConfirmationTck(probe);
        for (const std::uint64_t point : kLossPoints) {
            SCOPED_TRACE("lost " + std::to_string(point) + " TCK before the confirmation");
            prepare();
            LoseCableAfter(Loss(), HealthyClocksBeforeLoss(clocks, confirmation, point));
            const Added added = Run(main, run);
            EXPECT_THAT(added.boxes, Contains(kTargetLostText));
            EXPECT_THAT(added.lines, Contains(StartsWith("ERROR: ")));
            EXPECT_THAT(added.lines, Not(Contains(HasSubstr(" performed in "))));
            lost(added);
        }
    }

    const TdoLoss& Loss() const { return std::get<1>(GetParam()); }
    static std::uint64_t Tck() { return vrksim::TheBoard().Count().tck; }
};

TEST_P(LastReadsLossTest, UploadLeavesNoFileAndNoUploadedLine) {
    const HWND main = StartOnBoard();
    HWND window = kNoWindow;
    const std::string file = Path("tail.bin");
    Table(
        main,
        [&] {
            Replug(main);
            std::filesystem::remove(file);
            window = Open(main, IDC_MAIN_UPLOAD_FLASH, IDD_UPLOAD);
            EXPECT_TRUE(op.Type(window, IDC_UPLOAD_START, "0"));
            EXPECT_TRUE(op.Type(window, IDC_UPLOAD_END, "5F")); // three bursts
            op.AnswerNextFileDialog(file);
        },
        [&] { EXPECT_TRUE(ClickAndWaitGone(window, IDC_UPLOAD_UPLOAD)); },
        [&](const Added& added) {
            EXPECT_THAT(added.lines, Contains(HasSubstr("uploaded to file: tail.bin")));
            ActivityWith(main, "Upload performed in ");
            const auto flash = BoardBytes(0, 0x60);
            EXPECT_EQ(ReadFile(file), std::string(flash.begin(), flash.end()));
        },
        [&](const Added& added) {
            EXPECT_THAT(added.lines, ElementsAre(kTargetLostText, "Upload window closed."));
            EXPECT_FALSE(std::filesystem::exists(file));
        });
    CloseProgram(main);
}

TEST_P(LastReadsLossTest, MemoryViewShowsNoValue) {
    const HWND main = StartOnBoard();
    const HWND window = Open(main, IDC_MAIN_MEMORY_WINDOW, IDD_MEMORY_WINDOW);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Click(window, IDC_MEMORY_WORD));
    ASSERT_TRUE(op.Type(window, IDC_MEMORY_ADDRESS, "400"));
    Table(
        main, [&] { Replug(main); },
        [&] {
            EXPECT_TRUE(op.Click(window, IDC_MEMORY_VIEW));
            EXPECT_TRUE(op.Sync(window));
        },
        [&](const Added& added) {
            EXPECT_THAT(
                added.lines,
                ElementsAre("Viewed address:0x00000400 to address:0x000007FC in word mode."));
            const auto rows = op.Items(window, IDC_MEMORY_LIST);
            ASSERT_EQ(rows.size(), 64u);
            const auto word = BoardBytes(0x7FC, 4);
            EXPECT_EQ(rows[63][4],
                      platform::Format("%02X%02X%02X%02X", word[0], word[1], word[2], word[3]));
        },
        [&](const Added& added) {
            EXPECT_THAT(added.lines, ElementsAre(kTargetLostText));
            const auto rows = op.Items(window, IDC_MEMORY_LIST);
            ASSERT_EQ(rows.size(), 64u);
            for (const auto& row : rows)
                EXPECT_THAT(std::vector<std::string>(row.begin() + 1, row.end()), Each("ERROR"))
                    << row[0];
            EXPECT_TRUE(op.Exists(window));
        });
    ASSERT_TRUE(ClickAndWaitGone(window, IDC_MEMORY_CLOSE));
    CloseProgram(main);
}

TEST_P(LastReadsLossTest, BlankCheckShowsNoNonBlankData) {
    const HWND main = StartOnBoard();
    HWND window = kNoWindow;
    Table(
        main,
        [&] {
            Replug(main);
            window = Open(main, IDC_MAIN_BLANK_CHECK, IDD_BLANK_CHECK);
            if (op.IsChecked(window, IDC_BLANK_ALL)) {
                EXPECT_TRUE(op.Click(window, IDC_BLANK_ALL));
            }
            EXPECT_TRUE(op.Type(window, IDC_BLANK_START, "1000"));
            EXPECT_TRUE(op.Type(window, IDC_BLANK_SIZE, "1000"));
        },
        [&] { EXPECT_TRUE(ClickAndWaitGone(window, IDC_BLANK_CHECK)); },
        [&](const Added& added) {
            EXPECT_THAT(added.lines, Contains("Address 0x1238 with data 0xFFFFFFFF12345678."));
        },
        [&](const Added& added) {
            // Lost in the location's reads: the lost-target line in place of the location; lost
            // as the algorithm call ends: its failure.
            EXPECT_THAT(added.lines, Not(Contains(StartsWith("Address 0x"))));
            EXPECT_THAT(added.lines, Not(Contains(HasSubstr("is blank."))));
            EXPECT_THAT(added.lines,
                        AnyOf(ElementsAre("The address range specified, 0x1000 to 0x2000, is not "
                                          "blank.",
                                          "First non-blank location:", kTargetLostText,
                                          "Blank check window closed."),
                              ElementsAre(kTargetLostText, "Blank check window closed.")));
        });
    CloseProgram(main);
}

// Reset CPU's identification: the fields show "ERROR" and every operation button stays
// disabled, as when no device answers.
TEST_P(LastReadsLossTest, ResetCpuShowsNoPartAndLeavesTheButtonsDisabled) {
    const HWND main = StartOnBoard();
    Table(
        main,
        [&] {
            vrksim::TheBoard().Reset(vrksim::BoardConfig{});
            EXPECT_TRUE(op.WaitUntil([&] { return op.IsEnabled(main); }));
        },
        [&] { EXPECT_TRUE(op.Click(main, IDC_MAIN_RESET_CPU)); },
        [&](const Added& added) {
            EXPECT_THAT(added.lines, ElementsAre("Reset CPU button clicked."));
            EXPECT_EQ(op.Text(main, IDC_MAIN_MCU), "VRK8124");
            EXPECT_TRUE(AllOperationButtons(main, true));
        },
        [&](const Added& added) {
            EXPECT_THAT(added.lines, ElementsAre("Reset CPU button clicked.", kTargetLostText));
            EXPECT_EQ(op.Text(main, IDC_MAIN_PART_ID), "ERROR");
            EXPECT_EQ(op.Text(main, IDC_MAIN_MCU), "ERROR");
            EXPECT_TRUE(AllOperationButtons(main, false));
        });
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(Losses, LastReadsLossTest,
                         ::testing::Combine(::testing::ValuesIn(kCables),
                                            ::testing::ValuesIn(testsupport::kTdoLosses)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    std::get<1>(p.param).name;
                         });

} // namespace
} // namespace systemtest

// Which algorithm file each flash version and operation loads. The start-up folder is an
// empty folder, so every load fails and the reader's box names the path it tried; with no
// cable selected nothing reaches a target.
#include "engine/flashprogrammer.h"
#include "engine/startupdir.h"
#include "engine/targetdescription.h"
#include "tests/support/box_recorder.h"
#include "tests/support/engine_globals.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

// One row of the version table: the flash version to set and the file names that program, erase
// and blank check must each try to open.
struct FileCase {
    std::int32_t version;
    const char* program;
    const char* erase;
    const char* blankCheck;
};

// Lets gtest name a failing case by its version in hex, so the version -1 shows as ffffffff.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << "version 0x" << std::hex << c.version;
}

// Program and erase files differ by version, but the blank check only ever chooses between the
// k3ma and k3mb files below.
constexpr const char* kK3ma322Program = "program_k3ma_3.2.2.out.mot";
constexpr const char* kK3ma322Erase = "erase_k3ma_3.2.2.out.mot";
constexpr const char* kK3maBlank = "blank_check_k3ma_3.2.2.out.mot";
constexpr const char* kK3mbProgram = "program_k3mb_3.2.2.out.mot";
constexpr const char* kK3mbErase = "erase_k3mb_3.2.2.out.mot";
constexpr const char* kK3mbBlank = "blank_check_k3mb_3.2.2.out.mot";

class AlgorithmFileChoice : public ::testing::TestWithParam<FileCase> {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes that run at the same time from
        // sharing one folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("flash-empty-startup-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        // The engine builds algorithm paths from this global, so an empty folder makes every load
        // fail and report the full path it tried.
        strStartupDir = m_dir.string();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // The path the load tried, from the reader's box.
    std::string TriedPath(int operation) {
        testsupport::BoxRecorder boxes;
        CTargetDescription target;
        CFlashProgrammer engine(&target);
        // With no file to read, the load must fail and leave no image behind.
        EXPECT_EQ(engine.LoadAlgorithm(operation), ALGORITHM_LOAD_FAILED);
        EXPECT_EQ(engine.m_pAlgorithmImage, nullptr);
        // Anything other than exactly one box returns a text that can never match Expected, so the
        // comparison fails.
        if (boxes.Boxes().size() != 1u)
            return "(no single box)";
        return boxes.Boxes()[0].text;
    }

    std::string Expected(const char* name) const {
        return "Error opening s-record file: '" + (m_dir / name).string() + "'!";
    }

private:
    // As a member, the guard is built before SetUp and destroyed after TearDown.
    testsupport::EngineGlobalsGuard m_globals;
    std::filesystem::path m_dir;
};

TEST_P(AlgorithmFileChoice, EachOperationLoadsItsFile) {
    // The global version stays set for all three loads, so each operation's file is chosen from
    // the same version.
    nFlashVersion = GetParam().version;
    EXPECT_EQ(TriedPath(ALGORITHM_PROGRAM), Expected(GetParam().program));
    EXPECT_EQ(TriedPath(ALGORITHM_ERASE), Expected(GetParam().erase));
    EXPECT_EQ(TriedPath(ALGORITHM_BLANK_CHECK), Expected(GetParam().blankCheck));
}

// Versions 0x1001 to 0x1500 use the k3mb files; 0x1000 uses the 3.1.2c program and erase files
// with the k3mb blank check; 1 and 3 have their own; 0, 2, -1 and the rest fall to the 3.2.2 k3ma
// set.
INSTANTIATE_TEST_SUITE_P(
    Versions, AlgorithmFileChoice,
    ::testing::Values(
        FileCase{1, "program_k3ma.out.mot", "erase_k3ma.out.mot", kK3maBlank},
        FileCase{3, "program_k3ma_3.0.9.out.mot", "erase_k3ma_3.0.9.out.mot", kK3maBlank},
        FileCase{0x1000, "program_k3ma_3.1.2c.out.mot", "erase_k3ma_3.1.2c.out.mot", kK3mbBlank},
        FileCase{0x1001, kK3mbProgram, kK3mbErase, kK3mbBlank},
        FileCase{0x1002, kK3mbProgram, kK3mbErase, kK3mbBlank},
        FileCase{0x1400, kK3mbProgram, kK3mbErase, kK3mbBlank},
        FileCase{0x1500, kK3mbProgram, kK3mbErase, kK3mbBlank},
        FileCase{4, kK3ma322Program, kK3ma322Erase, kK3maBlank},
        FileCase{0x10, kK3ma322Program, kK3ma322Erase, kK3maBlank},
        FileCase{0x100, kK3ma322Program, kK3ma322Erase, kK3maBlank},
        FileCase{0x1100, kK3ma322Program, kK3ma322Erase, kK3maBlank},
        FileCase{0x1200, kK3ma322Program, kK3ma322Erase, kK3maBlank},
        FileCase{0x1201, kK3ma322Program, kK3ma322Erase, kK3maBlank},
        FileCase{0x1300, kK3ma322Program, kK3ma322Erase, kK3maBlank},
        FileCase{0x1600, kK3ma322Program, kK3ma322Erase, kK3maBlank},
        FileCase{0, kK3ma322Program, kK3ma322Erase, kK3maBlank},
        FileCase{2, kK3ma322Program, kK3ma322Erase, kK3maBlank},
        FileCase{-1, kK3ma322Program, kK3ma322Erase, kK3maBlank}));

} // namespace

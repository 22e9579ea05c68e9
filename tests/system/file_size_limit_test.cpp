// The program under a file-size limit (ulimit -f) that it did not set itself: its own start-up
// has it ignore SIGXFSZ, so a Save Screen and an Upload that reach the limit fail with their
// boxes instead of ending the process, and leave no file behind. Also the Save Screen of a
// list with a second name, which is written in place: the limit is found before the first byte.
#include "tests/support/file_size_limit.h"
#include "tests/system/window_fixture.h"

#include <gmock/gmock.h>

namespace systemtest {
namespace {

using ::testing::ElementsAre;

class FileSizeLimitTest : public WindowTest {
protected:
    static constexpr std::size_t kLimit = 160; // less than the list, more than the settings
    const std::string m_list = std::string(250, 'x');
    const std::string m_old = "the list saved before\r\n";

    // The main window with a list longer than the limit, and the old list in screen.txt.
    HWND StartWithList(int cable = 0) {
        const HWND main = Start(cable);
        AppendActivityLine(m_list);
        WriteFile(Path("screen.txt"), m_old);
        return main;
    }
    // Saves the screen into screen.txt past the limit: the write-failure box, owned by the
    // main window, and the old list whole under every name given.
    void SaveScreenPastTheLimit(HWND main, std::initializer_list<const char*> names) {
        const std::vector<std::string> before = FolderNames();
        const std::size_t boxes = op.Boxes().size();
        {
            const testsupport::FileSizeLimit limit(kLimit);
            op.AnswerNextFileDialog(Path("screen.txt"));
            ASSERT_TRUE(op.WaitUntil([&] { return op.IsEnabled(main); }));
            ASSERT_TRUE(op.Click(main, IDC_MAIN_SAVE_SCREEN));
            ASSERT_TRUE(op.WaitForBoxes(boxes + 1));
            ASSERT_TRUE(op.Sync(main));
        }
        EXPECT_EQ(op.Boxes().back().text, "Error writing file!");
        EXPECT_EQ(op.Boxes().back().owner, main);
        for (const char* name : names)
            EXPECT_EQ(ReadFile(Path(name)), m_old) << name;
        EXPECT_EQ(FolderNames(), before);
    }
};

TEST_F(FileSizeLimitTest, SaveScreenAndUploadPastTheLimitShowTheirBoxesAndTheProgramGoesOn) {
    ASSERT_EQ(testsupport::SignalHandling(SIGXFSZ), SIG_DFL)
        << "the test must start with the signal's default handling";
    const HWND main = StartWithList(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    const std::vector<std::string> before = FolderNames();
    SaveScreenPastTheLimit(main, {"screen.txt"});

    // An upload past the same limit.
    const testsupport::FileSizeLimit limit(kLimit);
    const HWND window = Open(main, IDC_MAIN_UPLOAD_FLASH, IDD_UPLOAD);
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(op.Type(window, IDC_UPLOAD_START, "0"));
    ASSERT_TRUE(op.Type(window, IDC_UPLOAD_END, "ffff"));
    op.AnswerNextFileDialog(Path("upload.bin"));
    ASSERT_TRUE(op.Click(window, IDC_UPLOAD_UPLOAD));
    ASSERT_TRUE(op.WaitForBoxes(2));
    ASSERT_TRUE(WaitEnabled(window));
    EXPECT_EQ(op.Boxes().back().text, "Error writing file! Upload terminated");
    EXPECT_EQ(op.Boxes().back().owner, window);
    EXPECT_EQ(FolderNames(), before);
    ASSERT_TRUE(op.PressEscape(window));
    ASSERT_TRUE(op.WaitUntilGone(window));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_THAT(Lines(main), ElementsAre(m_list, "Upload window opened.",
                                         "ERROR: Could not write the uploaded data to file: "
                                         "upload.bin",
                                         "Upload window closed."));
    EXPECT_EQ(ReadFile(Path("screen.txt")), m_old);
    CloseProgram(main);
    EXPECT_EQ(testsupport::SignalHandling(SIGXFSZ), SIG_IGN);
}

// A list with a second name is written in place: past the limit neither name changes; with
// room both show the list.
TEST_F(FileSizeLimitTest, SaveScreenOntoAListWithTwoNamesKeepsBothWholeOrWritesBoth) {
    const HWND main = StartWithList();
    ASSERT_NE(main, kNoWindow);
    std::filesystem::create_hard_link(Path("screen.txt"), Path("other-name.txt"));
    const std::vector<std::string> before = FolderNames();
    SaveScreenPastTheLimit(main, {"screen.txt", "other-name.txt"});

    op.AnswerNextFileDialog(Path("screen.txt"));
    ASSERT_TRUE(op.WaitUntil([&] { return op.IsEnabled(main); }));
    ASSERT_TRUE(op.Click(main, IDC_MAIN_SAVE_SCREEN));
    ASSERT_TRUE(op.WaitForFileDialogs(2));
    ASSERT_TRUE(op.Sync(main));
    EXPECT_EQ(op.Boxes().size(), 1u);
    EXPECT_EQ(ReadFile(Path("screen.txt")), m_list + "\r\n");
    EXPECT_EQ(ReadFile(Path("other-name.txt")), m_list + "\r\n");
    EXPECT_EQ(FolderNames(), before);
    CloseProgram(main);
}

} // namespace
} // namespace systemtest

// Pictures of the Erase, Blank Check and Upload windows as they open, and of the Memory Window
// after a view in word size, drawn by the Qt renderer off screen into <build>/screenshots/.
#include "tests/system/screenshot_fixture.h"

namespace systemtest {
namespace {

TEST_F(ScreenshotTest, EraseBlankCheckUploadAndMemoryWindows) {
    ASSERT_EQ(platform::CurrentRenderer()->Name(), "qt");
    std::filesystem::create_directories(FLASHER_SCREENSHOT_DIR);
    StartProgram();
    const HWND main = ChooseCable();
    ASSERT_NE(main, kNoWindow);

    struct Shot {
        int button;
        int templateId;
        int control; // a control whose text shows once the picture is drawn
        const char* text;
        const char* file;
    };
    const Shot shots[] = {
        {IDC_MAIN_ERASE_FLASH, IDD_ERASE, IDC_ERASE_ALL, "Erase all", "program-erase.png"},
        {IDC_MAIN_BLANK_CHECK, IDD_BLANK_CHECK, IDC_BLANK_ALL, "Blank Check All",
         "program-blank-check.png"},
        {IDC_MAIN_UPLOAD_FLASH, IDD_UPLOAD, IDC_UPLOAD_UPLOAD, "Upload", "program-upload.png"},
    };
    for (const Shot& shot : shots) {
        ASSERT_TRUE(op.WaitUntil([&] { return op.IsEnabled(main); }));
        ASSERT_TRUE(op.Click(main, shot.button));
        const HWND window = op.WaitForDialog(shot.templateId);
        ASSERT_NE(window, kNoWindow);
        EXPECT_TRUE(Save(window, shot.control, shot.text, shot.file)) << shot.file;
        ASSERT_TRUE(op.PressEscape(window));
        ASSERT_TRUE(op.WaitUntilGone(window));
    }

    ASSERT_TRUE(op.WaitUntil([&] { return op.IsEnabled(main); }));
    ASSERT_TRUE(op.Click(main, IDC_MAIN_MEMORY_WINDOW));
    const HWND memory = op.WaitForDialog(IDD_MEMORY_WINDOW);
    ASSERT_NE(memory, kNoWindow);
    ASSERT_TRUE(op.Type(memory, IDC_MEMORY_ADDRESS, "0"));
    ASSERT_TRUE(op.Click(memory, IDC_MEMORY_VIEW));
    ASSERT_TRUE(op.Sync(memory));
    // The rows reach the picture before the view's line reaches the main window's.
    EXPECT_TRUE(Save(main, IDC_MAIN_ACTIVITY_LIST,
                     "Viewed address:0x00000000 to address:0x000003FC in word mode.",
                     "program-main-window-after-a-view.png"));
    EXPECT_TRUE(Save(memory, IDC_MEMORY_ADDRESS, "0", "program-memory-window.png"));
    ASSERT_TRUE(op.Click(memory, IDC_MEMORY_CLOSE));
    ASSERT_TRUE(op.WaitUntilGone(memory));
    CloseProgram(main);
}

} // namespace
} // namespace systemtest

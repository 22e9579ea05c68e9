// Pictures of the windows as the screen shows them, frame and caption included, into
// <build>/screenshots/<platform>-<window>.png: run off screen by the tests, and under Xvfb with
// a window manager by display_check.sh (platform "xcb"), so that frames and captions can be
// reviewed: the main window, Target Configuration, a message box and the activity popup.
#include "platform/msgbox.h"
#include "platform/render/qt.h"
#include "platform/render/qt_testhooks.h"
#include "res/install.h"
#include "res/resource.h"
#include "tests/platform/window_fixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

using platform::HWND;
using platform::kNoWindow;
using platform::render::RunOnQtGui;

namespace {

class QtPictures : private windowtest::QtLayer, public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::CurrentRenderer()->Name(), "qt");
        res::InstallResources();
        std::filesystem::create_directories(FLASHER_SCREENSHOT_DIR);
    }

    // Waits until the window shows with its frame (a window manager frames a captioned window
    // a moment after it is mapped), then saves the screen's picture of the frame's area.
    bool SaveFramed(const std::function<QWidget*()>& find, const std::string& name) {
        const bool managed = QGuiApplication::platformName() == QLatin1String("xcb");
        std::optional<QMargins> frame;
        op.WaitUntil([&] {
            WId id = 0;
            RunOnQtGui([&] {
                QWidget* window = find();
                if (window && window->isVisible() && window->windowHandle() &&
                    window->windowHandle()->isExposed())
                    id = window->winId();
                if (id != 0 && (!managed || (window->windowFlags() & Qt::FramelessWindowHint)))
                    frame = QMargins();
            });
            if (id != 0 && !frame)
                frame = FrameExtents(id);
            return frame.has_value();
        });
        if (managed)
            std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the frame is drawn
        bool saved = false;
        RunOnQtGui([&] {
            QWidget* window = find();
            if (!window)
                return;
            const QRect area = window->geometry().marginsAdded(frame.value_or(QMargins()));
            QPixmap picture =
                window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            if (picture.isNull()) // a platform that cannot read its screen back
                picture = window->grab();
            const std::string path = std::string(FLASHER_SCREENSHOT_DIR) + "/" +
                                     QGuiApplication::platformName().toStdString() + "-" + name;
            saved = picture.save(QString::fromStdString(path), "PNG");
        });
        return saved;
    }

    // The frame that the window manager has put around an X window, as it states it on the
    // window (_NET_FRAME_EXTENTS); nothing before it has framed the window. Qt's own
    // frameGeometry() can keep a measure taken before the frame had its size.
    static std::optional<QMargins> FrameExtents(WId id) {
        const std::string command =
            "xprop -id " + std::to_string(id) + " _NET_FRAME_EXTENTS 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return std::nullopt;
        char line[256] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        ::pclose(pipe);
        int left = 0, right = 0, top = 0, bottom = 0;
        const char* values = read ? std::strchr(line, '=') : nullptr;
        if (!values || std::sscanf(values, "= %d, %d, %d, %d", &left, &right, &top, &bottom) != 4 ||
            top <= 0)
            return std::nullopt;
        return QMargins(left, top, right, bottom);
    }

    bool SaveDialog(HWND dialog, const std::string& name) {
        return SaveFramed([dialog] { return platform::render::QtMirror(dialog); }, name);
    }

    platform::render::ScriptedOperator op;
};

} // namespace

TEST_F(QtPictures, MainWindowTargetConfigurationAndPopup) {
    CDialog main(IDD_FLASHER_DIALOG);
    ASSERT_TRUE(main.Create(IDD_FLASHER_DIALOG));
    auto* list = static_cast<CListBox*>(main.GetDlgItem(IDC_MAIN_ACTIVITY_LIST));
    list->AddString("Verify window opened.");
    list->AddString("Address\tExpected\tRead");
    list->AddString("0x00000010\t0x12345678\t0xFFFFFFFF");
    list->SetHorizontalExtent(650);
    main.SetDlgItemText(IDC_MAIN_VERSION, "Version 1.3");
    main.SetDlgItemText(IDC_MAIN_PART_ID, "0x0800001D");
    main.SetDlgItemText(IDC_MAIN_MCU, "VRK8124");
    main.ShowWindow(SW_SHOW);
    EXPECT_TRUE(SaveDialog(main.GetSafeHwnd(), "main-window.png"));

    CDialog config(IDD_TARGET_CONFIGURATION);
    ASSERT_TRUE(config.Create(IDD_TARGET_CONFIGURATION));
    config.CheckDlgButton(IDC_CONFIG_PE_PARALLEL, BST_CHECKED);
    config.ShowWindow(SW_SHOW);
    EXPECT_TRUE(SaveDialog(config.GetSafeHwnd(), "target-configuration.png"));
    config.DestroyWindow();

    CDialog popup(IDD_ACTIVITY);
    ASSERT_TRUE(popup.Create(IDD_ACTIVITY));
    popup.SetDlgItemText(IDC_ACTIVITY_TEXT, "Programming...");
    popup.SetDlgItemText(IDC_ACTIVITY_SECONDS, "12.3 sec");
    popup.SetDlgItemText(IDC_ACTIVITY_TOTAL_LABEL, "Total time:");
    popup.SetDlgItemText(IDC_ACTIVITY_TOTAL_SECONDS, "14.0 sec");
    popup.ShowWindow(SW_SHOWNORMAL);
    EXPECT_TRUE(SaveDialog(popup.GetSafeHwnd(), "activity-popup.png"));
    popup.DestroyWindow();
    main.DestroyWindow();
}

TEST_F(QtPictures, MessageBox) {
    windowtest::AppThread<int> caller([] {
        platform::EnsureMessageQueue();
        return platform::ShowMessageBox(kNoWindow, "Error opening binary file!", "Tarnel Flasher");
    });
    EXPECT_TRUE(SaveFramed(
        [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                    return static_cast<QWidget*>(box);
            return static_cast<QWidget*>(nullptr);
        },
        "message-box.png"));
    EXPECT_TRUE(platform::render::AcceptMessageBox().has_value());
    EXPECT_EQ(caller.Result(), IDOK);
}

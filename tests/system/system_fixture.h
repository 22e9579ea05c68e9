// Runs the whole program in the test process, the way its executable does, against the
// simulated board and the stand-in cable libraries (found by name on LD_LIBRARY_PATH): each
// test starts in a fresh temporary start-up folder as the current folder, the program's main
// thread is a thread of the test, and the scripted operator plays the operator.
#pragma once

#include "platform/render/operator.h"
#include "platform/renderer.h"
#include "res/install.h"
#include "sim/board.h"
#include "tests/support/ui_globals.h"
#include "ui/flasherapp.h"
#include "ui/flasherdlg.h"
#include "ui/settings.h"
#include "ui/targetconfigdlg.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace systemtest {

using platform::HWND;
using platform::kNoWindow;

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// For tests of the program in Qt's windows: a base constructed before SystemTest starts the
// layer with the Qt renderer, off screen unless the caller chose a Qt platform, before the
// scripted operator would choose its own renderer. One program run per process: the end of
// the program ends the Qt renderer.
struct QtProgramLayer {
    QtProgramLayer() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
        platform::InitWindowLayer("qt");
    }
};

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/flasher-system-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        ASSERT_EQ(::chdir(m_folder.c_str()), 0);
        res::InstallResources(); // as the program's main() does
        vrksim::TheBoard().Reset(vrksim::BoardConfig{});
        op.Reset(); // no boxes, file dialogs or answers left from an earlier test
    }
    void TearDown() override {
        if (m_program.joinable()) {
            // A test that failed half-way: close whatever is open so that the thread ends.
            for (HWND dialog :
                 {op.FindDialog(IDD_TARGET_CONFIGURATION), op.FindDialog(IDD_FLASHER_DIALOG)})
                if (dialog != kNoWindow)
                    op.PressEscape(dialog);
            m_program.join();
        }
        EXPECT_EQ(::chdir("/"), 0);
        std::filesystem::remove_all(m_folder);
    }

    // Starts the program as its executable does, on a thread that plays its main thread.
    void StartProgram() {
        m_program = std::thread([this] {
            static char name[] = "Tarnel Flasher";
            char* argv[] = {name, nullptr};
            m_exitCode = AfxWinMain(1, argv);
        });
    }
    // The Target Configuration dialog of the start, answered with a radio (0: as it stands)
    // and OK; returns the main window once it shows.
    HWND ChooseCable(int radio = 0) {
        const HWND config = op.WaitForDialog(IDD_TARGET_CONFIGURATION);
        EXPECT_NE(config, kNoWindow);
        if (config == kNoWindow)
            return kNoWindow;
        if (radio != 0) {
            EXPECT_TRUE(op.Click(config, radio));
        }
        EXPECT_TRUE(op.PressEnter(config));
        const HWND main = op.WaitForDialog(IDD_FLASHER_DIALOG);
        EXPECT_NE(main, kNoWindow);
        return main;
    }
    // Closes the main window with its Close button and waits for the program to end. The
    // settings handle is closed afterwards, as the end of the process would close it.
    void CloseProgram(HWND main) {
        // A box that has just been answered gives the window back once its owner thread has
        // seen the answer.
        EXPECT_TRUE(op.WaitUntil([&] { return op.IsEnabled(main); }));
        EXPECT_TRUE(op.Click(main, IDOK));
        m_program.join();
        hSettingsFile.Close();
    }

    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    std::string Settings() const { return ReadFile(Path("userinfo.fla")); }
    // The names in the start-up folder, sorted: a file left beside another shows here.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<bool> OperationButtonsEnabled(HWND main) const {
        std::vector<bool> enabled;
        for (int id : kOperationButtons)
            enabled.push_back(op.IsEnabled(main, id));
        return enabled;
    }
    bool AllOperationButtons(HWND main, bool enabled) const {
        return OperationButtonsEnabled(main) == std::vector<bool>(7, enabled);
    }
    std::vector<std::string> Activity(HWND main) const {
        return op.Rows(main, IDC_MAIN_ACTIVITY_LIST);
    }

    testsupport::UiGlobalsGuard m_globals; // what the program leaves in the globals goes with it
    platform::render::ScriptedOperator op;
    CFlasherApp m_app;
    std::string m_folder;
    std::thread m_program;
    int m_exitCode = -1;
};

} // namespace systemtest

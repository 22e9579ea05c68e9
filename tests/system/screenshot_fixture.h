// Pictures of the running program drawn by the Qt renderer off screen, saved under
// <build>/screenshots/.
#pragma once

#include "platform/render/qt_testhooks.h"
#include "platform/renderer.h"
#include "tests/system/system_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace systemtest {

class ScreenshotTest : private QtProgramLayer, public SystemTest {
protected:
    // Waits until the picture shows the control's text (any text when none is given), then
    // saves it.
    bool Save(HWND dialog, int controlId, const std::string& text, const std::string& name) {
        if (!op.WaitUntil([&] {
                const std::string shown = platform::render::MirroredText(dialog, controlId);
                return text.empty() ? !shown.empty() : shown == text;
            }))
            return false;
        const std::string path = std::string(FLASHER_SCREENSHOT_DIR) + "/" + name;
        return platform::render::SaveScreenshot(dialog, path) &&
               std::filesystem::file_size(path) > 0;
    }
};

} // namespace systemtest

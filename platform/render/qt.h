// The Qt renderer: Qt 6 Widgets on a GUI thread of its own, mirroring the window models.
#pragma once

#include "platform/renderer.h"

#include <memory>
#include <string>

namespace platform::render {

std::unique_ptr<Renderer> MakeQtRenderer();

// Tests and screenshots (the layer must run the Qt renderer; false otherwise): saves the
// picture of a shown dialog as PNG; the text that the mirror of a control shows.
bool SaveScreenshot(HWND dialog, const std::string& path);
std::string MirroredText(HWND dialog, int controlId);

} // namespace platform::render

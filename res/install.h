// Installs the program's resources (dialog templates, string, icon and bitmaps) with the
// window layer. The program calls it once at start-up, before its first window; calling it
// again changes nothing.
#pragma once

namespace res {

void InstallResources();

} // namespace res

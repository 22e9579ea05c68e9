// The start-up folder: the working folder when the program started. It holds the settings
// file and the flash-algorithm files. Set by the main window at initialisation.
#pragma once

#include <string>

extern std::string strStartupDir;

// The application object: its InitInstance runs the main window modally and returns FALSE, so
// the process ends when the main window closes.
#pragma once

#include "platform/winapp.h"

class CFlasherApp : public CWinApp {
public:
    // No name of its own: the application is named after the executable file.
    CFlasherApp() = default;
    BOOL InitInstance() override;
};

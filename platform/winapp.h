// The application object and the program's entry. The program defines one static object of
// a class derived from CWinApp and calls AfxWinMain from main(); AfxWinMain first has the
// process ignore SIGXFSZ (a write past the file-size limit then fails like one onto a full
// disk), names the application after the executable (file name without extension) unless the
// object was given a name, starts the window layer, runs InitInstance on the calling thread
// and, when it returns TRUE, the thread's message loop.
#pragma once

#include "platform/winthread.h"
#include "platform/wnd.h"

#include <string>

class CWinApp : public CWinThread {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    BOOL InitInstance() override;
    // An icon resource; 0 when there is none.
    HICON LoadIcon(int id) const;

    std::string m_pszAppName;
};

// The application object, or null.
CWinApp* AfxGetApp();
int AfxWinMain(int argc, char** argv);

// Kept for the start-up sequence; there is nothing to initialise.
void InitCommonControls();
BOOL AfxEnableControlContainer();

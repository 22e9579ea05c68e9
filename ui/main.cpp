// Tarnel Flasher: the one static application object and the entry point, which installs the
// program's resources before the framework starts.
#include "res/install.h"
#include "ui/flasherapp.h"

CFlasherApp theApp;

int main(int argc, char** argv) {
    res::InstallResources();
    return AfxWinMain(argc, argv);
}

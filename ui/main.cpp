// Tarnel Flasher: the one static application object and the entry point.
#include "ui/flasherapp.h"

CFlasherApp theApp;

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}

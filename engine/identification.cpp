/*
 * Runs the main window's target sequences against the engine: opening the selected cable,
 * identifying the part before Connect, and shutdown. IdentifyTarget and CloseTarget both free the
 * shared global flash layout, so a new identification never builds on a stale layout.
 */
#include "engine/identification.h"

#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/targetdescription.h"
#include "target/cable.h"
#include "target/unitppcnexus.h"

void OpenSelectedCable(CFlashProgrammer& engine) {
    const Cable cable = SelectedCable();
    if (cable == Cable::Macraigor)
        engine.OpenMacraigorCable();
    else if (IsPeCable(cable))
        engine.OpenPeCable(cable == Cable::PeUsb);
}

std::uint32_t IdentifyTarget(CFlashProgrammer& engine) {
    FreeFlashLayout(pFlashLayout); // clears pFlashLayout
    engine.MoveTapToIdle();
    const std::uint32_t idcode = engine.GetDeviceId();
    const std::int32_t code = PartCodeFromIdcode(idcode);
    // A part code of 0 means the IDCODE matched no part, so the VRK8124's layout is built instead.
    ClearKnownBlankMarks(*BuildFlashLayout(code != 0 ? code : PART_VRK8124));
    return idcode;
}

std::int32_t IdentifyAndConnect(CFlashProgrammer& engine, std::uint32_t* idcode) {
    *idcode = IdentifyTarget(engine);
    return engine.Connect(idcode);
}

bool ConnectFailed(std::int32_t result) {
    return result == CONNECT_NO_DEBUG_MODE || result == CONNECT_NO_WORKING_FLASH ||
           result == CONNECT_BAD_KEYWORD || result == CONNECT_NO_DEVICE;
}

void CloseTarget() {
    FreeFlashLayout(pFlashLayout); // clears pFlashLayout
    // The port is closed only when a P&E cable is selected and its library is loaded, so a missing
    // library is never called.
    if (IsPeCable(SelectedCable()) && bPeDLLLoaded)
        ptClosePort();
}

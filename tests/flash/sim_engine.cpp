#include "sim_engine.h"

#include "engine/progress.h"
#include "engine/startupdir.h"
#include "target/cable.h"
#include "target/unitppcnexus.h"

#include <cstdlib>

namespace flashtest {

void OpenCable(CFlashProgrammer& engine, Cable cable) {
    enginetest::SelectCableFlags(cable);
    if (cable == Cable::Macraigor) {
        // The default Wiggler library, found by name on the library path.
        unsetenv("MACRAIGOR_PATH");
        unsetenv("MACRAIGOR_DLL");
        engine.OpenMacraigorCable();
    } else {
        engine.OpenPeCable(cable == Cable::PeUsb);
    }
}

void CloseCable() {
    if (bPeDLLLoaded != 0 && (bPeWigglerParallel != 0 || bPeWigglerUsb != 0))
        ptClosePort();
    bMacraigorWiggler = 0;
    bPeWigglerParallel = 0;
    bPeWigglerUsb = 0;
}

std::int32_t Identify(CFlashProgrammer& engine) {
    engine.MoveTapToIdle();
    const std::int32_t code = PartCodeFromIdcode(engine.GetDeviceId());
    if (pFlashLayout != nullptr)
        FreeFlashLayout(pFlashLayout);
    BuildFlashLayout(code == 0 ? PART_VRK8124 : code);
    ClearKnownBlankMarks(*pFlashLayout);
    std::uint32_t idcode = 0;
    return engine.Connect(&idcode);
}

std::vector<std::uint8_t> BoardMemory(std::uint32_t address, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    EXPECT_TRUE(vrksim::TheBoard().ReadMemory(address, bytes));
    return bytes;
}

void SimEngineBase::Start(const vrksim::BoardConfig& config) {
    if (!m_started) {
        m_savedStartupDir = strStartupDir;
        m_started = true;
    }
    CloseCable();
    vrksim::TheBoard().Reset(config);
    vrksim::TheBoard().ResetCounters();
    bProgramTimeout = false;
    bEraseTimeout = false;
    UseRealAlgorithms();
    OpenCable(engine, SelectedCable());
    ASSERT_EQ(Identify(engine), CONNECT_OK);
}

void SimEngineBase::Reconnect() {
    ASSERT_EQ(Identify(engine), CONNECT_OK);
}

void SimEngineBase::TearDown() {
    CloseCable();
    if (pFlashLayout != nullptr) {
        FreeFlashLayout(pFlashLayout);
        pFlashLayout = nullptr;
    }
    strStartupDir = m_savedStartupDir;
    bProgramTimeout = false;
    bEraseTimeout = false;
}

void SimEngineBase::UseTestAlgorithms(const std::string& folder) {
    strStartupDir = std::string(FLASHER_ALGO_TEST_DIR) + "/" + folder;
}

void SimEngineBase::UseRealAlgorithms() {
    strStartupDir = FLASHER_ALGO_DIR;
}

} // namespace flashtest

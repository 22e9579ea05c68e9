/*
 * Drives the engine's cable and identification steps for the end-to-end flash tests, and gives
 * each fixture its own copy of a flash-algorithm folder. Start closes any open cable, resets the
 * simulated board and its counters, clears the two timeout flags, points the start-up folder at a
 * fresh copy of the built algorithms, then opens the selected cable and requires Identify to
 * return CONNECT_OK. Each UseAlgorithmsFrom call removes the previous copy before making a new
 * one, and TearDown closes the cable and removes the last copy, so a fixture holds at most one
 * temporary folder at a time.
 */
#include "sim_engine.h"

#include "engine/identification.h"
#include "engine/progress.h"
#include "engine/startupdir.h"
#include "target/cable.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace flashtest {

void OpenCable(CFlashProgrammer& engine, Cable cable) {
    SelectCable(cable);
    // The default Wiggler library, found by name on the library path.
    unsetenv("MACRAIGOR_PATH");
    unsetenv("MACRAIGOR_DLL");
    OpenSelectedCable(engine);
}

void CloseCable() {
    CloseTarget();
    SelectCable(Cable::None);
}

std::int32_t Identify(CFlashProgrammer& engine) {
    // The IDCODE lands in this local and is dropped; only Connect's status reaches the caller.
    std::uint32_t idcode = 0;
    return IdentifyAndConnect(engine, &idcode);
}

std::vector<std::uint8_t> BoardMemory(std::uint32_t address, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    // A failed board read is recorded as a test failure, but the vector is still returned,
    // zero-filled by its constructor.
    EXPECT_TRUE(vrksim::TheBoard().ReadMemory(address, bytes));
    return bytes;
}

void SimEngineBase::Start(const vrksim::BoardConfig& config) {
    // Closing first lets a test call Start again for another board without leaving open the cable
    // that SetUp opened.
    CloseCable();
    vrksim::TheBoard().Reset(config);
    vrksim::TheBoard().ResetCounters();
    // Cleared here so that a timeout left over from an earlier test does not carry into this one.
    bProgramTimeout = false;
    bEraseTimeout = false;
    UseRealAlgorithms();
    OpenCable(engine, SelectedCable());
    // A fatal assertion returns only from Start itself; SetUp and the test body then go on with a
    // fixture that did not connect.
    ASSERT_EQ(Identify(engine), CONNECT_OK);
}

void SimEngineBase::Reconnect() {
    ASSERT_EQ(Identify(engine), CONNECT_OK);
}

void SimEngineBase::TearDown() {
    CloseCable();
    if (!m_algorithmCopy.empty()) {
        std::filesystem::remove_all(m_algorithmCopy);
        m_algorithmCopy.clear();
    }
}

// The engine opens algorithm files exclusively, as the program does; test processes that run
// at the same time therefore each get a copy of the folder they use.
void SimEngineBase::UseAlgorithmsFrom(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    // Counts across every fixture in the process; together with the process id it makes each
    // folder name unique, e.g. flash-startup-4242-1, then flash-startup-4242-2.
    static int sequence = 0;
    if (!m_algorithmCopy.empty())
        fs::remove_all(m_algorithmCopy);
    m_algorithmCopy = fs::temp_directory_path() / ("flash-startup-" + std::to_string(::getpid()) +
                                                   "-" + std::to_string(++sequence));
    fs::create_directories(m_algorithmCopy);
    // Only regular files at the top level are copied; subfolders are not.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), m_algorithmCopy / entry.path().filename());
    }
    // Set last, once the copy is complete, so the engine finds its algorithm files in the private
    // folder.
    strStartupDir = m_algorithmCopy.string();
}

void SimEngineBase::UseTestAlgorithms(const std::string& folder) {
    UseAlgorithmsFrom(std::filesystem::path(FLASHER_ALGO_TEST_DIR) / folder);
}

void SimEngineBase::UseRealAlgorithms() {
    UseAlgorithmsFrom(FLASHER_ALGO_DIR);
}

} // namespace flashtest

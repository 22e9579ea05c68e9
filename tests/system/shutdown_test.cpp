// The shutdown order seen from the cable libraries: the recording fakes stand in for them
// (found by name on LD_LIBRARY_PATH). The P&E port is closed exactly once, as the main window
// goes, and only while the P&E library is bound; the Macraigor cable is never closed.
#include "target/cable.h"
#include "target/unitppcnexus.h"
#include "tests/fakes/fake_control.h"
#include "tests/system/system_fixture.h"

#include <gmock/gmock.h>

namespace systemtest {
namespace {

// The fakes answer nothing, so the identification finds no device; the program runs on.
class ShutdownTest : public SystemTest {
protected:
    HWND Start(int radio) {
        StartProgram();
        return ChooseCable(radio);
    }
};

#ifndef FLASHER_PE_LIBRARY_INCOMPLETE

struct PeCase {
    const char* name;
    int radio;
    std::uint64_t portType;
};
void PrintTo(const PeCase& c, std::ostream* out) {
    *out << c.name;
}

class PeShutdownTest : public ShutdownTest, public ::testing::WithParamInterface<PeCase> {};

TEST_P(PeShutdownTest, ClosesThePortOnceAsTheLastCallAndKeepsTheLibrary) {
    fakes::FakeLibrary pe(fakes::kPeLibrary);
    pe.Reset();
    const HWND main = Start(GetParam().radio);
    ASSERT_NE(main, kNoWindow);
    const auto opens = pe.Calls("open_port");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].args, (std::vector<std::uint64_t>{GetParam().portType, 1}));
    EXPECT_TRUE(pe.Calls("close_port").empty()); // nothing closes the port while it runs

    CloseProgram(main);
    EXPECT_EQ(pe.Calls("close_port").size(), 1u);
    ASSERT_FALSE(pe.Names().empty());
    EXPECT_EQ(pe.Names().back(), "close_port");
    EXPECT_EQ(bPeDLLLoaded, 1); // the library stays loaded until the process ends
}

INSTANTIATE_TEST_SUITE_P(Cables, PeShutdownTest,
                         ::testing::Values(PeCase{"Parallel", IDC_CONFIG_PE_PARALLEL, 1},
                                           PeCase{"Usb", IDC_CONFIG_PE_USB, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ShutdownTest, MacraigorCableIsNotClosed) {
    fakes::FakeLibrary pe(fakes::kPeLibrary);
    pe.Reset();
    const HWND main = Start(IDC_CONFIG_MACRAIGOR);
    ASSERT_NE(main, kNoWindow);
    fakes::FakeLibrary wiggler(fakes::kWigglerLibrary);
    const std::size_t callsWhileRunning = wiggler.Calls().size();
    EXPECT_GT(callsWhileRunning, 0u); // the identification went through the Wiggler

    CloseProgram(main);
    EXPECT_EQ(wiggler.Calls().size(), callsWhileRunning); // no call at shutdown
    EXPECT_TRUE(pe.Calls().empty());
    EXPECT_EQ(bPeDLLLoaded, 0);
}

#else

TEST_F(ShutdownTest, UnboundPeLibraryIsNotClosed) {
    fakes::FakeLibrary pe(fakes::kPeLibrary); // lacks one of the 61 entry points
    pe.Reset();
    const HWND main = Start(IDC_CONFIG_PE_PARALLEL);
    ASSERT_NE(main, kNoWindow);
    EXPECT_EQ(bPeDLLLoaded, 0);
    CloseProgram(main);
    EXPECT_TRUE(pe.Calls().empty());
}

#endif

} // namespace
} // namespace systemtest

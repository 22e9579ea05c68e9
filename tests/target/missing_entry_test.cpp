// Libraries that lack one entry point. Built into three binaries, each with its own library
// folder: MISSING_PE_ENTRY is the 1-based position of the entry the P&E library lacks, or
// MISSING_WIGGLER_ENTRY names the entry the Wiggler library lacks.
#include "target/debugport.h"
#include "tests/fakes/fake_control.h"
#include "tests/target/target_test_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

#ifdef MISSING_PE_ENTRY
// The position is 1-based. Entries before it are expected bound, and the missing entry and every
// entry after it are expected null.
constexpr std::size_t kMissing = MISSING_PE_ENTRY;
// One suite name per binary, so that the test names stay unique across binaries.
#define MISSING_PE_SUITE_NAME(n) MissingPeEntry##n
// The extra macro level makes MISSING_PE_ENTRY expand to its number before ## pastes it. Pasting
// directly would produce MissingPeEntryMISSING_PE_ENTRY in every binary.
#define MISSING_PE_SUITE_OF(n) MISSING_PE_SUITE_NAME(n)
#define MISSING_PE_SUITE MISSING_PE_SUITE_OF(MISSING_PE_ENTRY)

// The library opens but the load is refused. The handle stays set while binding stops at the first
// missing name.
TEST(MISSING_PE_SUITE, LibraryIsRefusedAndPointersStopAtTheGap) {
    target_test::ClearCableFlags();
    EXPECT_FALSE(load_unitppcnexus());
    EXPECT_EQ(bPeDLLLoaded, 0);
    ASSERT_NE(hPeDLL, nullptr);
    const std::vector<void*> pointers = target_test::PePointers();
    for (std::size_t i = 0; i < pointers.size(); ++i) {
        SCOPED_TRACE(target_test::PeNames()[i]);
        if (i + 1 < kMissing)
            EXPECT_EQ(pointers[i], dlsym(hPeDLL, target_test::PeNames()[i].c_str()));
        else
            EXPECT_EQ(pointers[i], nullptr);
    }
    // Of the 61 entries, the gap and all later ones are null. For example, with entry 5 missing,
    // 61 - 5 + 1 = 57 pointers are null.
    EXPECT_EQ(std::count(pointers.begin(), pointers.end(), nullptr),
              static_cast<long>(61 - kMissing + 1));
}

// With either P&E cable flag set but nothing bound, every port operation returns zero and no call
// reaches the library. data_exchange16 is set to answer 0xFFFF so that a stray call would show up
// as a nonzero result.
TEST(MISSING_PE_SUITE, NoEntryIsCalledWhileNotBound) {
    testsupport::CableChoiceGuard cableChoice;
    target_test::ClearCableFlags();
    ASSERT_FALSE(load_unitppcnexus());
    EXPECT_FALSE(load_unitppcnexus()); // tried again from the start, refused again
    fakes::FakeLibrary pe(fakes::kPeLibrary);
    pe.Reset();
    pe.SetReturn("data_exchange16", 0xFFFF);
    CDebugPort port;
    for (auto* flag : {&bPeWigglerParallel, &bPeWigglerUsb}) {
        target_test::ClearCableFlags();
        *flag = 1;
        EXPECT_FALSE(port.IsInDebugMode());
        EXPECT_EQ(port.ReadDebugStatus(), 0u);
        EXPECT_EQ(port.ReadData32(), 0u);
        std::uint32_t words[6] = {9, 9, 9, 9, 9, 9};
        port.ReadRegister(DEBUG_REG_CPU_SCAN, words);
        // The read still writes zero into word 0 even though nothing was shifted.
        EXPECT_EQ(words[0], 0u);
        port.AssertReset();
        port.ExecuteAndWait();
        EXPECT_EQ(port.QueueData16(true), 0);
    }
    target_test::ClearCableFlags();
    EXPECT_TRUE(pe.Calls().empty());
    // Unloading reports success even when the load was refused, and close_port is not called.
    EXPECT_TRUE(unload_unitppcnexus());
    EXPECT_TRUE(pe.Calls().empty()); // close_port only when bound
}
#endif

#ifdef MISSING_WIGGLER_ENTRY
// A single missing Wiggler entry gives one message box naming that entry. The open still counts as
// successful: the error flag stays 0, the interface is set, and the other entries stay bound.
TEST(MissingWigglerEntry, TheBoxNamesTheEntryAndTheRestIsBound) {
    testsupport::ActiveWindowScope active{target_test::kActiveWindow};
    testsupport::BoxRecorder boxes;
    target_test::EnvOverride folder("MACRAIGOR_PATH", std::nullopt);
    target_test::EnvOverride dll("MACRAIGOR_DLL", std::nullopt);
    jtagio_open(1, 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, std::string("Unable to find entry point ") +
                                         MISSING_WIGGLER_ENTRY + " in jtag_wig.dll");
    EXPECT_EQ(boxes.Boxes()[0].caption, "LoadLibrary ERROR");
    EXPECT_EQ(boxes.Boxes()[0].owner, target_test::kActiveWindow);
    EXPECT_EQ(ptStateJump, nullptr);
    EXPECT_NE(ptStateMove, nullptr);
    EXPECT_NE(ptScanInPartial, nullptr);
    EXPECT_EQ(bJtagError, 0);
    EXPECT_EQ(nJtagInterface, 1);
    fakes::FakeLibrary wig(fakes::kWigglerLibrary);
    // During open the library received only init_jtag_controller.
    EXPECT_EQ(wig.Names(), std::vector<std::string>{"init_jtag_controller"});
    wig.Reset();
    // The call through the unbound state_jump entry reaches nothing, while state_move is still
    // forwarded to the library.
    jtagio_state_jump(1); // unbound: nothing
    jtagio_state_move(1);
    EXPECT_EQ(wig.Names(), std::vector<std::string>{"state_move"});
}
#endif

#ifdef NO_CABLE_LIBRARIES
// With no library present, the load fails before any handle exists, so every entry pointer stays
// null. A burst read on the USB cable still writes zero into the last word.
TEST(NoCableLibraries, PeLoadFailsAndNothingIsBound) {
    testsupport::CableChoiceGuard cableChoice;
    EXPECT_FALSE(load_unitppcnexus());
    EXPECT_EQ(hPeDLL, nullptr);
    EXPECT_EQ(bPeDLLLoaded, 0);
    for (void* pointer : target_test::PePointers())
        EXPECT_EQ(pointer, nullptr);
    SelectCable(Cable::PeUsb);
    CDebugPort port;
    std::uint32_t words[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    port.ReadNexusBurst8(words);
    EXPECT_EQ(words[7], 0u);
}

// A missing Wiggler library shows the load error box and sets the error flag. A Macraigor port
// then answers false and 0 without a library.
TEST(NoCableLibraries, MissingWigglerShowsTheLoadLibraryBox) {
    testsupport::CableChoiceGuard cableChoice;
    testsupport::ActiveWindowScope active{target_test::kActiveWindow};
    testsupport::BoxRecorder boxes;
    target_test::EnvOverride folder("MACRAIGOR_PATH", std::nullopt);
    target_test::EnvOverride dll("MACRAIGOR_DLL", std::nullopt);
    jtagio_open(1, 1);
    EXPECT_TRUE(target_test::IsLoaderErrorBox(boxes.Boxes(), "Unable to load jtag_wig.dll"));
    EXPECT_EQ(bJtagError, 1);
    EXPECT_FALSE(jtagio_is_loaded());
    SelectCable(Cable::Macraigor);
    CDebugPort port;
    EXPECT_FALSE(port.IsInDebugMode());
    EXPECT_EQ(port.ReadData32(), 0u);
}
#endif

} // namespace

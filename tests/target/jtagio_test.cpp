// The Macraigor binder against the recording fakes: libraries per interface code, name sets,
// environment variables, failures and the wrappers.
#include "tests/fakes/fake_control.h"
#include "tests/target/target_test_support.h"

#include <algorithm>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace {

// The 25 first-set names in the binder's order. Index 20 is scan_only, the name that some codes
// leave out and that code 0x50's set stops before.
const std::vector<std::string> kFirstSetWithScanOnly = {"reset_tap",
                                                        "state_move",
                                                        "state_jump",
                                                        "scan_out",
                                                        "scan_in",
                                                        "scan_io",
                                                        "bdm_shift",
                                                        "init_jtag_controller",
                                                        "release_to_os",
                                                        "os_delay",
                                                        "write_outputs",
                                                        "write_pin",
                                                        "jtag_speed",
                                                        "read_inputs",
                                                        "jtag_discrete_io",
                                                        "jtag_trst",
                                                        "jtag_divisor",
                                                        "jtag_set_base_address",
                                                        "jtag_get_base_address",
                                                        "scan_chain_position",
                                                        "scan_only",
                                                        "jtag_logging_on",
                                                        "jtag_logging_off",
                                                        "jtag_driver_configuration",
                                                        "scan_in_partial"};

// The 21 second-set names in order. The set has none of reset_tap, the logging pair, the divisor,
// the base-address entries, scan_chain_position or scan_only.
const std::vector<std::string> kSecondSet = {"Jtag_GetVersion",
                                             "Jtag_StateMove",
                                             "Jtag_StateJump",
                                             "Jtag_ScanOut",
                                             "Jtag_ScanIn",
                                             "Jtag_ScanIO",
                                             "Jtag_BdmShift",
                                             "Jtag_InitializeController",
                                             "Jtag_ReleaseToOS",
                                             "Jtag_OSDelay",
                                             "Jtag_WriteOutputs",
                                             "Jtag_WritePin",
                                             "Jtag_SetSpeed",
                                             "Jtag_ReadInputs",
                                             "Jtag_DiscreteIO",
                                             "Jtag_SetTRST",
                                             "Jtag_ScanInPartial",
                                             "Jtag_ConfigDriver",
                                             "Jtag_EnterLoopBackMode",
                                             "Jtag_ExitLoopBackMode",
                                             "Jtag_InError"};

// Copies the entry names out so that a whole set compares with EXPECT_EQ against the lists above.
std::vector<std::string> Names(std::span<const JtagEntryPoint> entries) {
    std::vector<std::string> names;
    for (const JtagEntryPoint& entry : entries)
        names.push_back(entry.name);
    return names;
}

// Every pointer of the module is either the export of the set in use or null.
void ExpectBoundExactly(std::uint16_t code, void* library) {
    // Each entry of the set must be bound, and bound to the very address dlsym gives for its name
    // in the loaded library.
    for (const JtagEntryPoint& entry : JtagEntryPoints(code)) {
        SCOPED_TRACE(entry.name);
        EXPECT_NE(entry.bound(), nullptr);
        EXPECT_EQ(entry.bound(), dlsym(library, entry.name));
    }
    // Counting the non-null pointers over the whole module catches one left set outside the set in
    // use, such as a first-set pointer after a second-set open.
    int set = 0;
    for (const JtagEntryPoint& entry : JtagAllPointers())
        set += entry.bound() != nullptr;
    EXPECT_EQ(set, static_cast<int>(JtagEntryPoints(code).size()));
}

class Jtagio : public ::testing::Test {
protected:
    // Resets the binder before and after each test, so no library or pointer carries over between
    // tests.
    void SetUp() override { target_test::ResetJtagio(); }
    void TearDown() override { target_test::ResetJtagio(); }

    // These members record the message boxes and unset both Macraigor variables for the length of
    // each test, so the host environment cannot choose the library.
    testsupport::ActiveWindowScope active{target_test::kActiveWindow};
    testsupport::BoxRecorder boxes;
    target_test::EnvOverride folder{"MACRAIGOR_PATH", std::nullopt};
    target_test::EnvOverride dll{"MACRAIGOR_DLL", std::nullopt};
};

// Codes 0x01 and 0x61 get the whole first set. Codes 0x71, 0x81, 0x51 and 0xA1 lose scan_only.
// Code 0x50 stops after scan_chain_position. Codes 0x35, 0x90 and 0xA0 get the second set.
TEST_F(Jtagio, NameSetsAndTheirOrder) {
    EXPECT_EQ(Names(JtagEntryPoints(0x01)), kFirstSetWithScanOnly);
    EXPECT_EQ(Names(JtagEntryPoints(0x61)), kFirstSetWithScanOnly);
    std::vector<std::string> withoutScanOnly = kFirstSetWithScanOnly;
    withoutScanOnly.erase(withoutScanOnly.begin() + 20);
    EXPECT_EQ(Names(JtagEntryPoints(0x71)), withoutScanOnly);
    EXPECT_EQ(Names(JtagEntryPoints(0x81)), withoutScanOnly);
    EXPECT_EQ(Names(JtagEntryPoints(0x51)), withoutScanOnly);
    EXPECT_EQ(Names(JtagEntryPoints(0x50)),
              std::vector<std::string>(kFirstSetWithScanOnly.begin(),
                                       kFirstSetWithScanOnly.begin() + 20));
    EXPECT_EQ(Names(JtagEntryPoints(0x35)), kSecondSet);
    EXPECT_EQ(Names(JtagEntryPoints(0x90)), kSecondSet);
    EXPECT_EQ(Names(JtagEntryPoints(0xA0)), kSecondSet);
    EXPECT_EQ(Names(JtagEntryPoints(0xA1)), withoutScanOnly);
    // 39 pointers in all, against the 46 names of the two lists.
    EXPECT_EQ(JtagAllPointers().size(), 25u + 14u);
}

TEST_F(Jtagio, DefaultLibraries) {
    // Codes with no library of their own, such as 0x20, 0xF3, 0xA1 and 0xAF, fall back to the
    // Wiggler library; 0xA0 shares the library of 0x90.
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0x01, "jtag_wig.dll"}, {0x35, "jtag_usb.dll"}, {0x50, "lisa.dll"},
        {0x61, "jtag_bb.dll"},  {0x70, "jtag_fal.dll"}, {0x80, "jtag_ktl.dll"},
        {0x90, "jtag_pci.dll"}, {0xA0, "jtag_pci.dll"}, {0x20, "jtag_wig.dll"},
        {0xF3, "jtag_wig.dll"}, {0xA1, "jtag_wig.dll"}, {0xAF, "jtag_wig.dll"}};
    for (const auto& [code, library] : cases)
        EXPECT_STREQ(jtagio_default_library(code), library) << code;
}

struct FirstSetCase {
    const char* name;
    std::uint16_t code;
    std::int32_t speed;
};
void PrintTo(const FirstSetCase& c, std::ostream* os) {
    *os << c.name;
}

class JtagioFirstSet : public Jtagio, public ::testing::WithParamInterface<FirstSetCase> {};

// Code 1 is the system's own; only the code 0xA0 itself is taken as 0x90, so another code of
// kind 0xA0 is an unknown kind: the Wiggler library with the first set, without scan_only.
TEST_P(JtagioFirstSet, LoadsTheWigglerAndInitialisesPort1) {
    // Opening must load and bind without a box, keep the code and the speed, leave the error flag
    // clear and make exactly one call: init_jtag_controller on port 1 at the given speed.
    const FirstSetCase& c = GetParam();
    jtagio_open(c.code, c.speed);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_STREQ(szJtagDllPath, "jtag_wig.dll");
    ASSERT_EQ(hJtagDLL, target_test::LoadedHandle(fakes::kWigglerLibrary));
    ExpectBoundExactly(c.code, hJtagDLL);
    // Jtag_InError belongs only to the second set, so its pointer stays null.
    EXPECT_EQ(ptJtag_InError, nullptr);
    EXPECT_EQ(nJtagInterface, c.code);
    EXPECT_EQ(nJtagSpeed, c.speed);
    EXPECT_EQ(bJtagError, 0);
    EXPECT_FALSE(jtagio_uses_second_set());
    // Reads the calls that the Wiggler fake recorded.
    fakes::FakeLibrary wig(fakes::kWigglerLibrary);
    EXPECT_EQ(wig.Calls(),
              (std::vector<fakes::Call>{
                  {"init_jtag_controller", {1, static_cast<std::uint64_t>(c.speed)}, {}}}));
}

INSTANTIATE_TEST_SUITE_P(Codes, JtagioFirstSet,
                         ::testing::Values(FirstSetCase{"Code1", 1, 1},
                                           FirstSetCase{"Code0xA1", 0xA1, 2}),
                         [](const auto& p) { return p.param.name; });

struct SecondSetCase {
    std::uint16_t code;
    const char* library;
    const char* path;
    // The first argument expected in Jtag_InitializeController; in each case it is the low four
    // bits of the code.
    std::uint16_t port;
    // What nJtagInterface must hold after the open; code 0xA0 is stored as 0x90.
    std::uint16_t interface;
};
void PrintTo(const SecondSetCase& c, std::ostream* os) {
    *os << "code " << std::hex << c.code << std::dec << ' ' << c.path;
}

class JtagioSecondSet : public Jtagio, public ::testing::WithParamInterface<SecondSetCase> {};

TEST_P(JtagioSecondSet, LoadsBindsAndInitialisesWithTheSecondSet) {
    const SecondSetCase& c = GetParam();
    // Speed 3 goes through unchanged, both to the controller call and to nJtagSpeed.
    jtagio_open(c.code, 3);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_STREQ(szJtagDllPath, c.path);
    ASSERT_EQ(hJtagDLL, target_test::LoadedHandle(c.library));
    ExpectBoundExactly(c.code, hJtagDLL);
    // The first-set-only pointers stay null under the second set.
    EXPECT_EQ(ptJtagLoggingOn, nullptr);
    EXPECT_EQ(ptResetTap, nullptr);
    EXPECT_EQ(ptScanIo, nullptr);
    EXPECT_EQ(nJtagInterface, c.interface);
    EXPECT_EQ(nJtagSpeed, 3);
    EXPECT_EQ(bJtagError, 0);
    EXPECT_TRUE(jtagio_uses_second_set());
    fakes::FakeLibrary fake(c.library);
    EXPECT_EQ(fake.Calls(),
              (std::vector<fakes::Call>{{"Jtag_InitializeController", {c.port, 3}, {}}}));
    fake.Reset();
}

INSTANTIATE_TEST_SUITE_P(
    Codes, JtagioSecondSet,
    ::testing::Values(SecondSetCase{0x35, fakes::kUsbLibrary, "jtag_usb.dll", 5, 0x35},
                      SecondSetCase{0xA0, fakes::kPciLibrary, "jtag_pci.dll", 0, 0x90},
                      SecondSetCase{0x92, fakes::kPciLibrary, "jtag_pci.dll", 2, 0x92}));

TEST_F(Jtagio, Code0x50AlwaysFailsWithoutMessage) {
    // Code 0x50 loads and binds its 20 names, yet it ends with the error flag set, the interface
    // at 0, no box and no call into the library.
    jtagio_open(0x50, 1);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(bJtagError, 1);
    EXPECT_EQ(nJtagInterface, 0);
    ASSERT_EQ(hJtagDLL, target_test::LoadedHandle("liblisa.so"));
    ExpectBoundExactly(0x50, hJtagDLL);
    fakes::FakeLibrary lisa("liblisa.so");
    EXPECT_TRUE(lisa.Calls().empty());
}

struct EnvCase {
    const char* name;
    bool folderSet;
    const char* dll; // null: unset
    // The name expected after the folder: the MACRAIGOR_DLL value if it is given, otherwise the
    // default.
    const char* file;
};
void PrintTo(const EnvCase& c, std::ostream* os) {
    *os << c.name;
}

class JtagioEnvironment : public Jtagio, public ::testing::WithParamInterface<EnvCase> {};

TEST_P(JtagioEnvironment, ComposesTheLibraryPath) {
    const EnvCase& c = GetParam();
    const std::string fakesDir = FLASHER_FAKES_DIR;
    target_test::EnvOverride f("MACRAIGOR_PATH",
                               c.folderSet ? std::optional<std::string>(fakesDir) : std::nullopt);
    target_test::EnvOverride d("MACRAIGOR_DLL",
                               c.dll ? std::optional<std::string>(c.dll) : std::nullopt);
    jtagio_open(1, 1);
    // With the folder set, the file is joined to it with '/'; for example, with no MACRAIGOR_DLL
    // the path is fakesDir + "/jtag_wig.dll".
    const std::string expected = c.folderSet ? fakesDir + "/" + c.file : c.file;
    EXPECT_EQ(std::string(szJtagDllPath), expected);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(bJtagError, 0);
    // szJtagDllPath keeps the .dll spelling, so the handle is looked up under the platform's
    // native name for it.
    const std::string native = platform::NativeLibraryName(expected);
    ASSERT_NE(hJtagDLL, nullptr);
    EXPECT_EQ(hJtagDLL, target_test::LoadedHandle(native.c_str()));
}

INSTANTIATE_TEST_SUITE_P(
    Variables, JtagioEnvironment,
    ::testing::Values(EnvCase{"Neither", false, nullptr, "jtag_wig.dll"},
                      EnvCase{"FolderAndDefaultName", true, nullptr, "jtag_wig.dll"},
                      EnvCase{"LibraryAlone", false, "wiggler_alt.dll", "wiggler_alt.dll"},
                      EnvCase{"FolderAndLibrary", true, "wiggler_alt.dll", "wiggler_alt.dll"}),
    [](const auto& p) { return p.param.name; });

TEST_F(Jtagio, FailedLoadShowsTheLoadLibraryBox) {
    // No library answers to this name, so the load fails with the loader's box, the error flag set
    // and every pointer null.
    target_test::EnvOverride d("MACRAIGOR_DLL", "no_cable_here.dll");
    jtagio_open(1, 1);
    EXPECT_TRUE(target_test::IsLoaderErrorBox(boxes.Boxes(), "Unable to load no_cable_here.dll"));
    EXPECT_EQ(bJtagError, 1);
    EXPECT_EQ(hJtagDLL, nullptr);
    EXPECT_FALSE(jtagio_is_loaded());
    for (const JtagEntryPoint& entry : JtagAllPointers())
        EXPECT_EQ(entry.bound(), nullptr) << entry.name;
    // The wrappers then do nothing: in keeps its zeros even with out all ones, and read_inputs
    // returns 0.
    std::uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::uint8_t in[4] = {};
    jtagio_scan_io(0, 32, out, in, 1);
    EXPECT_EQ(in[0], 0);
    EXPECT_EQ(jtagio_read_inputs(), 0);
}

TEST_F(Jtagio, TooLongVariableIsRefusedNotCut) {
    // 300 characters is one over the limit of 299. The open warns and stops, leaving the path
    // empty rather than cut to fit.
    target_test::EnvOverride f("MACRAIGOR_PATH", std::string(300, 'a'));
    jtagio_open(1, 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("MACRAIGOR_PATH is longer than 299 characters"),
              std::string::npos)
        << boxes.Boxes()[0].text;
    EXPECT_EQ(boxes.Boxes()[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_EQ(bJtagError, 1);
    EXPECT_EQ(hJtagDLL, nullptr);
    EXPECT_STREQ(szJtagDllPath, "");
}

TEST_F(Jtagio, TooLongComposedPathIsRefused) {
    // 287 + 1 + 12 = 300 characters: one too many for the buffer.
    target_test::EnvOverride f("MACRAIGOR_PATH", std::string(287, 'b'));
    jtagio_open(1, 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The box must say that the composed path is longer than 299.
    EXPECT_NE(boxes.Boxes()[0].text.find("path"), std::string::npos);
    EXPECT_NE(boxes.Boxes()[0].text.find("longer than 299"), std::string::npos);
    EXPECT_EQ(bJtagError, 1);
    EXPECT_EQ(hJtagDLL, nullptr);
}

TEST_F(Jtagio, LoadFailureMessageLimits) {
    // 91 + 1 + 12 = 104 characters: "Unable to load %s" fits its 120-character buffer.
    {
        // A '/' and 90 characters make the 91 of the comment above.
        const std::string longFolder = "/" + std::string(90, 'c');
        target_test::EnvOverride f("MACRAIGOR_PATH", longFolder);
        jtagio_open(1, 1);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "Unable to load " + longFolder + "/jtag_wig.dll");
    }
    // One more character: refused with a box that says the path was too long.
    boxes.Clear();
    {
        // 92 + 1 + 12 = 105 characters. The message would need 15 + 105 + 1 = 121 bytes, so the
        // box gives the 104 limit instead of the load message.
        target_test::EnvOverride f("MACRAIGOR_PATH", "/" + std::string(91, 'c'));
        jtagio_open(1, 1);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text.find("Unable to load /"), std::string::npos);
        EXPECT_NE(boxes.Boxes()[0].text.find("longer than 104 characters"), std::string::npos);
        EXPECT_EQ(boxes.Boxes()[0].caption, "LoadLibrary ERROR");
        EXPECT_EQ(bJtagError, 1);
    }
}

TEST_F(Jtagio, SecondOpenFreesTheFirstLibrary) {
    // The second open must unload the Wiggler fake and rebind: the first-set ptScanIo goes null
    // and the second-set ptJtag_ScanIO is set.
    jtagio_open(1, 1);
    ASSERT_TRUE(target_test::IsLoaded(fakes::kWigglerLibrary));
    jtagio_open(0x35, 1);
    EXPECT_FALSE(target_test::IsLoaded(fakes::kWigglerLibrary));
    EXPECT_EQ(hJtagDLL, target_test::LoadedHandle(fakes::kUsbLibrary));
    EXPECT_EQ(ptScanIo, nullptr);
    EXPECT_NE(ptJtag_ScanIO, nullptr);
}

// ---- wrappers ----

struct WrapperCase {
    const char* name;
    // Calls one wrapper; it runs after the open, so it works on the set in use.
    std::function<void()> call;
    fakes::Call first;  // expected call with the first set; empty name: none
    fakes::Call second; // the same with the second set
};

std::vector<WrapperCase> WrapperCases() {
    // Static, so the lambdas without captures can reach it and their pointer stays valid after the
    // function returns.
    static std::uint8_t buffer[4] = {0x12, 0x34, 0x56, 0x78};
    // Pointer arguments appear as 0 in the expected arguments, with the bytes sent listed last: 12
    // bits take two bytes and 8 bits take one. write_pin(0, 1) reaches the library as (1, 0).
    // reset_tap and the logging pair have no second-set call, and the loopback pair has no
    // first-set call.
    return {
        {"reset_tap", [] { jtagio_reset_tap(0, 1); }, {"reset_tap", {0, 1}, {}}, {}},
        {"state_move",
         [] { jtagio_state_move(2); },
         {"state_move", {2}, {}},
         {"Jtag_StateMove", {2}, {}}},
        {"state_jump",
         [] { jtagio_state_jump(4); },
         {"state_jump", {4}, {}},
         {"Jtag_StateJump", {4}, {}}},
        {"scan_out",
         [] { jtagio_scan_out(1, 12, buffer, 1); },
         {"scan_out", {1, 12, 0, 1}, {0x12, 0x34}},
         {"Jtag_ScanOut", {1, 12, 0, 1}, {0x12, 0x34}}},
        {"scan_io",
         [] { jtagio_scan_io(0, 8, buffer, nullptr, 1); },
         {"scan_io", {0, 8, 0, 0, 1}, {0x12}},
         {"Jtag_ScanIO", {0, 8, 0, 0, 1}, {0x12}}},
        {"scan_in_partial",
         [] { jtagio_scan_in_partial(1, 2, 3, 4, nullptr, nullptr, 5, 6); },
         {"scan_in_partial", {1, 2, 3, 4, 0, 0, 5, 6}, {}},
         {"Jtag_ScanInPartial", {1, 2, 3, 4, 0, 0, 5, 6}, {}}},
        {"release_to_os",
         [] { jtagio_release_to_os(); },
         {"release_to_os", {}, {}},
         {"Jtag_ReleaseToOS", {}, {}}},
        {"os_delay",
         [] { jtagio_os_delay(700); },
         {"os_delay", {700}, {}},
         {"Jtag_OSDelay", {700}, {}}},
        {"write_outputs",
         [] { jtagio_write_outputs(0x81); },
         {"write_outputs", {0x81}, {}},
         {"Jtag_WriteOutputs", {0x81}, {}}},
        {"write_pin",
         [] { jtagio_write_pin(0, 1); },
         {"write_pin", {1, 0}, {}},
         {"Jtag_WritePin", {1, 0}, {}}},
        {"discrete_io",
         [] { jtagio_discrete_io(9); },
         {"jtag_discrete_io", {9}, {}},
         {"Jtag_DiscreteIO", {9}, {}}},
        {"bdm_shift",
         [] { jtagio_bdm_shift(1, 2, 3, 4); },
         {"bdm_shift", {1, 2, 3, 4}, {}},
         {"Jtag_BdmShift", {1, 2, 3, 4}, {}}},
        {"set_trst", [] { jtagio_set_trst(1); }, {"jtag_trst", {1}, {}}, {"Jtag_SetTRST", {1}, {}}},
        {"enter_loopback", [] { jtagio_enter_loopback(); }, {}, {"Jtag_EnterLoopBackMode", {}, {}}},
        {"exit_loopback", [] { jtagio_exit_loopback(); }, {}, {"Jtag_ExitLoopBackMode", {}, {}}},
        {"logging_on", [] { jtagio_logging_on(); }, {"jtag_logging_on", {}, {}}, {}},
        {"logging_off", [] { jtagio_logging_off(); }, {"jtag_logging_off", {}, {}}, {}},
        {"config_driver",
         [] { jtagio_config_driver(77); },
         {"jtag_driver_configuration", {77}, {}},
         {"Jtag_ConfigDriver", {77}, {}}},
    };
}

// The parameter is the interface code: 0x01 opens the Wiggler fake with the first set, and 0x35
// opens the USB fake with the second.
class JtagioWrappers : public Jtagio, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(JtagioWrappers, EachWrapperCallsTheEntryOfTheSetInUse) {
    const std::uint16_t code = GetParam();
    jtagio_open(code, 1);
    ASSERT_EQ(bJtagError, 0);
    // The only codes here are 1 and 0x35, so any code other than 1 means the second set.
    const bool second = code != 1;
    fakes::FakeLibrary fake(second ? fakes::kUsbLibrary : fakes::kWigglerLibrary);
    for (const WrapperCase& c : WrapperCases()) {
        SCOPED_TRACE(c.name);
        // The record is cleared before each call, so only that wrapper's calls are compared.
        fake.Reset();
        c.call();
        const fakes::Call& expected = second ? c.second : c.first;
        if (expected.name.empty())
            EXPECT_TRUE(fake.Calls().empty());
        else
            EXPECT_EQ(fake.Calls(), std::vector<fakes::Call>{expected});
    }
}

TEST_P(JtagioWrappers, ResultsAndSpeed) {
    const std::uint16_t code = GetParam();
    jtagio_open(code, 1);
    const bool second = code != 1;
    fakes::FakeLibrary fake(second ? fakes::kUsbLibrary : fakes::kWigglerLibrary);
    fake.Reset();
    // Returns are set under both sets' names. Jtag_GetVersion and Jtag_InError exist only in the
    // second set, so under the first set those wrappers give 0.
    fake.SetReturn(second ? "Jtag_ReadInputs" : "read_inputs", 0x5A);
    fake.SetReturn(second ? "Jtag_DiscreteIO" : "jtag_discrete_io", 0x3C);
    fake.SetReturn("Jtag_GetVersion", 0x0203);
    fake.SetReturn("Jtag_InError", 1);
    EXPECT_EQ(jtagio_read_inputs(), 0x5A);
    EXPECT_EQ(jtagio_discrete_io(1), 0x3C);
    EXPECT_EQ(jtagio_get_version(), second ? 0x0203u : 0u);
    EXPECT_EQ(jtagio_in_error(), second ? 1 : 0);
    // jtagio_in_error also stores its result in bJtagError.
    EXPECT_EQ(bJtagError, second ? 1 : 0);
    // set_speed both keeps the speed for get_speed and makes one call to the speed entry of the
    // set in use.
    jtagio_set_speed(4);
    EXPECT_EQ(jtagio_get_speed(), 4);
    EXPECT_EQ(fake.Calls(second ? "Jtag_SetSpeed" : "jtag_speed").size(), 1u);
}

// Names the two cases by their set.
INSTANTIATE_TEST_SUITE_P(Sets, JtagioWrappers, ::testing::Values(0x01, 0x35),
                         [](const auto& p) { return p.param == 1 ? "First" : "Second"; });

TEST_F(Jtagio, WrappersDoNothingWhenNothingIsLoaded) {
    // With nothing loaded, set_speed keeps nothing, so get_speed stays 0, and the version and
    // discrete_io wrappers give 0.
    jtagio_set_speed(9);
    EXPECT_EQ(jtagio_get_speed(), 0);
    EXPECT_EQ(jtagio_get_version(), 0u);
    EXPECT_EQ(jtagio_discrete_io(3), 0);
    EXPECT_FALSE(jtagio_is_loaded());
}

} // namespace

// Library names, loading by name and path, and environment reads of the platform layer.
#include "platform/dynlib.h"
#include "platform/env.h"
#include "tests/target/target_test_support.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// One mapping case: a Windows-style library name, the native name it must become, and a label that
// names the test instance.
struct NameCase {
    const char* label;
    const char* windows;
    const char* native;
};
// gtest prints a parameter with this overload, so a failure names the case by its label instead of
// dumping the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

class NativeName : public ::testing::TestWithParam<NameCase> {};

// The cases show the whole mapping. The file part is lowercased, a ".dll" ending in any case is
// dropped, and "lib" and ".so" are added. A folder keeps its own case, with backslashes turned
// into slashes. A name already in native form is left as it is. For example, "Jtag_Pci.Dll"
// becomes "libjtag_pci.so".
TEST_P(NativeName, MapsWindowsFileNames) {
    EXPECT_EQ(platform::NativeLibraryName(GetParam().windows), GetParam().native);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NativeName,
    ::testing::Values(
        NameCase{"UpperCase", "UNITPPCNEXUS.DLL", "libunitppcnexus.so"},
        NameCase{"LowerCase", "jtag_wig.dll", "libjtag_wig.so"},
        NameCase{"MixedCase", "Jtag_Pci.Dll", "libjtag_pci.so"},
        NameCase{"NoExtension", "jtag_usb", "libjtag_usb.so"},
        NameCase{"AlreadyNative", "libready.so", "libready.so"},
        NameCase{"FolderKept", "/opt/Cables/JTAG_WIG.DLL", "/opt/Cables/libjtag_wig.so"},
        NameCase{"Backslashes", "C:\\Macraigor\\jtag_wig.dll", "C:/Macraigor/libjtag_wig.so"},
        NameCase{"RelativeFolder", "rel\\dir\\LISA.DLL", "rel/dir/liblisa.so"}),
    [](const auto& p) { return std::string(p.param.label); });

// A bare Windows name is mapped and then found through the loader's search path. GetProcAddress
// gives null for a symbol the library does not export, and FreeLibrary reports success with true.
TEST(DynamicLibrary, LoadsByNameThroughTheLibraryPath) {
    platform::HMODULE module = platform::LoadLibrary("UNITPPCNEXUS.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(platform::GetProcAddress(module, "open_port"), nullptr);
    EXPECT_EQ(platform::GetProcAddress(module, "no_such_entry"), nullptr);
    EXPECT_TRUE(platform::FreeLibrary(module));
}

TEST(DynamicLibrary, NameWithFolderKeepsItsFolder) {
    // FLASHER_FAKES_DIR comes from the build and holds the folder of the fake libraries.
    const std::string folder = FLASHER_FAKES_DIR;
    platform::HMODULE module = platform::LoadLibrary(folder + "/JTAG_WIG.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(platform::GetProcAddress(module, "scan_io"), nullptr);
    EXPECT_TRUE(platform::FreeLibrary(module));
    // When the name carries a folder, that folder is used as given, so a folder that does not
    // exist makes the load fail with null.
    EXPECT_EQ(platform::LoadLibrary("/no/such/folder/jtag_wig.dll"), nullptr);
}

// Failing inputs give null or false rather than crashing: a library that cannot be found, and a
// null module handle passed to lookup or free.
TEST(DynamicLibrary, MissingLibraryAndNullHandles) {
    EXPECT_EQ(platform::LoadLibrary("NO_SUCH_LIBRARY.DLL"), nullptr);
    EXPECT_EQ(platform::GetProcAddress(nullptr, "open_port"), nullptr);
    EXPECT_FALSE(platform::FreeLibrary(nullptr));
}

// ReadEnvironmentVariable(name, limit) returns a state plus a value. Both an unset variable and an
// empty one read as Unset. A value fits only when its length is below the limit: nine characters
// fit a limit of 10 but not a limit of 9. A value that is too long comes back as TooLong with an
// empty value.
TEST(Environment, ReadsWithABufferLimit) {
    using State = platform::EnvironmentValue::State;
    // The variable is unset first so the result does not depend on the caller's environment.
    // EnvOverride puts back the earlier state when it goes out of scope.
    target_test::EnvOverride unset("FLASHER_TEST_VAR", std::nullopt);
    EXPECT_EQ(platform::ReadEnvironmentVariable("FLASHER_TEST_VAR", 10).state, State::Unset);
    {
        // The inner scope undoes the empty value before `nine` is created, so `nine` starts from
        // the unset state.
        target_test::EnvOverride empty("FLASHER_TEST_VAR", "");
        EXPECT_EQ(platform::ReadEnvironmentVariable("FLASHER_TEST_VAR", 10).state, State::Unset);
    }
    target_test::EnvOverride nine("FLASHER_TEST_VAR", "123456789");
    const auto fits = platform::ReadEnvironmentVariable("FLASHER_TEST_VAR", 10);
    EXPECT_TRUE(fits.IsSet());
    EXPECT_EQ(fits.value, "123456789");
    const auto tooLong = platform::ReadEnvironmentVariable("FLASHER_TEST_VAR", 9);
    EXPECT_TRUE(tooLong.IsTooLong());
    EXPECT_EQ(tooLong.value, "");
}

} // namespace

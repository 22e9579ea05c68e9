// Helpers for the target-access tests: the loader's box, environment overrides and a clean
// state of the cable flags and both binders. (Boxes: tests/support/box_recorder.h.)
#pragma once

#include "platform/dynlib.h"
#include "platform/msgbox.h"
#include "target/cable.h"
#include "target/jtagio.h"
#include "target/unitppcnexus.h"
#include "tests/support/box_recorder.h"
#include "tests/support/cable_choice_guard.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace target_test {

// The window the tests make active (testsupport::ActiveWindowScope), so that the loader's
// boxes show it as their owner.
inline constexpr platform::HWND kActiveWindow = 42;

// The one box of the Macraigor loader: error icon, caption "LoadLibrary ERROR", owned by the
// active window.
inline ::testing::AssertionResult
IsLoaderErrorBox(const std::vector<platform::MessageBoxRequest>& boxes, const std::string& text) {
    // Exactly one box must be recorded, and the count is reported otherwise.
    if (boxes.size() != 1)
        return ::testing::AssertionFailure() << boxes.size() << " boxes";
    const platform::MessageBoxRequest& box = boxes[0];
    // Every field is checked, and every field is printed on failure, so a mismatch shows the whole
    // box.
    if (box.text != text || box.caption != "LoadLibrary ERROR" ||
        box.type != (platform::MB_OK | platform::MB_ICONERROR) || box.owner != kActiveWindow)
        return ::testing::AssertionFailure()
               << "box \"" << box.text << "\" caption \"" << box.caption << "\" type " << box.type
               << " owner " << box.owner;
    return ::testing::AssertionSuccess();
}

// Sets or unsets one environment variable while alive.
class EnvOverride {
public:
    // The old value is copied into a std::string at once, because setenv may overwrite the storage
    // getenv returned. A variable that was not set leaves m_old empty.
    EnvOverride(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        Apply(value);
    }
    // Puts back the saved state: the old value, or unset if there was none. Overrides of the same
    // name must end in reverse order, which locals in one scope do.
    ~EnvOverride() { Apply(m_old); }

private:
    // setenv is called with overwrite 1. An empty string sets an empty variable; only nullopt
    // unsets it.
    void Apply(const std::optional<std::string>& value) {
        if (value)
            setenv(m_name.c_str(), value->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    std::string m_name;
    // Empty when the variable was unset at construction.
    std::optional<std::string> m_old;
};

// Selecting Cable::None is the cleared state the fixtures start from.
inline void ClearCableFlags() {
    SelectCable(Cable::None);
}

// Frees whatever the Macraigor binder holds (by opening a library that does not exist) and
// clears its state.
inline void ResetJtagio() {
    {
        // Takes the error box the failing load below raises, and is dropped unread at the end of
        // the scope.
        testsupport::BoxRecorder unseen;
        EnvOverride folder("MACRAIGOR_PATH", std::nullopt);
        // MACRAIGOR_PATH is unset and MACRAIGOR_DLL names a library that cannot be found, so the
        // open must fail.
        EnvOverride dll("MACRAIGOR_DLL", "no_such_cable_library.dll");
        jtagio_open(1, 1);
    }
    // These globals are reset after the block, once the environment overrides have restored the
    // variables.
    nJtagSpeed = 0;
    bJtagError = 0;
    szJtagDllPath[0] = '\0';
}

inline bool IsLoaded(const char* fileName) {
    // With RTLD_NOLOAD, dlopen never loads anything; it returns a handle only when the library is
    // already in the process. The dlclose drops the reference this call added, so checking does
    // not change the reference count.
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// The handle of an already loaded library (without keeping a reference).
inline void* LoadedHandle(const char* fileName) {
    // The handle is returned after dlclose, so it stays valid only while something else keeps the
    // library loaded. It is useful for comparing handles.
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle;
}

inline const std::vector<std::string>& PeNames() {
    // A function-local static, built once on the first call; the returned reference is valid for
    // the life of the program.
    static const std::vector<std::string> names = {"reenumerate_all_port_types",
                                                   "get_enumerated_number_of_ports",
                                                   "get_port_descriptor",
                                                   "get_port_descriptor_short",
                                                   "open_port",
                                                   "close_port",
                                                   "version",
                                                   "force_background_mode",
                                                   "test_for_freeze",
                                                   "go_to_background",
                                                   "resume",
                                                   "single_step",
                                                   "read_data_long",
                                                   "read_data_word",
                                                   "read_data_byte",
                                                   "write_data_long",
                                                   "write_data_word",
                                                   "write_data_byte",
                                                   "put_pc_value",
                                                   "get_pc_value",
                                                   "put_ccr_value",
                                                   "get_ccr_value",
                                                   "data_from_cpu_value",
                                                   "load_bin_file",
                                                   "load_srec_file",
                                                   "buss_error_value",
                                                   "set_io_delay_cnt_value",
                                                   "check_io_delay_cnt_value",
                                                   "check_critical_error",
                                                   "put_gpr_reg",
                                                   "get_gpr_reg",
                                                   "put_spr_reg",
                                                   "get_spr_reg",
                                                   "put_msr",
                                                   "get_msr",
                                                   "put_data_byte_block",
                                                   "set_inst_brkpt",
                                                   "clr_brkpt",
                                                   "put_gpr64_reg",
                                                   "get_gpr64_reg",
                                                   "once_execute_instruction",
                                                   "write_once_reg",
                                                   "read_once_reg",
                                                   "data_exchange16",
                                                   "read_ready_pin",
                                                   "set_pin_values",
                                                   "get_dll_version",
                                                   "set_bdm_shift_speed",
                                                   "reset_hardware_interface",
                                                   "write_data_doublelong",
                                                   "queue_data_exchange16",
                                                   "queue_once_instruction",
                                                   "process_all_queued_exchanges",
                                                   "get_exchange16_result",
                                                   "get_once_instruction_result",
                                                   "check_number_of_queued_exchanges",
                                                   "init_port",
                                                   "init_lightning_port",
                                                   "query_number_of_parallel_ports",
                                                   "query_number_of_lightning_ports",
                                                   "set_bdm_lightning_speed"};
    return names;
}

// Resolved pointers in resolution order, null when unbound.
inline std::vector<void*> PePointers() {
    // A snapshot taken at the time of the call, one entry per PeEntryPoints() element in its
    // order. Later binding or unbinding does not change it.
    std::vector<void*> pointers;
    for (const PeEntryPoint& entry : PeEntryPoints())
        pointers.push_back(entry.bound());
    return pointers;
}

} // namespace target_test

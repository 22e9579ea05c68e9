/*
 * Loads one cable library per interface code, binds its export names into the module's function
 * pointers, and forwards each jtagio_ wrapper to the pointer of the name set in use. jtagio_open
 * is the only place that loads, frees or binds. It clears every pointer, resolves the set that
 * NameSet picks for the effective code, initialises the controller, and only then records the code
 * in nJtagInterface. Each call of a wrapper reads nJtagInterface through jtagio_uses_second_set to
 * choose between first-set and second-set pointers; a null pointer makes the wrapper do nothing.
 * Errors are shown in message boxes and kept in bJtagError.
 */
#include "target/jtagio.h"

#include "platform/env.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "target/entry_slot.h"

#include <cstring>
#include <string>

// Loaded library handle. It is null before the first load, and it is null again after a reopen
// that fails before LoadLibrary, because the earlier library has already been freed.
platform::HMODULE hJtagDLL = nullptr;
// Effective interface code. It is written only as the last step of a successful jtagio_open, and
// is 0 while opening or after a failure, so the wrappers then pick first-set pointers.
std::uint16_t nJtagInterface = 0;
std::int32_t nJtagSpeed = 0;
// Set to 1 by a failed open and to 0 by a successful one. For the second set, jtagio_in_error
// overwrites it with the library's answer.
std::int32_t bJtagError = 0;
// Zero-terminated library path. ComposeLibraryPath keeps it below 300 bytes, and jtagio_open
// empties it when the path cannot be composed.
char szJtagDllPath[kJtagDllPathSize] = {};

// Defines one null pointer per entry. Shared second-set names are ignored here, so each pointer is
// defined once and keeps the first set's type.
#define JTAGIO_DEFINE(name, Ptr, TYPE, R, params, args) TYPE pt##Ptr = nullptr;
#define JTAGIO_IGNORE(name, Ptr, TYPE, R, params, args)
JTAGIO_FIRST_SET(JTAGIO_DEFINE)
JTAGIO_FIRST_SET_SCAN_ONLY(JTAGIO_DEFINE)
JTAGIO_FIRST_SET_TAIL(JTAGIO_DEFINE)
JTAGIO_SECOND_SET(JTAGIO_DEFINE, JTAGIO_IGNORE)
#undef JTAGIO_DEFINE

namespace {

using target_detail::EntrySlot;
using target_detail::EntryView;

constexpr const char* kLoadErrorCaption = "LoadLibrary ERROR";

// Each slot stringizes the export name and ties its accessors to the pointer pt<Ptr>.
#define JTAGIO_SLOT(name, Ptr, TYPE, R, params, args) TARGET_ENTRY_SLOT(#name, pt##Ptr),

// The name sets in resolution order.
constexpr EntrySlot kFirstSetWithScanOnly[] = {JTAGIO_FIRST_SET(
    JTAGIO_SLOT) JTAGIO_FIRST_SET_SCAN_ONLY(JTAGIO_SLOT) JTAGIO_FIRST_SET_TAIL(JTAGIO_SLOT)};
// The twenty base names plus the four-name tail, without scan_only: 24 entries.
constexpr EntrySlot kFirstSet[] = {JTAGIO_FIRST_SET(JTAGIO_SLOT)
                                       JTAGIO_FIRST_SET_TAIL(JTAGIO_SLOT)};
// Only the twenty base names, with no tail.
constexpr EntrySlot kFirstSetLisa[] = {JTAGIO_FIRST_SET(JTAGIO_SLOT)};
// All 21 names. Because SHARED also uses the slot macro, the shared names fill first-set pointers
// such as ptSetSpeed, so both sets reach them through the same wrapper.
constexpr EntrySlot kSecondSet[] = {JTAGIO_SECOND_SET(JTAGIO_SLOT, JTAGIO_SLOT)};
// Every pointer once.
constexpr EntrySlot kAllPointers[] = {JTAGIO_FIRST_SET(JTAGIO_SLOT) JTAGIO_FIRST_SET_SCAN_ONLY(
    JTAGIO_SLOT) JTAGIO_FIRST_SET_TAIL(JTAGIO_SLOT) JTAGIO_SECOND_SET(JTAGIO_SLOT, JTAGIO_IGNORE)};

#undef JTAGIO_SLOT
#undef JTAGIO_IGNORE

// Public views built at compile time, parallel to the slot tables, for JtagEntryPoints and
// JtagAllPointers.
constexpr auto kPublicFirstSetWithScanOnly = EntryView<JtagEntryPoint>(kFirstSetWithScanOnly);
constexpr auto kPublicFirstSet = EntryView<JtagEntryPoint>(kFirstSet);
constexpr auto kPublicFirstSetLisa = EntryView<JtagEntryPoint>(kFirstSetLisa);
constexpr auto kPublicSecondSet = EntryView<JtagEntryPoint>(kSecondSet);
constexpr auto kPublicAllPointers = EntryView<JtagEntryPoint>(kAllPointers);

// The kind is the high nibble of the low byte, and the low nibble is the port: for 0x62 the kind
// is 0x60 and the port is 2.
constexpr std::uint16_t Kind(std::uint16_t code) {
    return static_cast<std::uint16_t>(code & 0xF0);
}
// NameSet compares this with the whole code, but jtagio_open compares it with the kind. So 0x51
// gets the 24-name first set and still goes through the LISA port finder.
constexpr std::uint16_t kCodeLisa = 0x50;

// The code 0xA0 (and only that code) is taken as 0x90 before anything else.
constexpr std::uint16_t EffectiveCode(std::uint16_t code) {
    return code == 0xA0 ? std::uint16_t{0x90} : code;
}

// Kinds 0x30 and 0x90, and therefore 0xA0 after EffectiveCode, use the second name set.
bool IsSecondSetKind(std::uint16_t code) {
    return Kind(code) == 0x30 || Kind(code) == 0x90;
}

// One name set: the slots the binder fills and their public view.
struct NameSetTables {
    // Slots and entries come from parallel tables, so index i of each names the same pointer.
    std::span<const EntrySlot> slots;
    std::span<const JtagEntryPoint> entries;
};

// The name set of an effective interface code.
NameSetTables NameSet(std::uint16_t code) {
    // Order matters. The second-set test comes first; then kinds 0x00 and 0x60 get scan_only. Only
    // the exact code 0x50 gets the base twenty, and every other code, 0x51 included, gets the
    // 24-name first set.
    if (IsSecondSetKind(code))
        return {kSecondSet, kPublicSecondSet};
    if (Kind(code) == 0x00 || Kind(code) == 0x60)
        return {kFirstSetWithScanOnly, kPublicFirstSetWithScanOnly};
    if (code == kCodeLisa)
        return {kFirstSetLisa, kPublicFirstSetLisa};
    return {kFirstSet, kPublicFirstSet};
}

// Nulls every pointer of both sets, so that names outside the set about to be bound, and pointers
// into a freed library, make the wrappers do nothing.
void ClearAllPointers() {
    for (const EntrySlot& slot : kAllPointers)
        slot.assign(nullptr);
}

void LoaderBox(const std::string& text, unsigned icon) {
    platform::ShowMessageBox(platform::GetActiveWindow(), text, kLoadErrorCaption,
                             platform::MB_OK | icon);
}

// True when the text plus its terminating zero fits the 120-byte message size.
bool FitsMessage(const std::string& text) {
    return text.size() < static_cast<std::size_t>(kJtagMessageSize);
}

// Composes the library path from MACRAIGOR_PATH and MACRAIGOR_DLL. A value or a path that
// does not fit the path buffer is refused with a box that says what was too long.
bool ComposeLibraryPath(std::uint16_t code, std::string* path) {
    // Both variables are read with the path buffer size as the limit, so IsTooLong flags a value
    // that could not fit.
    const auto folder = platform::ReadEnvironmentVariable("MACRAIGOR_PATH", kJtagDllPathSize);
    const auto dll = platform::ReadEnvironmentVariable("MACRAIGOR_DLL", kJtagDllPathSize);
    for (const auto& [name, value] :
         {std::pair{"MACRAIGOR_PATH", &folder}, std::pair{"MACRAIGOR_DLL", &dll}}) {
        if (value->IsTooLong()) {
            LoaderBox(platform::Format("%s is longer than %d characters: cable library not "
                                       "loaded.",
                                       name, kJtagDllPathSize - 1),
                      platform::MB_ICONWARNING);
            return false;
        }
    }
    // MACRAIGOR_DLL overrides the code's default library. MACRAIGOR_PATH, when set, is joined in
    // front with the platform separator, giving for code 0x60 the folder, the separator, then
    // "jtag_bb.dll".
    const std::string file = dll.IsSet() ? dll.value : jtagio_default_library(code);
    *path = folder.IsSet() ? folder.value + platform::kPathSeparator + file : file;
    // Refused at 300 or more characters because jtagio_open copies the path with its terminating
    // zero into the 300-byte szJtagDllPath.
    if (path->size() >= static_cast<std::size_t>(kJtagDllPathSize)) {
        LoaderBox(platform::Format("The cable library path (MACRAIGOR_PATH and library name) is "
                                   "longer than %d characters: not loaded.",
                                   kJtagDllPathSize - 1),
                  platform::MB_ICONWARNING);
        return false;
    }
    return true;
}

void ReportLoadFailure(const std::string& path) {
    // "Unable to load " takes 15 characters, so a path of up to 120 - 1 - 15 = 104 characters
    // fits. A longer path gets a message without it that names that limit.
    const std::string text = platform::Format("Unable to load %s", path.c_str());
    if (FitsMessage(text)) {
        LoaderBox(text, platform::MB_ICONERROR);
        return;
    }
    LoaderBox(platform::Format("Unable to load the cable library: its path is longer than %d "
                               "characters.",
                               kJtagMessageSize - 1 - 15),
              platform::MB_ICONWARNING);
}

void ReportMissingEntry(const char* entry) {
    std::string text =
        platform::Format("Unable to find entry point %s in %s", entry, szJtagDllPath);
    // Falls back to a text without the library path when the full text would not fit the message
    // size.
    if (!FitsMessage(text))
        text = platform::Format("Unable to find entry point %s in the cable library", entry);
    LoaderBox(text, platform::MB_ICONERROR);
}

// Binds every name of the set; a missing one is named in a box and its pointer stays null.
void ResolveNameSet(std::uint16_t code) {
    for (const EntrySlot& slot : NameSet(code).slots) {
        // The symbol is assigned even when it is null, so a missing entry leaves its pointer null
        // rather than stale. Each missing name shows its own box, and binding continues with the
        // next one.
        void* symbol = platform::GetProcAddress(hJtagDLL, slot.name);
        if (symbol == nullptr)
            ReportMissingEntry(slot.name);
        slot.assign(symbol);
    }
}

// The device entries of aJtagChain are not cleared, but with a count of 0 InChain refuses every
// device.
void ClearChainDescription() {
    nJtagChainCount = 0;
    nJtagChainIndex = 0;
    for (int i = 0; i < kJtagMaxDevices; ++i) {
        aJtagPatternA[i] = {};
        aJtagPatternB[i] = {};
    }
}

} // namespace

// Maps by kind after EffectiveCode, for example 0xA3 becomes 0x93, of kind 0x90, giving
// "jtag_pci.dll". Kinds without a case, such as 0x00, 0x10 and 0x40, get "jtag_wig.dll".
const char* jtagio_default_library(std::uint16_t interfaceCode) {
    switch (Kind(EffectiveCode(interfaceCode))) {
    case 0x30:
        return "jtag_usb.dll";
    case 0x50:
        return "lisa.dll";
    case 0x60:
        return "jtag_bb.dll";
    case 0x70:
        return "jtag_fal.dll";
    case 0x80:
        return "jtag_ktl.dll";
    case 0x90:
        return "jtag_pci.dll";
    default:
        return "jtag_wig.dll";
    }
}

std::uint16_t jtagio_find_lisa_port() {
    return 0;
}

void jtagio_open(std::uint16_t interfaceCode, std::int32_t speed) {
    // Everything below uses the effective code: the library choice, the name set, the port and the
    // stored code.
    const std::uint16_t code = EffectiveCode(interfaceCode);
    bJtagError = 0;
    // Clearing the interface first makes every wrapper use first-set pointers until the open
    // completes.
    nJtagInterface = 0;
    // A library from an earlier open is freed and its pointers cleared before anything else, so a
    // failed reopen leaves nothing pointing into the freed library.
    if (hJtagDLL != nullptr) {
        platform::FreeLibrary(hJtagDLL);
        hJtagDLL = nullptr;
        ClearAllPointers();
    }

    std::string path;
    if (!ComposeLibraryPath(code, &path)) {
        // On a refused path, the path buffer is emptied and no library is loaded.
        szJtagDllPath[0] = '\0';
        bJtagError = 1;
        return;
    }
    // Fits because ComposeLibraryPath checked that the size is below 300, so size + 1 bytes,
    // terminator included, stay inside the buffer.
    std::memcpy(szJtagDllPath, path.c_str(), path.size() + 1);

    hJtagDLL = platform::LoadLibrary(szJtagDllPath);
    if (hJtagDLL == nullptr) {
        ReportLoadFailure(path);
        bJtagError = 1;
        return;
    }

    // Cleared again after loading, so only names of the chosen set can be non-null.
    ClearAllPointers();
    ResolveNameSet(code);

    // The port is the low four bits: code 0x93 opens port 3 through a second-set library.
    const auto port = static_cast<std::uint16_t>(code & 0x0F);
    // The LISA kind needs a non-zero port from jtagio_find_lisa_port. A zero ends the open with
    // bJtagError 1, the library still loaded, and nJtagInterface still 0.
    if (Kind(code) == kCodeLisa) {
        if (jtagio_find_lisa_port() == 0) {
            bJtagError = 1;
            return;
        }
    } else if (IsSecondSetKind(code)) {
        // A missing init entry is skipped, and the open still counts as successful.
        if (ptJtag_InitializeController != nullptr)
            ptJtag_InitializeController(port, speed);
    } else if (ptInitJtagController != nullptr) {
        ptInitJtagController(port, speed);
    }

    nJtagSpeed = speed;
    bJtagError = 0;
    ClearChainDescription();
    // Set last, so the wrappers switch sets only once binding and initialisation are done.
    nJtagInterface = code;
}

bool jtagio_uses_second_set() {
    return IsSecondSetKind(nJtagInterface);
}

bool jtagio_is_loaded() {
    return hJtagDLL != nullptr;
}

// Applies EffectiveCode as jtagio_open does, so 0xA0 lists the 21 second-set names.
std::span<const JtagEntryPoint> JtagEntryPoints(std::uint16_t interfaceCode) {
    return NameSet(EffectiveCode(interfaceCode)).entries;
}

std::span<const JtagEntryPoint> JtagAllPointers() {
    return kPublicAllPointers;
}

// ---- wrappers: the entry of the set in use, or nothing when it is not bound ----
namespace {

// Result() is 0 for the integer results and a plain return for void, so an unbound entry yields 0
// or nothing.
template <class Entry, class... Args> auto CallIfBound(Entry entry, Args... args) {
    using Result = decltype(entry(args...));
    if (entry == nullptr)
        return Result();
    return entry(args...);
}

template <class First, class Second, class... Args>
auto CallSet(First first, Second second, Args... args) {
    // The set is chosen on each call from nJtagInterface, so the wrappers follow the last
    // successful open.
    if (jtagio_uses_second_set())
        return CallIfBound(second, args...);
    return CallIfBound(first, args...);
}

} // namespace

void jtagio_reset_tap(std::uint8_t first, std::uint8_t second) {
    // The second set has no reset entry, so this does nothing for kinds 0x30 and 0x90.
    if (!jtagio_uses_second_set())
        CallIfBound(ptResetTap, first, second);
}

void jtagio_state_move(std::uint8_t state) {
    CallSet(ptStateMove, ptJtag_StateMove, state);
}

void jtagio_state_jump(std::uint8_t state) {
    CallSet(ptStateJump, ptJtag_StateJump, state);
}

void jtagio_scan_out(std::uint8_t reg, std::uint16_t bits, std::uint8_t* data,
                     std::uint8_t finalState) {
    CallSet(ptScanOut, ptJtag_ScanOut, reg, bits, data, finalState);
}

void jtagio_scan_in(std::uint8_t reg, std::uint16_t bits, std::uint8_t* data,
                    std::uint8_t finalState) {
    CallSet(ptScanIn, ptJtag_ScanIn, reg, bits, data, finalState);
}

void jtagio_scan_in_partial(std::uint8_t reg, std::uint16_t bits, std::uint16_t first,
                            std::uint16_t count, std::uint8_t* out, std::uint8_t* in,
                            std::uint8_t finalState, std::uint8_t mode) {
    CallSet(ptScanInPartial, ptJtag_ScanInPartial, reg, bits, first, count, out, in, finalState,
            mode);
}

void jtagio_scan_io(std::uint8_t reg, std::uint16_t bits, std::uint8_t* out, std::uint8_t* in,
                    std::uint8_t finalState) {
    CallSet(ptScanIo, ptJtag_ScanIO, reg, bits, out, in, finalState);
}

void jtagio_release_to_os() {
    CallIfBound(ptReleaseToOs);
}

void jtagio_os_delay(std::uint16_t time) {
    CallIfBound(ptOsDelay, time);
}

void jtagio_write_outputs(std::uint8_t value) {
    CallIfBound(ptWriteOutputs, value);
}

std::uint8_t jtagio_read_inputs() {
    return CallIfBound(ptReadInputs);
}

void jtagio_write_pin(std::uint8_t pin, std::uint8_t level) {
    // The entry types take the level before the pin, so the arguments are swapped here.
    CallSet(ptWritePin, ptJtag_WritePin, level, pin);
}

std::uint8_t jtagio_discrete_io(std::uint8_t value) {
    return CallIfBound(ptDiscreteIo, value);
}

void jtagio_bdm_shift(std::uint8_t mode, std::uint16_t bits, std::uint32_t value1,
                      std::uint32_t value2) {
    CallSet(ptBdmShift, ptJtag_BdmShift, mode, bits, value1, value2);
}

void jtagio_set_speed(std::int32_t speed) {
    // ptSetSpeed is shared, bound from jtag_speed or Jtag_SetSpeed. nJtagSpeed changes only when
    // the call is actually made.
    if (!jtagio_is_loaded() || ptSetSpeed == nullptr)
        return;
    ptSetSpeed(speed);
    nJtagSpeed = speed;
}

std::int32_t jtagio_get_speed() {
    return nJtagSpeed;
}

void jtagio_set_trst(std::uint8_t level) {
    CallSet(ptSetTrst, ptJtag_SetTRST, level);
}

std::int32_t jtagio_in_error() {
    // For the second set, the library's answer replaces the stored flag. For the first set, the
    // flag left by jtagio_open is returned.
    if (jtagio_uses_second_set() && ptJtag_InError != nullptr)
        bJtagError = ptJtag_InError();
    return bJtagError;
}

std::uint32_t jtagio_get_version() {
    // Only the second set has a version entry, so the first set gives 0.
    if (!jtagio_uses_second_set())
        return 0;
    return CallIfBound(ptJtag_GetVersion);
}

void jtagio_enter_loopback() {
    // The loopback entries exist only in the second set.
    if (jtagio_uses_second_set())
        CallIfBound(ptJtag_EnterLoopBackMode);
}

void jtagio_exit_loopback() {
    if (jtagio_uses_second_set())
        CallIfBound(ptJtag_ExitLoopBackMode);
}

void jtagio_logging_on() {
    // The logging entries come from the first set's tail, so they are also null for code 0x50.
    if (!jtagio_uses_second_set())
        CallIfBound(ptJtagLoggingOn);
}

void jtagio_logging_off() {
    if (!jtagio_uses_second_set())
        CallIfBound(ptJtagLoggingOff);
}

void jtagio_config_driver(std::uint32_t value) {
    // Shared pointer, bound from jtag_driver_configuration or Jtag_ConfigDriver, so no set test is
    // needed.
    CallIfBound(ptJtagConfigDriver, value);
}

/*
 * Binds the cable library at run time. load_unitppcnexus opens it by name and writes each resolved
 * address into its pt pointer through the slot table, setting bPeDLLLoaded only after all of them
 * succeed. unload_unitppcnexus closes the port, frees the library and nulls the pointers.
 */
#include "target/unitppcnexus.h"

#include "target/entry_slot.h"

#include <iterator>

platform::HMODULE hPeDLL = nullptr;
std::uint8_t bPeDLLLoaded = 0;

#define UNITPPCNEXUS_DEFINE_POINTER(name, Ptr, TYPE, R, params, args) TYPE pt##Ptr = nullptr;
UNITPPCNEXUS_ENTRY_POINTS(UNITPPCNEXUS_DEFINE_POINTER)
#undef UNITPPCNEXUS_DEFINE_POINTER

namespace {

constexpr const char* kPeLibraryName = "UNITPPCNEXUS.DLL";

using target_detail::EntrySlot;

#define UNITPPCNEXUS_SLOT(name, Ptr, TYPE, R, params, args) TARGET_ENTRY_SLOT(#name, pt##Ptr),
constexpr EntrySlot kSlots[] = {UNITPPCNEXUS_ENTRY_POINTS(UNITPPCNEXUS_SLOT)};
#undef UNITPPCNEXUS_SLOT
// Keeps the slot table and the published count in step whenever the list changes.
static_assert(std::size(kSlots) == kUnitppcnexusEntryCount);

constexpr auto kEntryPoints = target_detail::EntryView<PeEntryPoint>(kSlots);

// Resolves the names in order and stops at the first one the library lacks.
bool ResolveAll() {
    for (const EntrySlot& slot : kSlots) {
        void* symbol = platform::GetProcAddress(hPeDLL, slot.name);
        if (symbol == nullptr)
            return false;
        slot.assign(symbol);
    }
    return true;
}

} // namespace

std::span<const PeEntryPoint> PeEntryPoints() {
    return kEntryPoints;
}

bool load_unitppcnexus() {
    // The library is already bound, so a repeated call loads nothing.
    if (hPeDLL != nullptr && bPeDLLLoaded)
        return true;
    hPeDLL = platform::LoadLibrary(kPeLibraryName);
    if (hPeDLL == nullptr)
        return false;
    if (!ResolveAll())
        return false;
    bPeDLLLoaded = 1;
    return true;
}

bool unload_unitppcnexus() {
    if (hPeDLL != nullptr && bPeDLLLoaded) {
        // Called while the pointer is still valid, before FreeLibrary.
        ptClosePort();
        if (!platform::FreeLibrary(hPeDLL))
            return false;
        hPeDLL = nullptr;
        bPeDLLLoaded = 0;
    }
    // Runs even when nothing was bound, so the pointers are null whenever this returns true.
    for (const EntrySlot& slot : kSlots)
        slot.assign(nullptr);
    return true;
}

// Type-erased access to a global function pointer, so that a binder can walk its names in
// order. Function and object pointers convert both ways on every platform that has dlsym.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

namespace target_detail {

template <auto& Pointer> void* Bound() {
    return reinterpret_cast<void*>(Pointer);
}

template <auto& Pointer> void Assign(void* symbol) {
    Pointer = reinterpret_cast<std::remove_reference_t<decltype(Pointer)>>(symbol);
}

// One entry point: its export name, the pointer's current value and how to set it.
struct EntrySlot {
    const char* name;
    void* (*bound)();
    void (*assign)(void*);
};

// The names and current pointer values of a name set, as the binder's public view `Entry`
// ({name, bound}) offers them.
template <class Entry, std::size_t N>
constexpr std::array<Entry, N> EntryView(const EntrySlot (&slots)[N]) {
    std::array<Entry, N> entries{};
    for (std::size_t i = 0; i < N; ++i)
        entries[i] = {slots[i].name, slots[i].bound};
    return entries;
}

} // namespace target_detail

#define TARGET_ENTRY_SLOT(name, Pointer)                                                           \
    target_detail::EntrySlot {                                                                     \
        name, &target_detail::Bound<Pointer>, &target_detail::Assign<Pointer>                      \
    }

/*
 * Models the physical address map that the core and Nexus reach. Reset erases flash and the shadow
 * row to 0xFF and zeroes SRAM. It then copies the image and the two shadow words, and hands the
 * flash controller a wiring record of pointers to this bus's storage, cycle counter, config,
 * faults and counters, so those objects must outlive the controller's use. Read and Write try
 * plain storage first, then the controller's registers and the MCU ID word; flash-array writes
 * always go through the controller. Fetch and the Raw accessors reach only flash, shadow row and
 * SRAM, bypassing the controller entirely.
 */
#include "sim/bus.h"

#include <algorithm>
#include <cstring>

namespace vrksim {
namespace {

// Assembles `size` bytes most significant first: bytes {0x12, 0x34} with size 2 give 0x1234.
std::uint32_t LoadBigEndian(const std::uint8_t* p, unsigned size) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < size; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// Writes the low `size` bytes of value, most significant first; higher bits are dropped, so
// 0x12345678 stored with size 2 leaves {0x56, 0x78}.
void StoreBigEndian(std::uint8_t* p, unsigned size, std::uint32_t value) {
    for (unsigned i = 0; i < size; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
    }
}

// Tests the offset before the remaining length so that address + size is never formed and cannot
// wrap. With base 0x40000000 and length 0x10000, address 0x4000FFFE and size 4 give offset 0xFFFE
// < 0x10000 but only 2 bytes left, so false. An address exactly at base + length is rejected even
// when size is 0.
bool Within(std::uint32_t address, std::uint32_t size, std::uint32_t base, std::uint32_t length) {
    return address >= base && address - base < length && size <= length - (address - base);
}

} // namespace

void Bus::Reset(const BoardConfig& config, const PartInfo& part, std::uint32_t sramSize,
                std::span<const std::uint8_t> image, Counters& counters,
                const std::uint32_t* faults) {
    m_flash.assign(part.flashSize, 0xFF);
    // The shadow row covers everything from the part's shadow base up to the fixed end address.
    m_shadow.assign(kShadowEnd - part.shadowBase, 0xFF);
    m_sram.assign(sramSize, 0);
    m_shadowBase = part.shadowBase;
    // An image larger than flash is cut to flash size; flash beyond a shorter image stays erased
    // at 0xFF.
    std::copy_n(image.begin(), std::min<std::size_t>(image.size(), m_flash.size()),
                m_flash.begin());
    // Keyword and marker are given as absolute addresses and turned into offsets from the shadow
    // base.
    StoreBigEndian(&m_shadow[kKeywordAddress - m_shadowBase], 4, config.shadowKeyword);
    StoreBigEndian(&m_shadow[kMarkerAddress - m_shadowBase], 4, config.markerWord);
    // Part number in the upper half, revision ORed into the low bits.
    m_mcuId = (std::uint32_t{part.number} << 16) | config.revision;
    // Cleared before the controller is reset so its clock starts from zero.
    cycles = 0;
    // The wiring points at the member vectors themselves, not their buffers, so it stays valid
    // across the assign calls of later resets, and ResetPeripherals can reuse it unchanged.
    FlashController::Wiring& wiring = m_wiring;
    wiring.flash = &m_flash;
    wiring.shadow = &m_shadow;
    wiring.shadowBase = m_shadowBase;
    wiring.highBlocks = part.highBlocks;
    wiring.moduleKind = FlashModuleKind(part.number, config.revision);
    wiring.config = &config;
    wiring.cycles = &cycles;
    wiring.faults = faults;
    wiring.counters = &counters;
    m_controller.Reset(wiring);
}

void Bus::ResetPeripherals() {
    m_controller.Reset(m_wiring);
}

// Regions are tried in order SRAM, flash at address 0, then shadow row. An access that straddles
// two regions fits none of them and yields nullptr.
const std::uint8_t* Bus::Storage(std::uint32_t address, std::uint32_t size) const {
    if (Within(address, size, kSramBase, SramSize())) {
        return m_sram.data() + (address - kSramBase);
    }
    if (Within(address, size, 0, FlashSize())) {
        return m_flash.data() + address;
    }
    if (Within(address, size, m_shadowBase, static_cast<std::uint32_t>(m_shadow.size()))) {
        return m_shadow.data() + (address - m_shadowBase);
    }
    return nullptr;
}

bool Bus::InFlashArray(std::uint32_t address, unsigned size) const {
    return Within(address, size, 0, FlashSize()) ||
           Within(address, size, m_shadowBase, static_cast<std::uint32_t>(m_shadow.size()));
}

// Storage is read directly; otherwise the access is served from a 32-bit register word.
bool Bus::Read(std::uint32_t address, unsigned size, std::uint32_t& value) {
    if (const std::uint8_t* p = Storage(address, size)) {
        value = LoadBigEndian(p, size);
        return true;
    }
    std::uint32_t word = 0;
    if (Within(address, size, kFlashRegsBase, kFlashRegsSize)) {
        word = m_controller.ReadRegister((address - kFlashRegsBase) & ~3u);
    } else if (Within(address, size, kMcuIdAddress, 4)) {
        word = m_mcuId;
    } else {
        return false;
    }
    // Picks the addressed bytes out of the big-endian register word: size 1 at address & 3 == 1
    // gives shift 8 * (4 - 1 - 1) = 16, so the result is (word >> 16) & 0xFF, the second byte.
    // Size 4 is taken whole because 1u << 32 would be undefined.
    const unsigned shift = 8 * (4 - size - (address & 3));
    value = size == 4 ? word : (word >> shift) & ((1u << (8 * size)) - 1);
    return true;
}

bool Bus::Write(std::uint32_t address, unsigned size, std::uint32_t value) {
    // SRAM is the only storage written directly; flash and shadow writes go to the controller,
    // which accepts or refuses them.
    if (Within(address, size, kSramBase, SramSize())) {
        StoreBigEndian(&m_sram[address - kSramBase], size, value);
        return true;
    }
    if (InFlashArray(address, size)) {
        return m_controller.ArrayWrite(address, size, value);
    }
    if (!Within(address, size, kFlashRegsBase, kFlashRegsSize)) {
        return false;
    }
    // Register offsets are word-aligned; the low two address bits only select bytes within the
    // word.
    const std::uint32_t offset = (address - kFlashRegsBase) & ~3u;
    std::uint32_t word = value;
    if (size < 4) { // a narrow write merges into the register's word
        // For size 2 at address & 3 == 2: shift 0 and mask 0x0000FFFF, so the low halfword of the
        // current register value is replaced and the high halfword kept.
        const unsigned shift = 8 * (4 - size - (address & 3));
        const std::uint32_t mask = ((1u << (8 * size)) - 1) << shift;
        word = (m_controller.ReadRegister(offset) & ~mask) | ((value << shift) & mask);
    }
    m_controller.WriteRegister(offset, word);
    return true;
}

// Instruction fetches reach only storage, so code in the register window or the MCU ID word gives
// a bus error.
bool Bus::Fetch(std::uint32_t address, std::uint32_t& word) const {
    const std::uint8_t* p = Storage(address, 4);
    if (p == nullptr) {
        return false;
    }
    word = LoadBigEndian(p, 4);
    return true;
}

bool Bus::ReadRaw(std::uint32_t address, std::span<std::uint8_t> out) const {
    const auto size = static_cast<std::uint32_t>(out.size());
    // A span whose length does not fit in 32 bits is refused rather than truncated.
    if (out.size() != size) {
        return false;
    }
    const std::uint8_t* p = Storage(address, size);
    if (p == nullptr) {
        return false;
    }
    // An empty read still needs an address inside a region, but copies nothing.
    if (!out.empty())
        std::memcpy(out.data(), p, out.size());
    return true;
}

bool Bus::WriteRaw(std::uint32_t address, std::span<const std::uint8_t> data) {
    const auto size = static_cast<std::uint32_t>(data.size());
    if (data.size() != size) {
        return false;
    }
    // The const_cast only undoes Storage's const return type; the pointer lands in this bus's own
    // non-const vectors. Writing here skips the flash controller, so no program or erase mode is
    // needed.
    auto* p = const_cast<std::uint8_t*>(Storage(address, size));
    if (p == nullptr) {
        return false;
    }
    if (!data.empty()) // an empty span may carry no pointer at all
        std::memcpy(p, data.data(), data.size());
    return true;
}

} // namespace vrksim

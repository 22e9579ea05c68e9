// The physical memory map as bus masters (the core and Nexus) see it: flash array, shadow
// row, SRAM, the flash controller's registers and the MCU identification register.
#pragma once

#include "sim/board.h"
#include "sim/flash_controller.h"
#include "sim/parts.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vrksim {

class Bus {
public:
    // Power-on: flash and shadow row erased (then the image and the shadow words), SRAM zero.
    void Reset(const BoardConfig& config, const PartInfo& part, std::uint32_t sramSize,
               std::span<const std::uint8_t> image, Counters& counters,
               const std::uint32_t* faults);

    // System reset of the peripherals: the flash controller's registers, memory kept.
    void ResetPeripherals();

    // One access of 1, 2 or 4 bytes, value as the big-endian number at the address. False:
    // bus error (unmapped, read-only or a flash write outside program and erase mode).
    bool Read(std::uint32_t address, unsigned size, std::uint32_t& value);
    bool Write(std::uint32_t address, unsigned size, std::uint32_t value);
    // 4-byte instruction fetch from flash, shadow row or SRAM.
    bool Fetch(std::uint32_t address, std::uint32_t& word) const;

    // Storage behind everyone's back (flash, shadow row, SRAM only).
    bool ReadRaw(std::uint32_t address, std::span<std::uint8_t> out) const;
    bool WriteRaw(std::uint32_t address, std::span<const std::uint8_t> data);

    std::uint32_t FlashSize() const { return static_cast<std::uint32_t>(m_flash.size()); }
    std::uint32_t SramSize() const { return static_cast<std::uint32_t>(m_sram.size()); }

    std::uint64_t cycles = 0; // core cycles since reset: the flash controller's clock

private:
    // Storage holding [address, address + size), or nullptr.
    const std::uint8_t* Storage(std::uint32_t address, std::uint32_t size) const;
    bool InFlashArray(std::uint32_t address, unsigned size) const;

    std::vector<std::uint8_t> m_flash, m_shadow, m_sram;
    std::uint32_t m_shadowBase = 0;
    std::uint32_t m_mcuId = 0;
    FlashController m_controller;
    FlashController::Wiring m_wiring;
};

} // namespace vrksim

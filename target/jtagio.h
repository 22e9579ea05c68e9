// Binder of the Macraigor cable library family (jtagio). The binder declares the full set of
// wrappers, pointers and the scan-chain description; these are the ones the rest of the
// program calls.
#pragma once

#include <cstdint>

void jtagio_open(std::uint16_t interfaceCode, std::int32_t speed);
void jtagio_state_move(std::uint8_t state);
void jtagio_scan_io(std::uint8_t reg, std::uint16_t bits, std::uint8_t* out, std::uint8_t* in,
                    std::uint8_t finalState);
void jtagio_write_pin(std::uint8_t pin, std::uint8_t level);

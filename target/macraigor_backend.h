// Macraigor shift back end: thin copies between 32-bit words and the byte arrays of
// jtagio_scan_io; every scan ends in Run-Test/Idle.
#pragma once

#include <cstdint>

// Working areas: an instruction scan carries 1 to 16 bits of one word; a data scan in, 1 to 32
// bits of word 0 or exactly 192 bits of words 0-5; a capturing data scan, 1 to 192 bits into
// one word per started 32 bits. A longer scan is refused and shifts nothing.
void macraigor_shift_ir(std::int32_t bits, const std::uint32_t* value);
void macraigor_shift_dr_in(std::int32_t bits, const std::uint32_t* data);
void macraigor_shift_dr_out(std::int32_t bits, std::uint32_t* result);
bool macraigor_in_debug_mode();
std::uint32_t macraigor_read_debug_status();
void macraigor_assert_reset();
void macraigor_release_reset();
void macraigor_reset_tap();

// P&E shift back end: JTAG scans in 16-bit exchanges through unitppcnexus, walking the TAP
// from Run-Test/Idle and back. Immediate on the parallel cable, queued on USB.
#pragma once

#include <cstdint>

// A scan carries at most 3,200 bits (200 chunks). pe_shift_ir and pe_shift_dr_in shift one
// word (six for exactly 192 bits) from a 192-bit area of zeros; pe_shift_dr_out captures 1 to
// 192 bits into one word per started 32 bits. A longer scan is refused and shifts nothing.
void pe_shift_scan(bool dataRegister, std::int32_t bits, const std::uint16_t* tdi,
                   std::uint16_t* tdo, bool wait);
void pe_shift_ir(std::int32_t bits, const std::uint32_t* value, bool wait);
void pe_shift_dr_in(std::int32_t bits, const std::uint32_t* data, bool wait);
void pe_shift_dr_out(std::int32_t bits, std::uint32_t* result);
bool pe_in_debug_mode();
std::uint32_t pe_read_debug_status();
void pe_assert_reset();
void pe_release_reset();
std::int32_t pe_queue_shift_dr16(bool first);
std::uint8_t pe_read_ready_pin();
void pe_tap_reset();
void pe_goto_shift_ir(bool queued);
void pe_goto_shift_dr(bool queued);
void pe_exit_to_idle(bool queued);

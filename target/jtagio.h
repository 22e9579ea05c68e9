// Binder of the Macraigor cable library family (jtagio). One library per cable interface and
// two generations of export names: the interface code chooses the library and the name set,
// and each wrapper calls the entry of the set in use. A wrapper whose entry is not bound does
// nothing and returns 0.
//
// The name lists below give, in resolution order: export name, pointer name (after "pt"),
// pointer type, result, parameters and argument names. Seven pointers serve both sets and
// keep the types of the first set.
#pragma once

#include "platform/dynlib.h"

#include <cstdint>
#include <memory>
#include <span>

// clang-format off
// First name set, entries 1-20: every kind that uses the first set.
#define JTAGIO_FIRST_SET(X) \
    X(reset_tap, ResetTap, RESETTAP_TYPE, void, (std::uint8_t first, std::uint8_t second), (first, second)) \
    X(state_move, StateMove, STATEMOVE_TYPE, void, (std::uint8_t state), (state)) \
    X(state_jump, StateJump, STATEJUMP_TYPE, void, (std::uint8_t state), (state)) \
    X(scan_out, ScanOut, SCANOUT_TYPE, void, (std::uint8_t reg, std::uint16_t bits, std::uint8_t* data, std::uint8_t finalState), (reg, bits, data, finalState)) \
    X(scan_in, ScanIn, SCANIN_TYPE, void, (std::uint8_t reg, std::uint16_t bits, std::uint8_t* data, std::uint8_t finalState), (reg, bits, data, finalState)) \
    X(scan_io, ScanIo, SCANIO_TYPE, void, (std::uint8_t reg, std::uint16_t bits, std::uint8_t* out, std::uint8_t* in, std::uint8_t finalState), (reg, bits, out, in, finalState)) \
    X(bdm_shift, BdmShift, BDMSHIFT_TYPE, std::uint32_t, (std::uint8_t mode, std::uint16_t bits, std::uint32_t value1, std::uint32_t value2), (mode, bits, value1, value2)) \
    X(init_jtag_controller, InitJtagController, INITJTAGCONTROLLER_TYPE, void, (std::uint16_t port, std::int32_t speed), (port, speed)) \
    X(release_to_os, ReleaseToOs, RELEASETOOS_TYPE, void, (), ()) \
    X(os_delay, OsDelay, OSDELAY_TYPE, void, (std::uint16_t time), (time)) \
    X(write_outputs, WriteOutputs, WRITEOUTPUTS_TYPE, void, (std::uint8_t value), (value)) \
    X(write_pin, WritePin, WRITEPIN_TYPE, void, (std::uint8_t level, std::uint8_t pin), (level, pin)) \
    X(jtag_speed, SetSpeed, SETSPEED_TYPE, void, (std::int32_t speed), (speed)) \
    X(read_inputs, ReadInputs, READINPUTS_TYPE, std::uint8_t, (), ()) \
    X(jtag_discrete_io, DiscreteIo, DISCRETEIO_TYPE, std::uint8_t, (std::uint8_t value), (value)) \
    X(jtag_trst, SetTrst, SETTRST_TYPE, void, (std::uint8_t level), (level)) \
    X(jtag_divisor, JtagDivisor, JTAGDIVISOR_TYPE, void, (std::int32_t divisor), (divisor)) \
    X(jtag_set_base_address, JtagSetBaseAddress, JTAGSETBASEADDRESS_TYPE, void, (std::uint16_t address), (address)) \
    X(jtag_get_base_address, JtagGetBaseAddress, JTAGGETBASEADDRESS_TYPE, std::uint16_t, (), ()) \
    X(scan_chain_position, ScanChainPosition, SCANCHAINPOSITION_TYPE, void, (std::uint32_t bitsBefore, std::uint32_t bitsAfter), (bitsBefore, bitsAfter))

// First name set, entry 21: only for kinds 0x00 and 0x60.
#define JTAGIO_FIRST_SET_SCAN_ONLY(X) \
    X(scan_only, ScanOnly, SCANONLY_TYPE, void, (std::uint16_t bits, std::uint8_t* out, std::uint8_t* in), (bits, out, in))

// First name set, entries 22-25: for every code but 0x50.
#define JTAGIO_FIRST_SET_TAIL(X) \
    X(jtag_logging_on, JtagLoggingOn, JTAGLOGGINGON_TYPE, void, (), ()) \
    X(jtag_logging_off, JtagLoggingOff, JTAGLOGGINGOFF_TYPE, void, (), ()) \
    X(jtag_driver_configuration, JtagConfigDriver, JTAGCONFIGDRIVER_TYPE, void, (std::uint32_t value), (value)) \
    X(scan_in_partial, ScanInPartial, SCANINPARTIAL_TYPE, void, (std::uint8_t reg, std::uint16_t bits, std::uint16_t first, std::uint16_t count, std::uint8_t* out, std::uint8_t* in, std::uint8_t finalState, std::uint8_t mode), (reg, bits, first, count, out, in, finalState, mode))

// Second name set, 21 names. OWN entries have pointers of their own; SHARED entries fill one
// of the seven pointers of the first set.
#define JTAGIO_SECOND_SET(OWN, SHARED) \
    OWN(Jtag_GetVersion, Jtag_GetVersion, JTAG_GETVERSION_TYPE, std::uint32_t, (), ()) \
    OWN(Jtag_StateMove, Jtag_StateMove, JTAG_STATEMOVE_TYPE, void, (std::uint8_t state), (state)) \
    OWN(Jtag_StateJump, Jtag_StateJump, JTAG_STATEJUMP_TYPE, void, (std::uint8_t state), (state)) \
    OWN(Jtag_ScanOut, Jtag_ScanOut, JTAG_SCANOUT_TYPE, void, (std::uint8_t reg, std::uint16_t bits, std::uint8_t* data, std::uint8_t finalState), (reg, bits, data, finalState)) \
    OWN(Jtag_ScanIn, Jtag_ScanIn, JTAG_SCANIN_TYPE, void, (std::uint8_t reg, std::uint16_t bits, std::uint8_t* data, std::uint8_t finalState), (reg, bits, data, finalState)) \
    OWN(Jtag_ScanIO, Jtag_ScanIO, JTAG_SCANIO_TYPE, void, (std::uint8_t reg, std::uint16_t bits, std::uint8_t* out, std::uint8_t* in, std::uint8_t finalState), (reg, bits, out, in, finalState)) \
    OWN(Jtag_BdmShift, Jtag_BdmShift, JTAG_BDMSHIFT_TYPE, std::uint32_t, (std::uint8_t mode, std::uint16_t bits, std::uint32_t value1, std::uint32_t value2), (mode, bits, value1, value2)) \
    OWN(Jtag_InitializeController, Jtag_InitializeController, JTAG_INITIALIZECONTROLLER_TYPE, void, (std::uint16_t port, std::int32_t speed), (port, speed)) \
    SHARED(Jtag_ReleaseToOS, ReleaseToOs, RELEASETOOS_TYPE, void, (), ()) \
    SHARED(Jtag_OSDelay, OsDelay, OSDELAY_TYPE, void, (std::uint16_t time), (time)) \
    SHARED(Jtag_WriteOutputs, WriteOutputs, WRITEOUTPUTS_TYPE, void, (std::uint8_t value), (value)) \
    OWN(Jtag_WritePin, Jtag_WritePin, JTAG_WRITEPIN_TYPE, void, (std::uint8_t level, std::uint8_t pin), (level, pin)) \
    SHARED(Jtag_SetSpeed, SetSpeed, SETSPEED_TYPE, void, (std::int32_t speed), (speed)) \
    SHARED(Jtag_ReadInputs, ReadInputs, READINPUTS_TYPE, std::uint8_t, (), ()) \
    SHARED(Jtag_DiscreteIO, DiscreteIo, DISCRETEIO_TYPE, std::uint8_t, (std::uint8_t value), (value)) \
    OWN(Jtag_SetTRST, Jtag_SetTRST, JTAG_SETTRST_TYPE, void, (std::uint8_t level), (level)) \
    OWN(Jtag_ScanInPartial, Jtag_ScanInPartial, JTAG_SCANINPARTIAL_TYPE, void, (std::uint8_t reg, std::uint16_t bits, std::uint16_t first, std::uint16_t count, std::uint8_t* out, std::uint8_t* in, std::uint8_t finalState, std::uint8_t mode), (reg, bits, first, count, out, in, finalState, mode)) \
    SHARED(Jtag_ConfigDriver, JtagConfigDriver, JTAGCONFIGDRIVER_TYPE, void, (std::uint32_t value), (value)) \
    OWN(Jtag_EnterLoopBackMode, Jtag_EnterLoopBackMode, JTAG_ENTERLOOPBACKMODE_TYPE, void, (), ()) \
    OWN(Jtag_ExitLoopBackMode, Jtag_ExitLoopBackMode, JTAG_EXITLOOPBACKMODE_TYPE, void, (), ()) \
    OWN(Jtag_InError, Jtag_InError, JTAG_INERROR_TYPE, std::int32_t, (), ())
// clang-format on

#define JTAGIO_DECLARE(name, Ptr, TYPE, R, params, args)                                           \
    using TYPE = R(*) params;                                                                      \
    extern TYPE pt##Ptr;
#define JTAGIO_IGNORE(name, Ptr, TYPE, R, params, args)
JTAGIO_FIRST_SET(JTAGIO_DECLARE)
JTAGIO_FIRST_SET_SCAN_ONLY(JTAGIO_DECLARE)
JTAGIO_FIRST_SET_TAIL(JTAGIO_DECLARE)
JTAGIO_SECOND_SET(JTAGIO_DECLARE, JTAGIO_IGNORE)
#undef JTAGIO_DECLARE
#undef JTAGIO_IGNORE

// ---- module state ----
inline constexpr int kJtagDllPathSize = 300; // path buffer, terminating zero included
inline constexpr int kJtagMessageSize = 120; // message buffer, terminating zero included

extern platform::HMODULE hJtagDLL;
extern std::uint16_t nJtagInterface; // 0 until a controller has been initialised
extern std::int32_t nJtagSpeed;
extern std::int32_t bJtagError;
extern char szJtagDllPath[kJtagDllPathSize];

// TAP state codes of state_move, state_jump and the final state of the scans.
inline constexpr std::uint8_t JTAG_STATE_TEST_LOGIC_RESET = 0;
inline constexpr std::uint8_t JTAG_STATE_RUN_TEST_IDLE = 1;
inline constexpr std::uint8_t JTAG_STATE_PAUSE_DR = 2;
inline constexpr std::uint8_t JTAG_STATE_PAUSE_IR = 3;
inline constexpr std::uint8_t JTAG_STATE_SHIFT_DR = 4;
inline constexpr std::uint8_t JTAG_STATE_SHIFT_IR = 5;

// ---- binding ----
// Loads the library of the interface code's kind (code 0xA0 is taken as 0x90), binds its name
// set and initialises the controller with the low four bits of the code as port and the
// speed. bJtagError tells the outcome.
void jtagio_open(std::uint16_t interfaceCode, std::int32_t speed);
// The LISA port finder: it finds none.
std::uint16_t jtagio_find_lisa_port();
// The default library of an interface code ("jtag_wig.dll" ...).
const char* jtagio_default_library(std::uint16_t interfaceCode);
// True when the wrappers call the second name set (kind 0x30 or 0x90 in nJtagInterface).
bool jtagio_uses_second_set();

// ---- wrappers ----
void jtagio_reset_tap(std::uint8_t first, std::uint8_t second);
void jtagio_state_move(std::uint8_t state);
void jtagio_state_jump(std::uint8_t state);
void jtagio_scan_out(std::uint8_t reg, std::uint16_t bits, std::uint8_t* data,
                     std::uint8_t finalState);
void jtagio_scan_in(std::uint8_t reg, std::uint16_t bits, std::uint8_t* data,
                    std::uint8_t finalState);
void jtagio_scan_in_partial(std::uint8_t reg, std::uint16_t bits, std::uint16_t first,
                            std::uint16_t count, std::uint8_t* out, std::uint8_t* in,
                            std::uint8_t finalState, std::uint8_t mode);
void jtagio_scan_io(std::uint8_t reg, std::uint16_t bits, std::uint8_t* out, std::uint8_t* in,
                    std::uint8_t finalState);
void jtagio_release_to_os();
void jtagio_os_delay(std::uint16_t time);
void jtagio_write_outputs(std::uint8_t value);
std::uint8_t jtagio_read_inputs();
void jtagio_write_pin(std::uint8_t pin, std::uint8_t level);
std::uint8_t jtagio_discrete_io(std::uint8_t value);
void jtagio_bdm_shift(std::uint8_t mode, std::uint16_t bits, std::uint32_t value1,
                      std::uint32_t value2);
void jtagio_set_speed(std::int32_t speed);
std::int32_t jtagio_get_speed();
void jtagio_set_trst(std::uint8_t level);
std::int32_t jtagio_in_error();
std::uint32_t jtagio_get_version();
void jtagio_enter_loopback();
void jtagio_exit_loopback();
void jtagio_logging_on();
void jtagio_logging_off();
void jtagio_config_driver(std::uint32_t value);
bool jtagio_is_loaded();

// ---- scan-chain description (for chains of several devices; the wrappers do not apply it) ----
inline constexpr int kJtagMaxDevices = 100;

struct JtagDevice {
    std::uint32_t irLength = 0;             // instruction-register length in bits
    std::uint8_t bypassInstruction[4] = {}; // used when irLength is at most 32, bit 0 first
    std::uint32_t drBypassLength = 0;       // data-register length in bypass, in bits
};

struct JtagPattern {
    std::uint32_t bits = 0;
    std::unique_ptr<std::uint8_t[]> data; // (bits + 7) / 8 bytes; null when bits is 0
};

struct JtagPatternPair {
    JtagPattern first;
    JtagPattern second;
};

extern JtagDevice aJtagChain[kJtagMaxDevices];
extern int nJtagChainCount;
extern int nJtagChainIndex;
extern JtagPatternPair aJtagPatternA[kJtagMaxDevices];
extern JtagPatternPair aJtagPatternB[kJtagMaxDevices];

// Copies the entries; false (and nothing stored) for more than 100 entries.
bool jtagio_set_chain(std::span<const JtagDevice> devices);
// False (index unchanged) outside 0-99.
bool jtagio_set_chain_index(int index);
int jtagio_get_chain_index();
int jtagio_get_chain_count();
// The addressed device's entry and the bypass data and instruction lengths of the devices
// before and after it. Lengths are summed in 64 bits.
void jtagio_get_chain_info(JtagDevice* entry, std::uint64_t* drBefore, std::uint64_t* drAfter,
                           std::uint64_t* irBefore, std::uint64_t* irAfter);
// The vector must hold (total + 7) / 8 bytes; false and nothing written when it does not, when
// the total does not fit in 32 bits, or when the device index is outside the chain. The
// extracts are false when the bits asked for lie beyond the captured vector or bit 2^32 - 1.
bool jtagio_build_ir_vector(int device, std::uint32_t instruction, std::span<std::uint8_t> vector,
                            std::uint32_t* total);
bool jtagio_extract_ir(int device, std::span<const std::uint8_t> captured, std::uint32_t offset,
                       std::uint32_t count, std::span<std::uint8_t> result);
std::uint64_t jtagio_total_ir_length();
std::uint64_t jtagio_total_dr_bypass(int device);
bool jtagio_build_dr_vector(int device, std::span<const std::uint8_t> data, std::uint32_t bits,
                            std::span<std::uint8_t> vector, std::uint32_t* total);
bool jtagio_extract_dr(int device, std::span<const std::uint8_t> captured, std::uint32_t offset,
                       std::uint32_t count, std::span<std::uint8_t> result);
void jtagio_set_pattern_pair_a(std::uint32_t bits1, const std::uint8_t* pattern1,
                               std::uint32_t bits2, const std::uint8_t* pattern2);
void jtagio_set_pattern_pair_b(std::uint32_t bits1, const std::uint8_t* pattern1,
                               std::uint32_t bits2, const std::uint8_t* pattern2);
void jtagio_get_pattern_pair_a(int device, std::uint32_t* bits1, const std::uint8_t** pattern1,
                               std::uint32_t* bits2, const std::uint8_t** pattern2);
void jtagio_get_pattern_pair_b(int device, std::uint32_t* bits1, const std::uint8_t** pattern1,
                               std::uint32_t* bits2, const std::uint8_t** pattern2);
// Bits from `offset` of `source`, least significant bit of each byte first, into
// `destination` from its bit 0; the bits of its last byte beyond `count` are cleared.
void jtagio_copy_bits_out(const std::uint8_t* source, std::uint32_t offset, std::uint32_t count,
                          std::uint8_t* destination);
// Writes `count` bits of `source` at bit `offset` of `destination`, keeping its other bits.
void jtagio_copy_bits_in(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t count,
                         std::uint32_t offset);

// One entry point of a name set in resolution order, with the current value of its pointer.
struct JtagEntryPoint {
    const char* name;
    void* (*bound)();
};
// The names that jtagio_open resolves for an interface code, in order.
std::span<const JtagEntryPoint> JtagEntryPoints(std::uint16_t interfaceCode);
// Every pointer of the module (both sets), for checks that the unused ones are clear.
std::span<const JtagEntryPoint> JtagAllPointers();

// Binder of the P&E cable library unitppcnexus: all 61 entry points by name, or none.
//
// UNITPPCNEXUS_ENTRY_POINTS lists the library's interface in the order in which the binder
// resolves it: export name, pointer name (after "pt"), pointer type, result, parameters and
// argument names. The pointer types and the pointers below are generated from it; the
// library is called only while bPeDLLLoaded is set.
#pragma once

#include "platform/dynlib.h"

#include <cstdint>
#include <span>

// clang-format off
#define UNITPPCNEXUS_ENTRY_POINTS(X) \
    X(reenumerate_all_port_types, ReenumerateAllPortTypes, REENUMERATEALLPORTTYPES_TYPE, void, (), ()) \
    X(get_enumerated_number_of_ports, GetEnumeratedNumberOfPorts, GETENUMERATEDNUMBEROFPORTS_TYPE, unsigned, (unsigned portType), (portType)) \
    X(get_port_descriptor, GetPortDescriptor, GETPORTDESCRIPTOR_TYPE, void, (unsigned portType, unsigned portNumber, char* description), (portType, portNumber, description)) \
    X(get_port_descriptor_short, GetPortDescriptorShort, GETPORTDESCRIPTORSHORT_TYPE, void, (unsigned portType, unsigned portNumber, char* description), (portType, portNumber, description)) \
    X(open_port, OpenPort, OPENPORT_TYPE, std::uint8_t, (unsigned portType, std::uint16_t portNumber), (portType, portNumber)) \
    X(close_port, ClosePort, CLOSEPORT_TYPE, void, (), ()) \
    X(version, Version, VERSION_TYPE, std::uint8_t, (), ()) \
    X(force_background_mode, ForceBackgroundMode, FORCEBACKGROUNDMODE_TYPE, void, (), ()) \
    X(test_for_freeze, TestForFreeze, TESTFORFREEZE_TYPE, std::uint8_t, (), ()) \
    X(go_to_background, GoToBackground, GOTOBACKGROUND_TYPE, void, (), ()) \
    X(resume, Resume, RESUME_TYPE, void, (), ()) \
    X(single_step, SingleStep, SINGLESTEP_TYPE, void, (), ()) \
    X(read_data_long, ReadDataLong, READDATALONG_TYPE, std::uint32_t, (std::uint32_t address), (address)) \
    X(read_data_word, ReadDataWord, READDATAWORD_TYPE, std::uint16_t, (std::uint32_t address), (address)) \
    X(read_data_byte, ReadDataByte, READDATABYTE_TYPE, std::uint8_t, (std::uint32_t address), (address)) \
    X(write_data_long, WriteDataLong, WRITEDATALONG_TYPE, void, (std::uint32_t address, std::uint32_t value), (address, value)) \
    X(write_data_word, WriteDataWord, WRITEDATAWORD_TYPE, void, (std::uint32_t address, std::uint16_t value), (address, value)) \
    X(write_data_byte, WriteDataByte, WRITEDATABYTE_TYPE, void, (std::uint32_t address, std::uint8_t value), (address, value)) \
    X(put_pc_value, PutPcValue, PUTPCVALUE_TYPE, void, (std::uint32_t value), (value)) \
    X(get_pc_value, GetPcValue, GETPCVALUE_TYPE, std::uint32_t, (), ()) \
    X(put_ccr_value, PutCcrValue, PUTCCRVALUE_TYPE, void, (std::uint32_t value), (value)) \
    X(get_ccr_value, GetCcrValue, GETCCRVALUE_TYPE, std::uint32_t, (), ()) \
    X(data_from_cpu_value, DataFromCpuValue, DATAFROMCPUVALUE_TYPE, std::uint32_t, (), ()) \
    X(load_bin_file, LoadBinFile, LOADBINFILE_TYPE, std::uint8_t, (const char* path, std::uint32_t address), (path, address)) \
    X(load_srec_file, LoadSrecFile, LOADSRECFILE_TYPE, std::uint8_t, (const char* path), (path)) \
    X(buss_error_value, BussErrorValue, BUSSERRORVALUE_TYPE, std::uint8_t, (), ()) \
    X(set_io_delay_cnt_value, SetIoDelayCntValue, SETIODELAYCNTVALUE_TYPE, void, (unsigned count), (count)) \
    X(check_io_delay_cnt_value, CheckIoDelayCntValue, CHECKIODELAYCNTVALUE_TYPE, unsigned, (), ()) \
    X(check_critical_error, CheckCriticalError, CHECKCRITICALERROR_TYPE, std::uint8_t, (), ()) \
    X(put_gpr_reg, PutGprReg, PUTGPRREG_TYPE, void, (unsigned reg, std::uint32_t value), (reg, value)) \
    X(get_gpr_reg, GetGprReg, GETGPRREG_TYPE, std::uint32_t, (unsigned reg), (reg)) \
    X(put_spr_reg, PutSprReg, PUTSPRREG_TYPE, void, (unsigned reg, std::uint32_t value), (reg, value)) \
    X(get_spr_reg, GetSprReg, GETSPRREG_TYPE, std::uint32_t, (unsigned reg), (reg)) \
    X(put_msr, PutMsr, PUTMSR_TYPE, void, (std::uint32_t value), (value)) \
    X(get_msr, GetMsr, GETMSR_TYPE, std::uint32_t, (), ()) \
    X(put_data_byte_block, PutDataByteBlock, PUTDATABYTEBLOCK_TYPE, void, (std::uint32_t address, const std::uint8_t* data, unsigned count), (address, data, count)) \
    X(set_inst_brkpt, SetInstBrkpt, SETINSTBRKPT_TYPE, void, (std::uint32_t address), (address)) \
    X(clr_brkpt, ClrBrkpt, CLRBRKPT_TYPE, void, (), ()) \
    X(put_gpr64_reg, PutGpr64Reg, PUTGPR64REG_TYPE, void, (unsigned reg, std::uint64_t value), (reg, value)) \
    X(get_gpr64_reg, GetGpr64Reg, GETGPR64REG_TYPE, std::uint64_t, (unsigned reg), (reg)) \
    X(once_execute_instruction, OnceExecuteInstruction, ONCEEXECUTEINSTRUCTION_TYPE, void, (std::uint32_t instruction), (instruction)) \
    X(write_once_reg, WriteOnceReg, WRITEONCEREG_TYPE, void, (unsigned reg, std::uint32_t value), (reg, value)) \
    X(read_once_reg, ReadOnceReg, READONCEREG_TYPE, std::uint32_t, (unsigned reg), (reg)) \
    X(data_exchange16, DataExchange16, DATAEXCHANGE16_TYPE, std::uint16_t, (std::uint16_t tms, std::uint16_t tdi, std::uint8_t count), (tms, tdi, count)) \
    X(read_ready_pin, ReadReadyPin, READREADYPIN_TYPE, std::uint8_t, (), ()) \
    X(set_pin_values, SetPinValues, SETPINVALUES_TYPE, void, (std::uint8_t reset, std::uint8_t second), (reset, second)) \
    X(get_dll_version, GetDllVersion, GETDLLVERSION_TYPE, unsigned, (), ()) \
    X(set_bdm_shift_speed, SetBdmShiftSpeed, SETBDMSHIFTSPEED_TYPE, void, (unsigned speed), (speed)) \
    X(reset_hardware_interface, ResetHardwareInterface, RESETHARDWAREINTERFACE_TYPE, void, (), ()) \
    X(write_data_doublelong, WriteDataDoublelong, WRITEDATADOUBLELONG_TYPE, void, (std::uint32_t address, std::uint64_t value), (address, value)) \
    X(queue_data_exchange16, QueueDataExchange16, QUEUEDATAEXCHANGE16_TYPE, std::int32_t, (std::uint16_t tms, std::uint16_t tdi, std::uint8_t count), (tms, tdi, count)) \
    X(queue_once_instruction, QueueOnceInstruction, QUEUEONCEINSTRUCTION_TYPE, std::int32_t, (std::uint32_t instruction), (instruction)) \
    X(process_all_queued_exchanges, ProcessAllQueuedExchanges, PROCESSALLQUEUEDEXCHANGES_TYPE, void, (), ()) \
    X(get_exchange16_result, GetExchange16Result, GETEXCHANGE16RESULT_TYPE, std::uint16_t, (std::int32_t handle), (handle)) \
    X(get_once_instruction_result, GetOnceInstructionResult, GETONCEINSTRUCTIONRESULT_TYPE, std::uint32_t, (std::int32_t handle), (handle)) \
    X(check_number_of_queued_exchanges, CheckNumberOfQueuedExchanges, CHECKNUMBEROFQUEUEDEXCHANGES_TYPE, std::int32_t, (), ()) \
    X(init_port, InitPort, INITPORT_TYPE, std::uint8_t, (unsigned portType, std::uint16_t portNumber), (portType, portNumber)) \
    X(init_lightning_port, InitLightningPort, INITLIGHTNINGPORT_TYPE, std::uint8_t, (unsigned portNumber), (portNumber)) \
    X(query_number_of_parallel_ports, QueryNumberOfParallelPorts, QUERYNUMBEROFPARALLELPORTS_TYPE, unsigned, (), ()) \
    X(query_number_of_lightning_ports, QueryNumberOfLightningPorts, QUERYNUMBEROFLIGHTNINGPORTS_TYPE, unsigned, (), ()) \
    X(set_bdm_lightning_speed, SetBdmLightningSpeed, SETBDMLIGHTNINGSPEED_TYPE, void, (unsigned speed), (speed))
// clang-format on

// Pointer types: OPENPORT_TYPE, DATAEXCHANGE16_TYPE, GETEXCHANGE16RESULT_TYPE, ...
#define UNITPPCNEXUS_DECLARE_TYPE(name, Ptr, TYPE, R, params, args) using TYPE = R(*) params;
// Each row expands to a function-pointer alias built from its result and parameter-list columns.
// For example, the open_port row gives using OPENPORT_TYPE = std::uint8_t(*)(unsigned portType,
// std::uint16_t portNumber). The argument-name column is not used by this expansion. The alias
// name is taken verbatim from the third column, so a new row needs a name there that no other row
// uses.
UNITPPCNEXUS_ENTRY_POINTS(UNITPPCNEXUS_DECLARE_TYPE)
#undef UNITPPCNEXUS_DECLARE_TYPE

extern platform::HMODULE hPeDLL;
// hPeDLL holds the handle from LoadLibrary. bPeDLLLoaded becomes 1 only after every name resolves,
// and unload returns it to 0 only once FreeLibrary succeeds. After a failed resolve, the handle
// can be non-null while the flag is 0. The P&E back end tests only the flag, through its Bound
// helper, before calling a pointer, so it is the flag and not the handle that gates calls into the
// library.
extern std::uint8_t bPeDLLLoaded;

// The 61 pointers: ptOpenPort, ptClosePort, ptDataExchange16, ptQueueDataExchange16,
// ptProcessAllQueuedExchanges, ptGetExchange16Result, ptCheckNumberOfQueuedExchanges,
// ptSetPinValues, ptReadReadyPin and the 52 that the program binds but never calls.
#define UNITPPCNEXUS_DECLARE_POINTER(name, Ptr, TYPE, R, params, args) extern TYPE pt##Ptr;
// Each row declares extern TYPE pt followed by the second column; for example, the open_port row
// gives extern OPENPORT_TYPE ptOpenPort. The .cpp defines them all as null. They hold addresses
// only between the binder assigning them and unload clearing them. Code outside the P&E back end
// that calls one directly must check bPeDLLLoaded itself.
UNITPPCNEXUS_ENTRY_POINTS(UNITPPCNEXUS_DECLARE_POINTER)
#undef UNITPPCNEXUS_DECLARE_POINTER

inline constexpr int kUnitppcnexusEntryCount = 61;

// Binds the library "UNITPPCNEXUS.DLL"; true when all 61 entry points are bound (now or by
// an earlier call).
bool load_unitppcnexus();
// Closes the port, frees the library and clears every pointer; false only when freeing fails.
bool unload_unitppcnexus();

// One entry point as the binder resolves it, in resolution order: its export name and the
// current value of its pointer (null when unbound).
struct PeEntryPoint {
    // The export name from the first column of UNITPPCNEXUS_ENTRY_POINTS, in the form
    // GetProcAddress is given.
    const char* name;
    // This is a function rather than a stored address, so each call reads the pointer as it is at
    // that moment. The same entry, read before and after load_unitppcnexus, gives null and then
    // the bound address, and gives null again after unload_unitppcnexus.
    void* (*bound)();
};
// Returns a view over a constant table defined at namespace scope in the .cpp. The span stays
// valid for the whole program and needs no freeing. It can be read whether or not the library is
// loaded, since only the bound members change.
std::span<const PeEntryPoint> PeEntryPoints();

// The flash engine: one object for the life of the main window. It reaches target memory
// over Nexus and by loads the halted core executes, runs single instructions in debug mode,
// identifies and connects the part, and downloads and runs the flash algorithms that erase,
// program and blank-check the flash.
#pragma once

#include "image/srecdata.h"
#include "platform/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

class CDebugPort;
class CTargetDescription;

// ---- Read status and access selector ----
inline constexpr std::int32_t READ_DONE = 152;
inline constexpr std::int32_t READ_FAILED = 256;
inline constexpr std::uint8_t ACCESS_CPU = 0;
inline constexpr std::uint8_t ACCESS_NEXUS = 1;

// The bytes of one Nexus burst (four doublewords), read or written at a 32-byte aligned
// address.
inline constexpr std::uint32_t kBurstBytes = 32;

// ---- Range check ----
inline constexpr std::uint32_t RANGE_VALID = 0x80000000;
inline constexpr std::uint32_t RANGE_INVALID = 0x40000000;

// ---- Image kinds of program and verify ----
inline constexpr int IMAGE_BINARY = 0;
inline constexpr int IMAGE_SREC = 1;
inline constexpr int IMAGE_FILL = 2;

// ---- Connect results ----
inline constexpr std::int32_t CONNECT_OK = 1;
inline constexpr std::int32_t CONNECT_NO_DEBUG_MODE = 102;
inline constexpr std::int32_t CONNECT_NO_WORKING_FLASH = 103;
inline constexpr std::int32_t CONNECT_BAD_KEYWORD = 104;
inline constexpr std::int32_t CONNECT_NO_DEVICE = 105;

// ---- Flash algorithms ----
inline constexpr int ALGORITHM_ERASE = 0;
inline constexpr int ALGORITHM_PROGRAM = 1;
inline constexpr int ALGORITHM_BLANK_CHECK = 3;

inline constexpr int ALGORITHM_LOADED = 2000;
inline constexpr int ALGORITHM_LOAD_FAILED = 3000;

inline constexpr int RUN_BREAKPOINT_HIT = 0x10000000;
inline constexpr int RUN_PROGRAM_TIMEOUT = 0x20000000;
inline constexpr int RUN_ERASE_TIMEOUT = 0x30000000;
inline constexpr int RUN_BLANK_CHECK_TIMEOUT = 0x40000000;
// The target stopped answering during a run: the debug status no longer shows the debug
// module's fixed capture bits (binary 01 in bits 1..0 of every instruction scan), or DBSR
// reads all ones, as with a cable pulled (TDO stuck low or high). This is never a
// breakpoint hit. The algorithm call shows "ERROR: The target stopped answering." once, and
// EraseBlocks, BlankCheck and ProgramImage return this code; it is a failure for every
// caller (ProgramImage also finishes its progress thread with FINISH_ABORT). Its value lies
// apart from every other engine result.
inline constexpr int RUN_TARGET_LOST = 0x50000000;
// The box (warning icon, no owner) and the activity-list line of a lost target.
inline constexpr char kTargetLostText[] = "ERROR: The target stopped answering.";

inline constexpr int ALG_OK = 0;
inline constexpr int ALG_PART_ID_UNSUPPORTED = 16;
inline constexpr int ALG_ALIGNMENT_ERROR = 0x100;
inline constexpr int ALG_RANGE_ERROR = 0x200;
inline constexpr int ALG_HV_BUSY = 0x300;
inline constexpr int ALG_PROGRAM_FAILED = 0x400;
inline constexpr int ALG_ERASE_FAILED = 0x500;
inline constexpr int ALG_NOT_BLANK = 0x600;
inline constexpr int ALG_NO_DEBUG_AFTER_RESET = 102;
inline constexpr int ALG_NO_FLASH_AFTER_RESET = 103;
inline constexpr int ALG_NO_SHADOW_KEY_AFTER_RESET = 104;

// Calling convention shared with every algorithm.
inline constexpr std::uint32_t ALGORITHM_PARAMETERS = 0x40000000;
inline constexpr std::uint32_t ALGORITHM_ENTRY = 0x40001004;
inline constexpr std::uint32_t ALGORITHM_STACK = 0x40006000;
inline constexpr std::uint32_t PROGRAM_EXIT = 0x40001168;
inline constexpr std::uint32_t ERASE_EXIT = 0x40001170;
inline constexpr std::uint32_t BLANK_CHECK_EXIT = 0x40001088;

// One algorithm call: how the run ended and, after a breakpoint hit, the algorithm's result
// code from core register 3.
struct AlgorithmCall {
    int run = 0;    // RUN_BREAKPOINT_HIT, a RUN_..._TIMEOUT, or RUN_TARGET_LOST
    int result = 0; // r3; meaningful only after RUN_BREAKPOINT_HIT
};

// ---- Overlap check ----
inline constexpr int OVERLAP_FOUND = 10;
inline constexpr int OVERLAP_NONE = 11;

// A hardware breakpoint record; only the exit breakpoint of the running algorithm is used.
class CHwBreakpoint {
public:
    std::uint32_t m_dwAddress = 0;
    std::uint16_t m_wEnabled = 0;
    std::uint16_t m_wComparator = 0; // 0 IAC1, 1 IAC2, 2 IAC3, any other IAC4
    std::uint16_t m_wType = 0;
};

// ---- Engine globals ----
extern std::uint32_t dwDebugPc;    // PC carried by every instruction executed in debug mode
extern std::int32_t nFlashVersion; // flash version code, set by Connect
extern bool bBlocksProgrammed;     // the last program operation reached a valid block
extern std::atomic<bool> bBreakpointHit;
extern CHwBreakpoint aHwBreakpoints[4];
extern std::mutex csBreakpointWatcher;

inline std::uint32_t ByteSwap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The target word of four bytes in address order: the first byte is the most significant.
inline std::uint32_t BigEndianWord(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// The part code of an IDCODE (version field ignored), 0 when it is not a known part.
std::int32_t PartCodeFromIdcode(std::uint32_t idcode);

class CFlashProgrammer {
public:
    explicit CFlashProgrammer(CTargetDescription* target);
    ~CFlashProgrammer();
    CFlashProgrammer(const CFlashProgrammer&) = delete;
    CFlashProgrammer& operator=(const CFlashProgrammer&) = delete;

    // ---- Cable ----
    void OpenMacraigorCable();
    void OpenPeCable(bool usb);

    // ---- Target memory ----
    std::uint32_t ReadWord(std::uint32_t address, std::int32_t* status, std::uint8_t access);
    std::uint16_t ReadHalfword(std::uint32_t address, std::int32_t* status, std::uint8_t access);
    std::uint8_t ReadByte(std::uint32_t address, std::int32_t* status, std::uint8_t access);
    void ReadBurst32(std::uint32_t address, std::uint32_t* words, std::int32_t* status);
    void WriteWord(std::uint32_t address, std::uint32_t value);
    void WriteByte(std::uint32_t address, std::uint8_t value);
    void WriteBurst32(std::uint32_t address, const std::uint8_t* bytes, bool flush);
    void WriteRamBlock(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t address);

    // ---- Debug-mode core execution ----
    void WriteGpr(std::uint32_t n, std::uint32_t value);
    std::uint32_t ReadGpr(std::uint32_t n);
    void WriteSpr(std::uint32_t spr, std::uint32_t value);
    void ExecuteInstruction(std::uint32_t instruction);
    void InitSram();
    void ClearDebugStatus();
    void AssertReset();
    void ReleaseReset();
    void EnableExternalDebug();
    std::uint32_t GetDebugStatus();

    // ---- Layout queries ----
    std::uint32_t CheckRange(std::uint32_t first, std::uint32_t last);
    void ComputeBlockMasks(std::uint32_t first, std::uint32_t last, std::uint32_t* low,
                           std::uint32_t* mid, std::uint32_t* high, bool* shadowHit);
    void ComputeMappedBlockMasks(std::uint32_t first, std::uint32_t last, std::uint32_t* low,
                                 std::uint32_t* mid, std::uint32_t* high);

    // ---- Ranges that erase or program flash ----
    // RANGE_VALID when CheckRange passes and the masks can select every block the range
    // reaches: on a contiguous layout both addresses lie below the end of the high space; on
    // a remapped one every virtual 128 KiB block from the first address's to the last's is a
    // filled page-map entry whose physical page starts a mid or high block of the layout.
    // Connect may set a usable size beyond the layout's flash (flash version 0x10 on a part
    // whose high space ends lower); no mask selects a block there, so such a range is refused
    // here instead of being reported erased or programmed.
    std::uint32_t CheckSelectableRange(std::uint32_t first, std::uint32_t last);
    // ORs the masks of a range into the caller's: ComputeBlockMasks on a contiguous layout,
    // with its shadow hit; ComputeMappedBlockMasks on a remapped one, with no shadow hit.
    // shadowHit may be null.
    void ComputeRangeMasks(std::uint32_t first, std::uint32_t last, std::uint32_t* low,
                           std::uint32_t* mid, std::uint32_t* high, bool* shadowHit);

    // ---- Identification and connect ----
    void MoveTapToIdle();
    std::uint32_t GetDeviceId();
    void SelectDebugModule();
    // Ends with one confirmation that the target still answers; a target lost on the way is
    // reported (ReportTargetLost) and gives CONNECT_NO_DEVICE, as does an MCU identification
    // register that could not be read.
    std::int32_t Connect(std::uint32_t* pIdcode);
    // The version by the MCU identification register; *status (when given) tells whether
    // that register could be read (READ_DONE or READ_FAILED: then the default version).
    std::int32_t GetFlashVersion(std::int32_t* status = nullptr);
    void CheckFlashContiguous();
    void ComputeFlashSize();
    void MapWorkingFlash();

    // ---- Flash algorithms ----
    int LoadAlgorithm(int operation);
    int RunAlgorithm(int operation);
    void SetBreakpoint(CHwBreakpoint bp);
    void ClearBreakpoint(CHwBreakpoint bp);
    // Writes the parameter words from ALGORITHM_PARAMETERS on, one Nexus word write each.
    void WriteAlgorithmParameters(std::span<const std::uint32_t> words);
    // Sets the stack pointer (r1), runs the downloaded algorithm and, after its breakpoint,
    // reads its result code (r3). A target that stopped answering, during the run or by the
    // time r3 has been read, gives RUN_TARGET_LOST after its one message box.
    AlgorithmCall CallAlgorithm(int operation);
    // True while the debug module answers an instruction scan with its fixed capture bits,
    // which a cable whose TDO is stuck high or low cannot give.
    bool TargetAnswers();
    // The one report of a lost target: the box kTargetLostText (warning icon, no owner), then
    // the same text as an activity-list line.
    void ReportTargetLost();
    // The confirmation that ends an operation's reads: TargetAnswers, and when the target no
    // longer answers, ReportTargetLost. True when it answers.
    bool ConfirmTargetAnswers();

    // ---- Merge and overlap ----
    int CheckOverlap(CSrecData* image);
    // Returns the merged image, also kept in m_pMergedImage; the input itself when it held
    // no block with data. Returns nullptr, after a warning box, when the merged data would
    // not fit the 3 MiB buffer. In every case m_pMergedImage holds a new image (empty unless
    // returned) that the caller deletes after the operation.
    CSrecData* MergeBlocks(CSrecData* parsed);
    void SwapBlocks(CSrecBlock* a, CSrecBlock* b);

    // ---- Flash operations ----
    int EraseBlocks(std::uint32_t low, std::uint32_t mid, std::uint32_t high, bool shadow);
    int BlankCheck(std::uint32_t start, std::uint32_t size);
    int ProgramImage(void* image, int mode, platform::ThreadId progressThread);
    int VerifyImage(void* image, int kind, const std::string& name);

    CTargetDescription* m_pTarget = nullptr;  // not owned
    std::unique_ptr<CDebugPort> m_pDebugPort; // owned
    CSrecData* m_pAlgorithmImage = nullptr;   // during one download
    std::int32_t m_nMergedBlocks = 0;
    CSrecData* m_pMergedImage = nullptr; // owned by the dialog that asked for the merge
    CSrecBlock* m_pMergedBlock = nullptr;
    CSrecBlock m_blockSwap;

    // Breakpoint watcher of the running algorithm; it raises m_bTargetLost instead of a hit
    // when the debug module stops answering.
    std::atomic<bool> m_bStopWatcher{false};
    std::atomic<bool> m_bTargetLost{false};
    std::thread m_watcher;
};

// The watcher thread's procedure: polls DBSR until an IAC bit shows, or a stop is requested.
unsigned BreakpointWatcherProc(CFlashProgrammer* engine);

// The board's pins and control interface, the TAP controller, the debug module and the Nexus
// read/write access registers. Everything happens inside Clock() and SetReset().
#include "sim/board.h"

#include "sim/board_impl.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vrksim {
namespace {

using S = TapState;

// Either fault makes the cable count as unplugged; `Clock` and `SetReset` both test this mask
// before they touch the TAP or the reset line.
constexpr std::uint32_t kTdoFaults = static_cast<std::uint32_t>(Fault::TdoStuckLow) |
                                     static_cast<std::uint32_t>(Fault::TdoStuckHigh);
// Entry k is the DBCR0 enable bit that `IacHit` checks for comparator k and the DBSR event bit it
// sets; together they make up the 0x00F00000 mask tested there.
constexpr std::uint32_t kIacBits[4] = {0x00800000, 0x00400000, 0x00200000, 0x00100000};

// How reading one of the board's files went.
enum class FileRead { Ok, Unreadable, NotRegular, TooLarge };

// Closes the descriptor when it goes out of scope, so every early return in `ReadFile` releases
// it; a negative value from a failed open is never closed, and copying is deleted so no descriptor
// is closed twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads a regular file of at most `limit` bytes. The open does not wait for a writer (a FIFO),
// and the type and size of the opened file are checked before anything is read or allocated.
FileRead ReadFile(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& bytes) {
    // O_NOCTTY keeps a terminal path from becoming the controlling terminal; `fstat` runs on the
    // open descriptor, so the type and size checks apply to the very file that is then read.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        return FileRead::Unreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        return FileRead::NotRegular;
    }
    // The size is checked before the resize, so an oversize file allocates nothing; a file of
    // exactly `limit` bytes passes.
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        return FileRead::TooLarge;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        // A read interrupted by a signal is retried without counting as a failure.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return FileRead::Unreadable;
        }
        if (got == 0) {
            break; // shorter now than when it was opened
        }
        done += static_cast<std::size_t>(got);
    }
    // If the file shrank after `fstat`, only the bytes actually read are kept and the result is
    // still Ok.
    bytes.resize(done);
    return FileRead::Ok;
}

// The error text for a file that did not read, or nothing.
std::string ReadError(FileRead result, std::string_view what, const std::string& path,
                      std::uint64_t limit) {
    const std::string named = std::string(what) + " '" + path + "'";
    switch (result) {
    case FileRead::Ok:
        return {};
    case FileRead::Unreadable:
        return "cannot read " + named;
    case FileRead::NotRegular:
        return "cannot read " + named + ": not a regular file";
    case FileRead::TooLarge:
        // Example: TooLarge with what "board file", path b.cfg and limit 4096 gives "board file
        // 'b.cfg' is larger than 4096 bytes".
        return named + " is larger than " + std::to_string(limit) + " bytes";
    }
    // Reached only for a value outside the four enumerators; it gives the same text as Unreadable.
    return "cannot read " + named;
}

bool Has(std::uint32_t faults, Fault fault) {
    return (faults & static_cast<std::uint32_t>(fault)) != 0;
}

} // namespace

// ---------------------------------------------------------------- power-on and reset line

void Board::Impl::PowerOn(const BoardConfig& newConfig) {
    config = newConfig;
    part = FindPart(config.partNumber);
    // An unknown part number falls back to the default configuration's part, and `config` records
    // the fallback, so `Config()` reports the part actually simulated.
    if (part == nullptr) {
        config.partNumber = BoardConfig{}.partNumber;
        part = FindPart(config.partNumber);
    }
    // An explicit `idcode` replaces the whole value; otherwise the version is ORed into bits
    // 31..28, e.g. version 2 ORs 0x20000000 into the part's IDCODE.
    idcode = config.idcode.value_or(part->idcode | (std::uint32_t{config.idcodeVersion} << 28));
    // A nonzero `faultsAfterTck` holds the configured faults back: `faults` starts at 0 and the
    // TCK count starts at 0 for the schedule; zero puts them in effect at once.
    faultsScheduled = config.faultsAfterTck != 0;
    scheduledFaults = config.faults;
    faultsAtTck = config.faultsAfterTck;
    faults = faultsScheduled ? 0 : config.faults;
    tckSincePowerOn = 0;
    std::vector<std::uint8_t> image;
    // A flash image that is missing, not a regular file or larger than the part's flash is
    // dropped, and the board starts without it; `ResetFromEnvironment` reports those cases before
    // it gets here.
    if (!config.flashImage.empty() &&
        ReadFile(config.flashImage, part->flashSize, image) != FileRead::Ok) {
        image.clear();
    }
    // The counters are cleared before `bus.Reset`, which is handed them and the address of
    // `faults`.
    counters = Counters{};
    bus.Reset(config, *part, config.sramSize.value_or(PartSramSize(*part, config.revision)), image,
              counters, &faults);
    core.Reset(&bus);
    // The TAP starts as after a TAP reset: Test-Logic-Reset with IDCODE selected, which is also
    // what `Clock` restores on entering Test-Logic-Reset.
    tap = TapState::TestLogicReset;
    chipIr = chipir::kIdcode;
    captured = {};
    shifted = {};
    width = 1;
    count = 0;
    command = 0;
    goPending = false;
    debugMode = false;
    resetHeld = false;
    error = false;
    control = 0;
    cpuScan = {};
    nexusData = false;
    nexusSelect = 0;
    rwcs = rwa = rwd = 0;
    rwWords = rwIndex = 0;
}

void Board::Impl::DriveReset(bool active) {
    // While reset is active, each call repeats the core and peripheral reset and drops debug mode
    // and the error flag.
    if (active) {
        resetHeld = true;
        debugMode = false;
        error = false;
        core.Reset(&bus);
        bus.ResetPeripherals();
        return;
    }
    // Only a release after an active reset does anything; releasing a line that was not held is
    // ignored.
    if (!resetHeld) {
        return;
    }
    resetHeld = false;
    // With the debug request set in `control` (and NeverHalts off), the core halts straight out of
    // reset, capturing the reset PC and the instruction there.
    if ((control & kControlDebugRequest) != 0 && !Has(faults, Fault::NeverHalts)) {
        EnterDebugMode();
    }
}

// ---------------------------------------------------------------- scan path

std::uint64_t Board::Impl::ShiftedValue() const {
    // Rebuilds the register as it stands after `count` shifts: bit j is bit j+count of the
    // captured bits followed by the TDI bits. Example: width 5, count 3 gives captured bits 3 and
    // 4 in bits 0..1 and TDI bits 0..2 in bits 2..4. The mask avoids a shift by 64.
    const std::uint64_t mask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    // After exactly `width` shifts the register holds just the TDI bits, which start at bit 0 of
    // `shifted[0]`.
    if (count == width) {
        return shifted[0] & mask;
    }
    std::uint64_t value = 0;
    for (std::uint32_t j = 0; j < width && j < 64; ++j) {
        const std::uint64_t src = j + count;
        std::uint64_t bit = 0;
        if (src < width) {
            bit = (captured[src >> 6] >> (src & 63)) & 1;
        } else {
            const std::uint64_t k = src - width;
            // `shifted` is a 256-bit ring indexed like `Clock` writes it; the bits read here are
            // never more than 192 back, so they have not been overwritten yet.
            bit = (shifted[(k >> 6) & 3] >> (k & 63)) & 1;
        }
        value |= bit << j;
    }
    return value;
}

// The same rebuild for the 192-bit CPU scan, spread over six 32-bit words with word 0 holding the
// lowest bits; it has no shortcut for `count == 192`.
void Board::Impl::ShiftedValue192(std::array<std::uint32_t, 6>& words) const {
    words.fill(0);
    for (std::uint32_t j = 0; j < 192; ++j) {
        const std::uint64_t src = j + count;
        std::uint64_t bit = 0;
        if (src < 192) {
            bit = (captured[src >> 6] >> (src & 63)) & 1;
        } else {
            const std::uint64_t k = src - 192;
            bit = (shifted[(k >> 6) & 3] >> (k & 63)) & 1;
        }
        words[j / 32] |= static_cast<std::uint32_t>(bit << (j % 32));
    }
}

void Board::Impl::Capture(bool instructionPath) {
    // Clearing `captured[1]` and `captured[2]` keeps an earlier 192-bit capture from showing
    // through a shorter register.
    count = 0;
    captured[1] = captured[2] = 0;
    if (instructionPath) {
        // While the debug module owns the instruction path, an IR scan is 10 bits and captures the
        // debug status; otherwise it is the chip's 5-bit IR.
        if (chipIr == chipir::kDebugModule) {
            captured[0] = Status();
            width = 10;
        } else {
            captured[0] = 0x01; // binary 00001
            width = 5;
        }
        return;
    }
    width = 32;
    if (chipIr == chipir::kIdcode) {
        captured[0] = idcode;
        return;
    }
    if (chipIr != chipir::kDebugModule) {
        captured[0] = 0;
        width = 1;
        return;
    }
    // The low 7 bits of the command select the debug register; bit 0x200 marks a read, 0x100 arms
    // go, and 0x80 is passed to `Go` as its exit flag.
    const std::uint32_t select = command & 0x7F;
    if (select == dbgreg::kCpuScan) {
        width = 192;
        for (unsigned i = 0; i < 3; ++i) {
            // The six CPU-scan words go into three 64-bit words, the even word low.
            captured[i] = cpuScan[2 * i] | (std::uint64_t{cpuScan[2 * i + 1]} << 32);
        }
    } else if (select == dbgreg::kNexus) {
        // Nexus access alternates between two DR scans: an 8-bit select scan that captures 0, then
        // a 32-bit data scan of the register named by select bits 7..1.
        if (nexusData) {
            captured[0] = ReadNexus(nexusSelect >> 1);
        } else {
            captured[0] = 0;
            width = 8;
        }
    } else if (select == dbgreg::kJtagId || select == dbgreg::kControl ||
               (select >= dbgreg::kIac1 && select <= dbgreg::kIac4) || select == dbgreg::kDbsr ||
               select == dbgreg::kDbcr0) {
        captured[0] = ReadDebugRegister(select);
    } else {
        captured[0] = 0; // no register: one-bit bypass
        width = 1;
    }
}

void Board::Impl::Update(bool instructionPath) {
    if (instructionPath) {
        // A new instruction always restarts Nexus access at the select scan.
        nexusData = false;
        if (chipIr != chipir::kDebugModule || count == 5) {
            // The chip's 5-bit instruction register; a scan of exactly 5 bits reaches it even
            // while the debug module owns the instruction path.
            chipIr = static_cast<std::uint32_t>(count == 5 ? shifted[0] : ShiftedValue()) & 0x1F;
            goPending = false;
            return;
        }
        // Bit 0x100 of the command arms go, which runs at the end of the next DR update; a 5-bit
        // chip IR scan disarms it.
        command = static_cast<std::uint32_t>(ShiftedValue()) & 0x3FF;
        goPending = (command & 0x100) != 0;
        return;
    }
    if (chipIr != chipir::kDebugModule) {
        return; // IDCODE and BYPASS have nothing to update
    }
    const std::uint32_t select = command & 0x7F;
    const bool read = (command & 0x200) != 0;
    if (select == dbgreg::kNexus) {
        const auto value = static_cast<std::uint32_t>(ShiftedValue());
        // The select scan stores register (bits 7..1) and direction (bit 0 set for a write); the
        // data scan then writes that register, or for an RWD read moves on to the next buffered
        // word.
        if (!nexusData) {
            nexusSelect = value & 0xFF;
        } else if ((nexusSelect & 1) != 0) {
            WriteNexus(nexusSelect >> 1, value);
        } else if ((nexusSelect >> 1) == nexus::kRwd) {
            NexusDataRead();
        }
        nexusData = !nexusData;
    } else if (!read && select == dbgreg::kCpuScan) {
        ShiftedValue192(cpuScan);
    } else if (!read) {
        WriteDebugRegister(select, static_cast<std::uint32_t>(ShiftedValue()));
    }
    // Go runs after the same scan's register write, so a CPU-scan write loads the instruction
    // before `Go` executes it.
    if (goPending) {
        goPending = false;
        Go((command & 0x80) != 0);
    }
}

// ---------------------------------------------------------------- debug module

std::uint32_t Board::Impl::Status() const {
    // While reset is held, the core reports halted even though it is not in debug mode.
    return status::kClockRunning | status::kFixed | (error ? status::kError : 0) |
           (resetHeld ? status::kResetHeld : 0) | (debugMode || resetHeld ? status::kHalted : 0) |
           (debugMode ? status::kDebugMode : 0);
}

std::uint32_t Board::Impl::ReadDebugRegister(std::uint32_t select) const {
    switch (select) {
    case dbgreg::kJtagId:
        return idcode;
    case dbgreg::kControl:
        return control;
    case dbgreg::kDbsr:
        return core.SprStorage(spr::kDbsr);
    case dbgreg::kDbcr0:
        return core.SprStorage(spr::kDbcr0);
    default:
        if (select >= dbgreg::kIac1 && select <= dbgreg::kIac4) {
            // The four IAC debug registers map onto four consecutive SPRs starting at IAC1.
            return core.SprStorage(spr::kIac1 + select - dbgreg::kIac1);
        }
        return 0;
    }
}

void Board::Impl::WriteDebugRegister(std::uint32_t select, std::uint32_t value) {
    switch (select) {
    case dbgreg::kControl:
        control = value;
        break;
    case dbgreg::kDbsr:
        core.SprStorage(spr::kDbsr) &= ~value;
        break; // write one to clear
    case dbgreg::kDbcr0:
        core.SprStorage(spr::kDbcr0) = value;
        break;
    default:
        if (select >= dbgreg::kIac1 && select <= dbgreg::kIac4) {
            // The two low bits are dropped because `IacHit` compares whole words.
            core.SprStorage(spr::kIac1 + select - dbgreg::kIac1) = value & ~3u;
        }
        break;
    }
}

void Board::Impl::Go(bool exit) {
    if (!debugMode) {
        return; // go means nothing while the core runs or is held in reset
    }
    // Word 4 is the instruction, word 3 its PC, word 2 the MSR and word 0 the result register;
    // with the feed-forward bit in control word 5, a copy of word 0 is also passed to `Execute`.
    const std::uint32_t feed = cpuScan[0];
    core.msr = cpuScan[2];
    core.result = cpuScan[0];
    const bool feedForward = (cpuScan[5] & kCtlFeedForward) != 0;
    const std::uint32_t esr = core.SprStorage(spr::kEsr);
    const std::uint32_t dear = core.SprStorage(spr::kDear);
    const Core::Result r = core.Execute(cpuScan[4], cpuScan[3], feedForward ? &feed : nullptr);
    ++counters.instructions;
    if (r.trap != Trap::None) {
        // The core stays in debug mode; nothing vectors, so the fault leaves no trace in the
        // syndrome registers either.
        core.SprStorage(spr::kEsr) = esr;
        core.SprStorage(spr::kDear) = dear;
        error = true;
        return;
    }
    error = false;
    // The results go back into the CPU-scan words, so the next capture reads the new result, MSR
    // and PC.
    cpuScan[0] = core.result;
    cpuScan[2] = core.msr;
    cpuScan[3] = r.nextPc;
    // Exit leaves debug mode only while the debug request is clear; with it set, the core stays
    // halted after each instruction.
    if (exit && (control & kControlDebugRequest) == 0) {
        LeaveDebugMode(r.nextPc);
    }
}

void Board::Impl::EnterDebugMode() {
    debugMode = true;
    std::uint32_t word = kNop;
    // If the word at the PC cannot be fetched, the instruction slot holds `kNop` instead.
    if (!core.FetchWord(core.pc, word)) {
        word = kNop;
    }
    cpuScan = {0, 0, core.msr, core.pc, word, 0};
}

void Board::Impl::LeaveDebugMode(std::uint32_t nextPc) {
    debugMode = false;
    core.pc = nextPc;
}

bool Board::Impl::IacHit() {
    const std::uint32_t dbcr0 = core.SprStorage(spr::kDbcr0);
    // Both the EDM bit and at least one comparator enable must be set, or no comparator is looked
    // at.
    if ((dbcr0 & kDbcr0Edm) == 0 || (dbcr0 & 0x00F00000) == 0) {
        return false;
    }
    // Every enabled comparator that matches records its event; the two address bits below a
    // word do not take part in the compare.
    std::uint32_t events = 0;
    for (unsigned k = 0; k < 4; ++k) {
        if ((dbcr0 & kIacBits[k]) != 0 && (core.SprStorage(spr::kIac1 + k) & ~3u) == core.pc) {
            events |= kIacBits[k];
        }
    }
    // Events are ORed into DBSR and stay there until a write-one-to-clear through the debug
    // register.
    core.SprStorage(spr::kDbsr) |= events;
    return events != 0;
}

void Board::Impl::Run(std::uint64_t slots) {
    const bool canHalt = !Has(faults, Fault::NeverHalts);
    if (canHalt && (control & kControlDebugRequest) != 0) {
        // A halt uses up the rest of the slots, so `bus.cycles` advances by `slots` either way.
        bus.cycles += slots;
        EnterDebugMode();
        return;
    }
    for (std::uint64_t i = 0; i < slots; ++i) {
        ++bus.cycles;
        // The compare runs before `Step`, so the core halts before the matching instruction
        // executes. Example: 10 slots with a hit at i = 3 adds 4 cycles in the loop plus 6 here,
        // 10 in all.
        if (canHalt && IacHit()) {
            bus.cycles += slots - i - 1;
            EnterDebugMode();
            return;
        }
        core.Step();
        ++counters.instructions;
    }
}

// ---------------------------------------------------------------- Nexus read/write access

std::uint32_t Board::Impl::ReadNexus(std::uint32_t reg) const {
    switch (reg) {
    case nexus::kRwcs:
        return rwcs;
    case nexus::kRwa:
        return rwa;
    case nexus::kRwd: {
        // Past the buffered words, or with no transfer at all, RWD reads back the last value
        // stored in `rwd`.
        if (rwIndex >= rwWords) {
            return rwd;
        }
        std::uint32_t word = 0; // lowest address in bits 7..0
        for (unsigned j = 0; j < 4; ++j) {
            word |= std::uint32_t{rwBuffer[4 * rwIndex + j]} << (8 * j);
        }
        return word;
    }
    default:
        return 0;
    }
}

void Board::Impl::WriteNexus(std::uint32_t reg, std::uint32_t value) {
    switch (reg) {
    case nexus::kRwcs:
        // DONE and ERR cannot be written; they are set only by the access. Any RWCS write abandons
        // a transfer in progress.
        rwcs = value & ~(nexus::kDone | nexus::kErr);
        rwWords = rwIndex = 0;
        if ((value & nexus::kStart) != 0) {
            StartNexusAccess();
        }
        break;
    case nexus::kRwa:
        rwa = value;
        break;
    case nexus::kRwd:
        rwd = value;
        // During a write transfer each RWD write fills the next buffer word, and the last one
        // sends the buffer to the bus; at other times the write only sets `rwd`.
        if (rwIndex < rwWords && (rwcs & nexus::kWrite) != 0) {
            for (unsigned j = 0; j < 4; ++j) {
                rwBuffer[4 * rwIndex + j] = static_cast<std::uint8_t>(value >> (8 * j));
            }
            if (++rwIndex == rwWords) {
                FinishNexusWrite();
            }
        }
        break;
    default:
        break;
    }
}

void Board::Impl::NexusDataRead() {
    // Runs at the end of an RWD read scan. Example: a two-word read captures word 0 then word 1,
    // and later scans keep returning word 1.
    if (rwIndex < rwWords && (rwcs & nexus::kWrite) == 0) {
        rwd = ReadNexus(nexus::kRwd);
        ++rwIndex;
    }
}

namespace {

struct Transfer {
    unsigned unit;  // bytes per access
    unsigned total; // bytes in all
    // Bytes per bus access: the access size, a doubleword going out as two words.
    unsigned Step() const { return unit < 4 ? unit : 4; }
};

// The accesses that RWCS asks for, or nothing when they cannot be made.
std::optional<Transfer> Plan(std::uint32_t rwcs, std::uint32_t address) {
    // The access size sits in RWCS bits 29..27 and the access count in bits 15..2; a count of 0
    // means one access.
    const unsigned size = (rwcs >> 27) & 7;
    const unsigned accesses = (rwcs >> 2) & 0x3FFF;
    if (size > 3) {
        return std::nullopt;
    }
    const unsigned unit = 1u << size;
    const unsigned total = (accesses == 0 ? 1 : accesses) * unit;
    // Example: size 3 with a count of 4 gives 8-byte units and 32 bytes, which is accepted; a
    // count of 5 (40 bytes) is refused, and so is address 0x1004 with 8-byte units because it is
    // not aligned.
    if (total > 32 || (address & (unit - 1)) != 0) {
        return std::nullopt;
    }
    return Transfer{unit, total};
}

} // namespace

void Board::Impl::StartNexusAccess() {
    const auto plan = Plan(rwcs, rwa);
    if (!plan) {
        rwcs |= nexus::kErr;
        return;
    }
    rwBuffer.fill(0);
    // The byte total is rounded up to whole RWD words, so a 2-byte transfer uses one word.
    rwWords = (plan->total + 3) / 4;
    rwIndex = 0;
    if ((rwcs & nexus::kWrite) != 0) {
        return; // done once the last RWD word has been written
    }
    const unsigned size = plan->Step();
    for (unsigned offset = 0; offset < plan->total; offset += size) {
        std::uint32_t value = 0;
        if (!bus.Read(rwa + offset, size, value)) {
            rwcs |= nexus::kErr;
            // A failed bus read sets ERR, leaves DONE clear and offers no buffered words.
            rwWords = 0;
            return;
        }
        for (unsigned j = 0; j < size; ++j) {
            // The most significant byte of each bus value goes to the lowest address, e.g.
            // 0x11223344 becomes 11 22 33 44, which RWD then reads as 0x44332211.
            rwBuffer[offset + j] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - j)));
        }
    }
    rwcs |= nexus::kDone;
    // RWD is preloaded with the first word, so it is ready before any data scan.
    rwd = ReadNexus(nexus::kRwd);
    if (plan->unit == 8)
        ++counters.nexusReadBursts;
    else if (plan->unit == 4)
        ++counters.nexusReadWords;
    else if (plan->unit == 2)
        ++counters.nexusReadHalfwords;
    else
        ++counters.nexusReadBytes;
}

void Board::Impl::FinishNexusWrite() {
    // The plan is worked out again from RWCS and RWA as they stand now.
    const auto plan = Plan(rwcs, rwa);
    bool ok = plan.has_value();
    const unsigned size = ok ? plan->Step() : 4;
    for (unsigned offset = 0; ok && offset < plan->total; offset += size) {
        std::uint32_t value = 0;
        for (unsigned j = 0; j < size; ++j) {
            // The bytes are put back together most significant first, the reverse of a read; the
            // first failing bus write stops the transfer, and the writes before it stay done.
            value = (value << 8) | rwBuffer[offset + j];
        }
        ok = bus.Write(rwa + offset, size, value);
    }
    rwcs |= ok ? nexus::kDone : nexus::kErr;
    rwWords = rwIndex = 0;
}

// ---------------------------------------------------------------- the Board

Board::Board() : m_impl(new Impl) {
    m_impl->PowerOn(BoardConfig{});
}

Board::~Board() {
    delete m_impl;
}

bool Board::Clock(bool tms, bool tdi) {
    Impl& b = *m_impl;
    // Scheduled faults are applied before anything else, so a fault due on this clock already
    // affects this clock's TDO.
    b.ApplyScheduledFaults();
    ++b.tckSincePowerOn;
    ++b.counters.tck;
    // The core still advances, but the TAP sees nothing and TDO is fixed.
    if ((b.faults & kTdoFaults) != 0) { // cable unplugged: only the core goes on
        b.Advance();
        return Has(b.faults, Fault::TdoStuckHigh);
    }
    const TapState state = b.tap;
    bool tdo = true; // not driven: the pull-up
    if (state == S::ShiftDr || state == S::ShiftIr) {
        const std::uint64_t n = b.count;
        // The scan first shifts out the captured bits, then the TDI bits shifted in, delayed by
        // `width` clocks; with 1-bit bypass, TDO on clock n is TDI from clock n-1.
        if (n < b.width) {
            tdo = ((b.captured[n >> 6] >> (n & 63)) & 1) != 0;
        } else {
            const std::uint64_t k = n - b.width;
            tdo = ((b.shifted[(k >> 6) & 3] >> (k & 63)) & 1) != 0;
        }
        std::uint64_t& slot = b.shifted[(n >> 6) & 3];
        // Each 64-bit slot of the ring is cleared when its first bit arrives, so bits from 256
        // clocks earlier do not mix in.
        if ((n & 63) == 0) {
            slot = 0;
        }
        slot |= std::uint64_t{tdi} << (n & 63);
        b.count = n + 1;
    } else if (state == S::CaptureDr) {
        b.Capture(false);
    } else if (state == S::CaptureIr) {
        b.Capture(true);
    }
    const TapState next = NextTapState(state, tms);
    b.tap = next;
    if (next == S::UpdateDr) {
        b.Update(false);
    } else if (next == S::UpdateIr) {
        b.Update(true);
    } else if (next == S::TestLogicReset) {
        b.chipIr = chipir::kIdcode; // the chip owns the instruction path again
        b.goPending = false;
        b.nexusData = false;
    }
    // The core advances on every clock, whatever the TAP did.
    b.Advance();
    return tdo;
}

void Board::SetReset(bool active) {
    // A scheduled unplug fault that is due blocks the reset line as well.
    m_impl->ApplyScheduledFaults();
    if ((m_impl->faults & kTdoFaults) != 0) {
        return; // the reset line goes through the unplugged cable too
    }
    m_impl->DriveReset(active);
}

std::mutex& Board::Mutex() {
    return m_impl->mutex;
}

void Board::Reset(const BoardConfig& config) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->PowerOn(config);
}

bool Board::ResetFromEnvironment(std::string* error) {
    // On any failure the default board is put in place before returning false.
    const auto fail = [&](const std::string& text) {
        if (error != nullptr) {
            *error = text;
        }
        Reset(BoardConfig{});
        return false;
    };
    const char* path = std::getenv("VRKSIM_BOARD");
    if (path == nullptr || *path == '\0') {
        Reset(BoardConfig{});
        return true;
    }
    // The board file itself may be no larger than the largest flash of any part.
    const std::uint64_t limit = LargestFlashSize();
    std::vector<std::uint8_t> text;
    const FileRead board = ReadFile(path, limit, text);
    if (board != FileRead::Ok) {
        return fail(ReadError(board, "board file", path, limit));
    }
    std::string parseError;
    const auto config = ParseBoardConfig(std::string(text.begin(), text.end()), &parseError);
    if (!config) {
        return fail(std::string(path) + ": " + parseError);
    }
    if (!config->flashImage.empty()) {
        // `FindPart` cannot return null here: parsing rejects unknown parts, and the default part
        // is one the parser accepts.
        const std::uint32_t flashSize = FindPart(config->partNumber)->flashSize;
        std::vector<std::uint8_t> image;
        // The image is read here only to report errors; `PowerOn` reads it again.
        const FileRead read = ReadFile(config->flashImage, flashSize, image);
        if (read == FileRead::TooLarge) {
            return fail("flash image '" + config->flashImage + "' is larger than the flash (" +
                        std::to_string(flashSize) + " bytes)");
        }
        if (read != FileRead::Ok) {
            return fail(ReadError(read, "flash image", config->flashImage, flashSize));
        }
    }
    Reset(*config);
    return true;
}

const BoardConfig& Board::Config() const {
    return m_impl->config;
}

std::uint32_t Board::FlashSize() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->bus.FlashSize();
}

std::uint32_t Board::SramSize() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->bus.SramSize();
}

bool Board::ReadMemory(std::uint32_t address, std::span<std::uint8_t> out) const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->bus.ReadRaw(address, out);
}

bool Board::WriteMemory(std::uint32_t address, std::span<const std::uint8_t> data) {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->bus.WriteRaw(address, data);
}

void Board::SetFaults(std::uint32_t faults) {
    std::lock_guard lock(m_impl->mutex);
    // Setting faults directly cancels any pending schedule.
    m_impl->faults = faults;
    m_impl->faultsScheduled = false;
}

void Board::ScheduleFaults(std::uint32_t faults, std::uint64_t afterTck) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faultsScheduled = true;
    m_impl->scheduledFaults = faults;
    // The due count is relative to the TCK clocked since power-on; applying at once lets
    // `afterTck` 0 take effect immediately.
    m_impl->faultsAtTck = m_impl->tckSincePowerOn + afterTck;
    m_impl->ApplyScheduledFaults();
}

std::uint32_t Board::Faults() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->faults;
}

// Returns the live counters without taking the lock.
Counters& Board::Count() {
    return m_impl->counters;
}

void Board::ResetCounters() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->counters = Counters{};
}

Board& TheBoard() {
    // The board is built once on first use and never deleted; if the environment's board file
    // fails, the message is printed and the default board that `ResetFromEnvironment` installed
    // stays.
    static Board* board = [] {
        auto* b = new Board;
        std::string error;
        if (!b->ResetFromEnvironment(&error)) {
            std::fprintf(stderr, "vrksim: %s; using the default board\n", error.c_str());
        }
        return b;
    }();
    return *board;
}

} // namespace vrksim

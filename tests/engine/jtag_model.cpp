/*
 * Models a JTAG chain for the engine tests. TapTracker steps the TAP state machine one clock at a
 * time. It asks its TapTarget for the captured value only on the first Shift clock, collects the
 * TDI bits, and hands them to the target on the clock that enters Update-DR or Update-IR.
 * TraceRecorder turns each non-empty update into text through ScanText. ScriptedTarget instead
 * decodes the scans into chip instructions, debug-module commands, Nexus select/data pairs and CPU
 * scan images, which it runs against a sparse byte map. Exchange replays one packed exchange
 * through a tracker, and the two log decoders turn recorded fake calls into the same scan-text
 * traces.
 */
#include "tests/engine/jtag_model.h"

#include <cstdio>

namespace enginetest {

namespace {

using S = vrksim::TapState;

// Counts from bit 0 of word 0. A bit past the end reads as 0, so an empty or short capture shifts
// out zeros instead of failing.
bool GetBit(const Bits& bits, int i) {
    const auto word = static_cast<std::size_t>(i / 32);
    return word < bits.size() && ((bits[word] >> (i % 32)) & 1u) != 0;
}

// Grows the vector as needed but only ever sets bits, so callers must start from a cleared vector.
// For example, i = 33 resizes an empty vector to two words and sets bit 1 of word 1.
void SetBit(Bits& bits, int i, bool value) {
    const auto word = static_cast<std::size_t>(i / 32);
    if (bits.size() <= word) {
        bits.resize(word + 1, 0);
    }
    if (value) {
        bits[word] |= 1u << (i % 32);
    }
}

// An empty value counts as 0, which is what TraceRecorder's empty captures and zero-length scans
// rely on.
std::uint32_t Word0(const Bits& bits) {
    return bits.empty() ? 0 : bits[0];
}

// b[0] is the least significant byte: the bytes {0x78, 0x56, 0x34, 0x12} give 0x12345678.
std::uint32_t LittleEndian(const std::uint8_t* b) {
    return b[0] | static_cast<std::uint32_t>(b[1]) << 8 | static_cast<std::uint32_t>(b[2]) << 16 |
           static_cast<std::uint32_t>(b[3]) << 24;
}

} // namespace

// ---- TAP ----

bool TapTracker::Clock(bool tms, bool tdi) {
    bool tdo = false;
    // Every state ordered at or after SelectIr counts as the instruction path, which decides
    // whether the target is asked for an IR or a DR capture.
    const bool instruction = m_state >= S::SelectIr;
    // The Capture clock only resets the scan. The target is asked later, so a pass through Capture
    // that shifts no bit never calls Capture on the target.
    if (m_state == S::CaptureDr || m_state == S::CaptureIr) {
        m_captured = false;
        m_capture.clear();
        m_shifted.clear();
        m_bit = 0;
    } else if (m_state == S::ShiftDr || m_state == S::ShiftIr) {
        // Bit m_bit of the capture goes out on TDO while TDI is stored at the same index. After n
        // shift clocks, m_bit is n, which is the bit count handed to Update.
        if (!m_captured) {
            m_capture = m_target.Capture(instruction);
            m_captured = true;
        }
        tdo = GetBit(m_capture, m_bit);
        SetBit(m_shifted, m_bit, tdi);
        ++m_bit;
    }
    const S next = vrksim::NextTapState(m_state, tms);
    // The update fires on the clock whose next state is Update-xR. Clearing afterwards means a
    // later pass through Update without shifting reports zero bits, which both targets ignore.
    if (next == S::UpdateDr || next == S::UpdateIr) {
        m_target.Update(next == S::UpdateIr, m_bit, m_shifted);
        m_bit = 0;
        m_shifted.clear();
    }
    m_state = next;
    return tdo;
}

// Clock i takes bit i of tms and tdi, least significant bit first. Its sampled TDO lands at bit 16
// - count + i, so the samples fill the top count bits in order. With count 4, clocks 0 to 3 land
// in bits 12 to 15.
std::uint16_t Exchange(TapTracker& tap, std::uint16_t tms, std::uint16_t tdi, std::uint8_t count) {
    std::uint32_t result = 0;
    for (int i = 0; i < count; ++i) {
        if (tap.Clock(((tms >> i) & 1u) != 0, ((tdi >> i) & 1u) != 0)) {
            result |= 1u << (16 - count + i);
        }
    }
    return static_cast<std::uint16_t>(result);
}

// Writes "IR" or "DR", the bit count, a colon and hex digits. A 10-bit instruction holding 0x202
// prints as "IR10:202". Wider scans print every 32-bit word as eight digits, word 0 first, joined
// by underscores, with missing words printed as zero.
std::string ScanText(bool instruction, int bits, const Bits& value) {
    std::string text = instruction ? "IR" : "DR";
    text += std::to_string(bits) + ":";
    char buffer[16];
    if (bits <= 32) {
        // A 32-bit scan needs its own mask because shifting 1u by 32 is undefined. Narrower scans
        // keep only their low bits and print (bits + 3) / 4 digits.
        const std::uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        std::snprintf(buffer, sizeof buffer, "%0*X", (bits + 3) / 4, Word0(value) & mask);
        return text + buffer;
    }
    for (int w = 0; w < (bits + 31) / 32; ++w) {
        const auto index = static_cast<std::size_t>(w);
        std::snprintf(buffer, sizeof buffer, "%s%08X", w == 0 ? "" : "_",
                      index < value.size() ? value[index] : 0u);
        text += buffer;
    }
    return text;
}

// Scans with no bits are dropped. Its Capture returns an empty value, so every TDO bit it yields
// is 0.
void TraceRecorder::Update(bool instruction, int bits, const Bits& value) {
    if (bits > 0) {
        trace.push_back(ScanText(instruction, bits, value));
    }
}

// ---- scripted target ----

std::uint32_t ScriptedTarget::Status() {
    // Scripted values are used first, in order. After that, the status is built from 0x201, plus
    // bit 3 in debug mode and bit 8 when the last executed image failed a load. With haltsAtTest
    // 2, debug mode shows once one status command has been counted.
    if (!statusScript.empty()) {
        const std::uint32_t status = statusScript.front();
        statusScript.pop_front();
        return status;
    }
    const bool debug = haltsAtTest > 0 ? statusCommands + 1 >= haltsAtTest : halted;
    return 0x201u | (debug ? 0x008u : 0u) | (m_lastFailed ? 0x100u : 0u);
}

Bits ScriptedTarget::Capture(bool instruction) {
    if (instruction) {
        // Until chip instruction 0x11 selects the debug module, IR captures answer 0x01. After
        // that, every IR capture counts toward statusCaptures and returns the status.
        if (!m_debugSelected) {
            return {0x01};
        }
        ++statusCaptures;
        return {Status()};
    }
    // After a chip instruction, a DR capture returns the IDCODE only for chip instruction 1, and 0
    // for every other instruction.
    if (m_lastInstructionChip) {
        return {m_chipInstruction == 1 ? idcode : 0u};
    }
    const std::uint32_t reg = m_command & 0x7F;
    const bool read = (m_command & 0x200) != 0;
    // On register 0x7C the select half of each select/data pair captures 0, and only the data half
    // reads Nexus.
    if (reg == 0x7C) {
        return {m_expectSelect ? 0u : NexusRead()};
    }
    // Word 3 of the returned CPU scan image is replaced by the scripted pc. This relies on
    // m_cpuScan always holding six words.
    if (read && reg == 16) {
        Bits image = m_cpuScan;
        image[3] = pc;
        return image;
    }
    if (read) {
        // The map's operator[] inserts and returns 0 for a register that was never written.
        return {debugRegisters[reg]};
    }
    return {0};
}

// Select 0x0E reads RWCS from the script first, then rwcsFixed when it is non-zero, and otherwise
// returns the last written RWCS with its low two bits forced to 01. Select 0x14 pops the queued
// read data and returns 0 once the queue is drained.
std::uint32_t ScriptedTarget::NexusRead() {
    if (m_select == 0x0E) {
        ++rwcsReads;
        if (!rwcsScript.empty()) {
            const std::uint32_t value = rwcsScript.front();
            rwcsScript.pop_front();
            return value;
        }
        return rwcsFixed != 0 ? rwcsFixed : (m_rwcs & ~3u) | 1u;
    }
    if (m_select == 0x14) {
        ++rwdReads;
        if (m_rwdOut.empty()) {
            return 0;
        }
        const std::uint32_t value = m_rwdOut.front();
        m_rwdOut.pop_front();
        return value;
    }
    return 0;
}

void ScriptedTarget::Update(bool instruction, int bits, const Bits& value) {
    if (bits == 0) {
        return;
    }
    if (instruction) {
        UpdateInstruction(bits, Word0(value));
    } else {
        UpdateData(bits, value);
    }
}

// A 5-bit scan, or any scan before the debug module is selected, goes to the chip, and chip
// instruction 0x11 selects the module. Later scans keep 10 bits: the low seven name a register,
// 0x200 marks a read and 0x100 marks an execute. A command on register 0x7C restarts the
// select/data toggle.
void ScriptedTarget::UpdateInstruction(int bits, std::uint32_t value) {
    if (bits == 5 || !m_debugSelected) {
        m_chipInstruction = value & 0x1F;
        m_lastInstructionChip = true;
        if (m_chipInstruction == 0x11) {
            m_debugSelected = true;
        }
        return;
    }
    m_lastInstructionChip = false;
    m_command = value & 0x3FF;
    if (m_command == 0x202 || m_command == 0xCA) {
        ++statusCommands;
    }
    if ((m_command & 0x7F) == 0x7C) {
        m_expectSelect = true;
    }
}

// On register 0x7C, data scans alternate between a select and its data, and the data is written
// only when bit 0 of the select is set. Select 0x0F makes the next scan an RWCS write, while
// select 0x0E leaves the next scan to the read path.
void ScriptedTarget::UpdateData(int /*bits*/, const Bits& value) {
    if (m_lastInstructionChip) {
        return;
    }
    const std::uint32_t reg = m_command & 0x7F;
    if (reg == 0x7C) {
        if (m_expectSelect) {
            m_select = static_cast<std::uint8_t>(Word0(value) & 0xFF);
        } else if ((m_select & 1u) != 0) {
            NexusWrite(Word0(value));
        }
        m_expectSelect = !m_expectSelect;
        return;
    }
    // The execute flag wins over the read flag. It runs the stored CPU scan image and ignores the
    // shifted value.
    if ((m_command & 0x100) != 0) {
        Execute(m_cpuScan);
        return;
    }
    if ((m_command & 0x200) != 0) {
        return;
    }
    if (reg == 16) {
        // The image is padded to six words so that Execute and Capture can index words 0 to 5
        // safely.
        m_cpuScan = value;
        m_cpuScan.resize(6, 0);
        return;
    }
    registerWrites.emplace_back(reg, Word0(value));
    statusCommandsAtWrite.push_back(statusCommands);
    debugRegisters[reg] = Word0(value);
}

void ScriptedTarget::NexusWrite(std::uint32_t value) {
    // The size and burst fields come from the RWCS as it was before this write.
    const std::uint32_t size = (m_rwcs >> 27) & 7;
    const bool burst = (m_rwcs & 0x00200000) != 0;
    switch (m_select) {
    case 0x13:
        m_rwa = value;
        break;
    case 0x0F:
        m_rwcs = value;
        m_rwdOut.clear();
        m_burstIn.clear();
        // An RWCS write with bit 31 set and bit 30 clear reads memory at once. It reads eight
        // words when the burst bit is set and one word otherwise, assembling each word
        // little-endian at RWA + 4k and masking it to 8, 16 or 32 bits. RWA itself is not
        // advanced.
        if ((value & 0x80000000) != 0 && (value & 0x40000000) == 0) {
            const int words = (value & 0x00200000) != 0 ? 8 : 1;
            for (int k = 0; k < words; ++k) {
                const std::uint32_t a = m_rwa + 4u * static_cast<std::uint32_t>(k);
                const std::uint8_t b[4] = {Byte(a), Byte(a + 1), Byte(a + 2), Byte(a + 3)};
                const std::uint32_t sizeMask = ((value >> 27) & 7) == 0   ? 0xFFu
                                               : ((value >> 27) & 7) == 1 ? 0xFFFFu
                                                                          : 0xFFFFFFFFu;
                m_rwdOut.push_back(LittleEndian(b) & sizeMask);
            }
        }
        break;
    case 0x15:
        // In burst mode, data words collect until there are eight and are then stored
        // little-endian at RWA through RWA + 31. A single write stores 1, 2 or 4 bytes at RWA.
        if (burst) {
            m_burstIn.push_back(value);
            if (m_burstIn.size() == 8) {
                for (std::uint32_t k = 0; k < 8; ++k) {
                    for (std::uint32_t i = 0; i < 4; ++i) {
                        m_memory[m_rwa + 4 * k + i] =
                            static_cast<std::uint8_t>(m_burstIn[k] >> (8 * i));
                    }
                }
                m_burstIn.clear();
            }
        } else {
            const std::uint32_t bytes = size == 0 ? 1 : size == 1 ? 2 : 4;
            for (std::uint32_t i = 0; i < bytes; ++i) {
                m_memory[m_rwa + i] = static_cast<std::uint8_t>(value >> (8 * i));
            }
        }
        break;
    default:
        break;
    }
}

// Reads big-endian: the first byte is the most significant. Bytes 0x12 and 0x34 stored at an
// address give 0x1234 for a 2-byte load, and bytes never stored read as 0.
std::uint32_t ScriptedTarget::Load(std::uint32_t address, int bytes) const {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | Byte(address + static_cast<std::uint32_t>(i));
    }
    return value;
}

// Image word 0 is the fed data, word 3 the PC, word 4 the instruction and word 5 the control word.
// Control bit 0x400 feeds word 0 in place of the source or base GPR. The failure flag is cleared
// first, so only a failing load in this image sets status bit 8.
void ScriptedTarget::Execute(const Bits& image) {
    const std::uint32_t w0 = image[0];
    const std::uint32_t ir = image[4];
    const bool feed = (image[5] & 0x400) != 0;
    executed.push_back({w0, image[3], ir, image[5]});
    m_lastFailed = false;
    const std::uint32_t opcode = ir >> 26;
    const std::uint32_t rs = (ir >> 21) & 31;
    const std::uint32_t ra = (ir >> 16) & 31;
    std::uint32_t result = 0;
    switch (opcode) {
    case 24: { // ori
        gpr[ra] = (feed ? w0 : gpr[rs]) | (ir & 0xFFFF);
        result = gpr[ra];
        break;
    }
    case 31:
        // The 10-bit SPR field has its two 5-bit halves swapped. For example, field 0x213 gives
        // (19 << 5) | 16 = 624.
        if ((ir & 0x7FE) == 0x3A6) { // mtspr
            const std::uint32_t field = (ir >> 11) & 0x3FF;
            const std::uint32_t number = ((field & 0x1F) << 5) | (field >> 5);
            result = feed ? w0 : gpr[rs];
            spr[number] = result;
            sprOrder.push_back(number);
        } else if (ir == 0x7C0007A4) { // tlbwe
            // Records SPRs 624 to 627 as written so far. An SPR that was never written is inserted
            // as 0.
            tlbWrites.push_back({spr[624], spr[625], spr[626], spr[627]});
        }
        break;
    case 47: // stmw
        stmwBases.push_back(feed ? w0 : gpr[ra]);
        break;
    case 32:   // lwz
    case 40:   // lhz
    case 34: { // lbz
        // With loadsFail set, a load leaves the GPR untouched and the result at 0.
        if (loadsFail) {
            m_lastFailed = true;
            break;
        }
        const std::uint32_t base = feed ? w0 : gpr[ra];
        // The displacement is sign-extended, so 0xFFFC gives a base minus 4.
        const auto offset = static_cast<std::uint32_t>(static_cast<std::int16_t>(ir & 0xFFFF));
        result = Load(base + offset, opcode == 32 ? 4 : opcode == 40 ? 2 : 1);
        gpr[rs] = result;
        break;
    }
    default:
        break;
    }
    // The result goes back to word 0 so that a following read of register 16 shows it. Opcodes
    // that produce no result leave 0 there.
    m_cpuScan[0] = result;
}

void ScriptedTarget::StoreBytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        m_memory[address + static_cast<std::uint32_t>(i)] = bytes[i];
    }
}

// Stores the word big-endian, matching Load and Word.
void ScriptedTarget::StoreWord(std::uint32_t address, std::uint32_t value) {
    StoreBytes(address,
               {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

std::uint8_t ScriptedTarget::Byte(std::uint32_t address) const {
    const auto it = m_memory.find(address);
    // Uses find rather than operator[], so reading an address never adds it to the map.
    return it == m_memory.end() ? 0 : it->second;
}

std::uint32_t ScriptedTarget::Word(std::uint32_t address) const {
    return Load(address, 4);
}

// ---- log decoding ----

std::vector<std::string> DecodePeLog(const std::vector<fakes::Call>& calls) {
    // One tracker sees every exchange in log order, starting from RunTestIdle. This lets scans
    // that span several exchanges be rebuilt, with FLUSH marking each point where the queue was
    // processed.
    TraceRecorder recorder;
    TapTracker tap(recorder);
    for (const fakes::Call& call : calls) {
        // Queued and immediate exchanges are replayed alike, where they were logged, taking args
        // 0, 1 and 2 as TMS, TDI and count.
        if (call.name == "data_exchange16" || call.name == "queue_data_exchange16") {
            Exchange(tap, static_cast<std::uint16_t>(call.args[0]),
                     static_cast<std::uint16_t>(call.args[1]),
                     static_cast<std::uint8_t>(call.args[2]));
        } else if (call.name == "process_all_queued_exchanges") {
            recorder.trace.push_back(kFlush);
        }
    }
    return recorder.trace;
}

std::vector<std::string> DecodeMacraigorLog(const std::vector<fakes::Call>& calls) {
    std::vector<std::string> trace;
    for (const fakes::Call& call : calls) {
        if (call.name != "scan_io") {
            continue;
        }
        // A zero args[0] means an instruction scan. Byte i fills bits 8 * (i % 4) of word i / 4,
        // so the bytes {0x02, 0x02} in a 10-bit instruction scan give "IR10:202".
        const int bits = static_cast<int>(call.args[1]);
        Bits value((bits + 31) / 32, 0);
        for (std::size_t i = 0; i < call.bytes.size(); ++i) {
            value[i / 4] |= static_cast<std::uint32_t>(call.bytes[i]) << (8 * (i % 4));
        }
        trace.push_back(ScanText(call.args[0] == 0, bits, value));
    }
    return trace;
}

} // namespace enginetest

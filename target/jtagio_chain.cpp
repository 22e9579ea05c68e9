// The scan-chain description of jtagio: a device table and two pattern tables, and the
// building and splitting of scan vectors for chains of several devices.
#include "target/jtagio.h"

#include <algorithm>
#include <cstring>

// Device table. The vector functions use only the first nJtagChainCount entries.
JtagDevice aJtagChain[kJtagMaxDevices] = {};
int nJtagChainCount = 0;
// Device addressed by jtagio_get_chain_info and the pattern setters. It can lie at or beyond
// nJtagChainCount, because jtagio_set_chain_index accepts any value from 0 to 99.
int nJtagChainIndex = 0;
// Pattern tables indexed by device. Each pair owns heap copies of its patterns.
JtagPatternPair aJtagPatternA[kJtagMaxDevices];
JtagPatternPair aJtagPatternB[kJtagMaxDevices];

namespace {

// Every build and extract function refuses devices outside 0 to count - 1.
bool InChain(int device) {
    return device >= 0 && device < nJtagChainCount;
}

// Lengths are summed in 64 bits: a hundred devices of up to 2^32 - 1 bits each cannot wrap.
std::uint64_t IrLengthBefore(int device) {
    std::uint64_t sum = 0;
    for (int i = 0; i < device; ++i)
        sum += aJtagChain[i].irLength;
    return sum;
}

// Bypass lengths of devices 0 to device - 1, which is where the device's bits start in a DR
// vector. With bypass lengths 1, 1, 1 and device 2, the result is 2.
std::uint64_t DrBypassBefore(int device) {
    std::uint64_t sum = 0;
    for (int i = 0; i < device; ++i)
        sum += aJtagChain[i].drBypassLength;
    return sum;
}

// A vector, or a bit position in one, must be addressable with the 32-bit offsets of the
// bit copies.
constexpr std::uint64_t kMaxVectorBits = 0xFFFFFFFF;

// Rounds up: 9 bits need 2 bytes, and 0 bits need none.
std::size_t BytesFor(std::uint64_t bits) {
    return static_cast<std::size_t>((bits + 7) / 8);
}

// Bit 0 is the least significant bit of byte 0, so bit 10 is bit 2 of byte 1.
bool GetBit(const std::uint8_t* bytes, std::uint32_t bit) {
    return ((bytes[bit / 8] >> (bit % 8)) & 1u) != 0;
}

void SetBit(std::uint8_t* bytes, std::uint32_t bit, bool value) {
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    if (value)
        bytes[bit / 8] = static_cast<std::uint8_t>(bytes[bit / 8] | mask);
    else
        bytes[bit / 8] = static_cast<std::uint8_t>(bytes[bit / 8] & ~mask);
}

// Writes `bits` ones at `offset`.
void FillOnes(std::uint8_t* vector, std::uint32_t bits, std::uint32_t offset) {
    for (std::uint32_t i = 0; i < bits; ++i)
        SetBit(vector, offset + i, true);
}

JtagPattern CopyPattern(std::uint32_t bits, const std::uint8_t* pattern) {
    JtagPattern copy;
    // Zero bits or a null pattern gives an empty entry with null data.
    if (bits == 0 || pattern == nullptr)
        return copy;
    copy.bits = bits;
    copy.data = std::make_unique<std::uint8_t[]>(BytesFor(bits));
    // Copies whole bytes, so the caller's pattern must hold (bits + 7) / 8 bytes.
    std::memcpy(copy.data.get(), pattern, BytesFor(bits));
    return copy;
}

void SetPair(JtagPatternPair* table, std::uint32_t bits1, const std::uint8_t* pattern1,
             std::uint32_t bits2, const std::uint8_t* pattern2) {
    // Stores at nJtagChainIndex, not at a device argument. Replacing the pair frees the previous
    // copies.
    JtagPatternPair& entry = table[nJtagChainIndex];
    entry.first = CopyPattern(bits1, pattern1);
    entry.second = CopyPattern(bits2, pattern2);
}

void GetPair(const JtagPatternPair* table, int device, std::uint32_t* bits1,
             const std::uint8_t** pattern1, std::uint32_t* bits2, const std::uint8_t** pattern2) {
    // An index outside 0-99 reports an empty pair: zero bits and null pointers. The returned
    // pointers stay owned by the table and change when that device's pair is set again.
    const bool valid = device >= 0 && device < kJtagMaxDevices;
    const JtagPatternPair empty;
    const JtagPatternPair& entry = valid ? table[device] : empty;
    *bits1 = entry.first.bits;
    *pattern1 = entry.first.data.get();
    *bits2 = entry.second.bits;
    *pattern2 = entry.second.data.get();
}

bool Extract(std::span<const std::uint8_t> captured, std::uint64_t start, std::uint32_t count,
             std::span<std::uint8_t> result) {
    const std::uint64_t end = start + count;
    // end is summed in 64 bits, so offset plus count cannot wrap. The captured span must cover
    // bits up to end - 1, and the result must hold count bits. For start 30 and count 5, that
    // means 5 captured bytes and 1 result byte.
    if (end > kMaxVectorBits || BytesFor(end) > captured.size() || BytesFor(count) > result.size())
        return false;
    jtagio_copy_bits_out(captured.data(), static_cast<std::uint32_t>(start), count, result.data());
    return true;
}

} // namespace

bool jtagio_set_chain(std::span<const JtagDevice> devices) {
    if (devices.size() > static_cast<std::size_t>(kJtagMaxDevices))
        return false;
    // An empty span sets the count to 0 and leaves the old entries in place.
    std::copy(devices.begin(), devices.end(), aJtagChain);
    nJtagChainCount = static_cast<int>(devices.size());
    return true;
}

bool jtagio_set_chain_index(int index) {
    if (index < 0 || index >= kJtagMaxDevices)
        return false;
    nJtagChainIndex = index;
    return true;
}

int jtagio_get_chain_index() {
    return nJtagChainIndex;
}

int jtagio_get_chain_count() {
    return nJtagChainCount;
}

void jtagio_get_chain_info(JtagDevice* entry, std::uint64_t* drBefore, std::uint64_t* drAfter,
                           std::uint64_t* irBefore, std::uint64_t* irAfter) {
    const int device = nJtagChainIndex;
    *entry = aJtagChain[device];
    *drBefore = DrBypassBefore(device);
    *irBefore = IrLengthBefore(device);
    *drAfter = 0;
    *irAfter = 0;
    // At or past the count, no device follows, so both after-sums stay 0.
    for (int i = device + 1; i < nJtagChainCount; ++i) {
        *drAfter += aJtagChain[i].drBypassLength;
        *irAfter += aJtagChain[i].irLength;
    }
}

std::uint64_t jtagio_total_ir_length() {
    return IrLengthBefore(nJtagChainCount);
}

std::uint64_t jtagio_total_dr_bypass(int device) {
    // The sum of all bypass lengths minus the device's own, which is the filler around the device.
    // Outside the chain, nothing is subtracted.
    return DrBypassBefore(nJtagChainCount) -
           (InChain(device) ? aJtagChain[device].drBypassLength : 0);
}

bool jtagio_build_ir_vector(int device, std::uint32_t instruction, std::span<std::uint8_t> vector,
                            std::uint32_t* total) {
    const std::uint64_t length = jtagio_total_ir_length();
    // The whole chain's IR length is checked against 32-bit addressing and the vector size before
    // any byte is written.
    if (!InChain(device) || length > kMaxVectorBits || BytesFor(length) > vector.size())
        return false;
    // The instruction is split into bytes, low byte first, to match the bit order of
    // jtagio_copy_bits_in.
    std::uint8_t value[4];
    for (int i = 0; i < 4; ++i)
        value[i] = static_cast<std::uint8_t>(instruction >> (8 * i));
    std::uint32_t offset = 0;
    for (int i = 0; i < nJtagChainCount; ++i) {
        const std::uint32_t bits = aJtagChain[i].irLength;
        const std::uint32_t known = std::min<std::uint32_t>(bits, 32);
        // The addressed device takes up to 32 instruction bits, and ones fill the rest of a longer
        // IR. Every other device takes its bypass instruction if it fits 32 bits, else all ones.
        // With IR lengths 4 and 5 and device 1, the instruction lands in bits 4-8.
        if (i == device) {
            jtagio_copy_bits_in(vector.data(), value, known, offset);
            FillOnes(vector.data(), bits - known, offset + known);
        } else if (bits <= 32) {
            jtagio_copy_bits_in(vector.data(), aJtagChain[i].bypassInstruction, bits, offset);
        } else {
            FillOnes(vector.data(), bits, offset);
        }
        offset += bits;
    }
    *total = static_cast<std::uint32_t>(length);
    return true;
}

bool jtagio_extract_ir(int device, std::span<const std::uint8_t> captured, std::uint32_t offset,
                       std::uint32_t count, std::span<std::uint8_t> result) {
    if (!InChain(device))
        return false;
    return Extract(captured, offset + IrLengthBefore(device), count, result);
}

bool jtagio_build_dr_vector(int device, std::span<const std::uint8_t> data, std::uint32_t bits,
                            std::span<std::uint8_t> vector, std::uint32_t* total) {
    if (!InChain(device) || BytesFor(bits) > data.size())
        return false;
    // The device's own bypass length is replaced by bits. With bypass lengths 1, 1, 1, device 1
    // and 8 bits, the total is 1 + 8 + 1 = 10.
    const std::uint64_t length = jtagio_total_dr_bypass(device) + bits;
    if (length > kMaxVectorBits || BytesFor(length) > vector.size())
        return false;
    std::uint32_t offset = 0;
    for (int i = 0; i < nJtagChainCount; ++i) {
        if (i == device) {
            jtagio_copy_bits_in(vector.data(), data.data(), bits, offset);
            offset += bits;
            continue;
        }
        // The other devices' bypass bits are written as zeros. Bits of the last byte beyond the
        // total keep their values.
        for (std::uint32_t b = 0; b < aJtagChain[i].drBypassLength; ++b)
            SetBit(vector.data(), offset + b, false);
        offset += aJtagChain[i].drBypassLength;
    }
    *total = offset;
    return true;
}

bool jtagio_extract_dr(int device, std::span<const std::uint8_t> captured, std::uint32_t offset,
                       std::uint32_t count, std::span<std::uint8_t> result) {
    if (!InChain(device))
        return false;
    return Extract(captured, offset + DrBypassBefore(device), count, result);
}

void jtagio_set_pattern_pair_a(std::uint32_t bits1, const std::uint8_t* pattern1,
                               std::uint32_t bits2, const std::uint8_t* pattern2) {
    SetPair(aJtagPatternA, bits1, pattern1, bits2, pattern2);
}

void jtagio_set_pattern_pair_b(std::uint32_t bits1, const std::uint8_t* pattern1,
                               std::uint32_t bits2, const std::uint8_t* pattern2) {
    SetPair(aJtagPatternB, bits1, pattern1, bits2, pattern2);
}

void jtagio_get_pattern_pair_a(int device, std::uint32_t* bits1, const std::uint8_t** pattern1,
                               std::uint32_t* bits2, const std::uint8_t** pattern2) {
    GetPair(aJtagPatternA, device, bits1, pattern1, bits2, pattern2);
}

void jtagio_get_pattern_pair_b(int device, std::uint32_t* bits1, const std::uint8_t** pattern1,
                               std::uint32_t* bits2, const std::uint8_t** pattern2) {
    GetPair(aJtagPatternB, device, bits1, pattern1, bits2, pattern2);
}

void jtagio_copy_bits_out(const std::uint8_t* source, std::uint32_t offset, std::uint32_t count,
                          std::uint8_t* destination) {
    if (count == 0)
        return;
    // The last byte is cleared first, so its bits beyond count end up 0. Earlier bytes are
    // overwritten bit by bit.
    destination[BytesFor(count) - 1] = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        SetBit(destination, i, GetBit(source, offset + i));
}

void jtagio_copy_bits_in(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t count,
                         std::uint32_t offset) {
    // Copies bit by bit, so destination bits outside offset to offset + count - 1 keep their
    // values.
    for (std::uint32_t i = 0; i < count; ++i)
        SetBit(destination, offset + i, GetBit(source, i));
}

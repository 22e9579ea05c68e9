// The read walk of verify and upload: target memory read over Nexus with the widest read the
// address and the remaining length allow (32-byte bursts, then words, then bytes), each piece
// handed to the caller as it comes, and one confirmation at the end that the target still
// answers, so that no read counts unless the link lasted through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

class CFlashProgrammer;

// A range to read: length bytes from start (the address as the caller knows it).
struct ReadRange {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

// How the walk turns a range's addresses into the addresses it reads.
enum class ReadAddresses {
    AsGiven,    // read where the range says (upload)
    FlashPages, // through the page map of a remapped flash layout (verify)
};

// One read of the walk: 32 bytes of a burst, 4 of a word or 1 of a byte, in target byte order
// (the byte at the lowest address first), with the read's status (READ_DONE or READ_FAILED; a
// failed read gives zeros).
struct ReadPiece {
    std::size_t range = 0;     // index of its range
    std::uint32_t address = 0; // of its first byte, as the range gives it (before translation)
    std::span<const std::uint8_t> bytes;
    std::int32_t status = 0;
};

// Returns false when the walk may leave the rest of the piece's range unread.
using ReadPieceTaker = std::function<bool(const ReadPiece&)>;

// Reads the ranges in order, each step with the widest read the (translated) address and the
// remaining length allow: a 32-byte burst where the address is 32-byte aligned and 32 bytes
// remain, else a word where it is word aligned and 4 bytes remain, else a byte. Each piece
// goes to take at once. Once a read has been made, the walk ends with one confirmation that
// the target still answers (the debug module's fixed capture bits); when it does not, the
// lost target is reported (ConfirmTargetAnswers). Returns whether the link lasted: false
// means that no piece can be trusted.
bool ReadWalk(CFlashProgrammer& engine, std::span<const ReadRange> ranges, ReadAddresses addresses,
              const ReadPieceTaker& take);

// What reading a range for an upload came to.
struct UploadOutcome {
    bool written = true;           // every read's bytes were taken by the writer
    std::uint32_t failedReads = 0; // reads whose status was not "read" (their bytes are 0)
    bool linkLasted = true;        // the target answered after the last read (else reported)
};

// Reads start to end (inclusive) for an upload, with the read walk at the addresses as given;
// each read's bytes go to write at once, in target byte order. A write that fails ends the
// reading.
UploadOutcome ReadRangeForUpload(CFlashProgrammer& engine, std::uint32_t start, std::uint32_t end,
                                 const std::function<bool(std::span<const std::uint8_t>)>& write);

// The read walk shared by verify and upload, and the upload's reading of a range.
#include "engine/readwalk.h"

#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"

#include <array>

namespace {

constexpr std::uint32_t kWordBytes = 4;
constexpr std::uint32_t kPageMask = 0xFFFF0000;

// The physical address behind an image address. On a remapped layout the page map gives the
// flash page; a burst or a word never crosses a 64 KiB page, so its first address decides.
std::uint32_t Translate(std::uint32_t address, ReadAddresses addresses) {
    if (addresses == ReadAddresses::AsGiven || pFlashLayout == nullptr ||
        pFlashLayout->m_bContiguous)
        return address;
    const std::size_t filled = FilledPageMapEntries(*pFlashLayout);
    for (std::size_t i = 0; i < filled; ++i) {
        const FLASH_PAGE_MAP& page = pFlashLayout->m_aPageMap[i];
        if (page.dwVirtual == (address & kPageMask))
            return page.dwPhysical + (address & ~kPageMask);
    }
    return address; // not reached for an address that passed the range check
}

// A word in target byte order: most significant byte first.
void PutWord(std::uint8_t* out, std::uint32_t word) {
    out[0] = static_cast<std::uint8_t>(word >> 24);
    out[1] = static_cast<std::uint8_t>(word >> 16);
    out[2] = static_cast<std::uint8_t>(word >> 8);
    out[3] = static_cast<std::uint8_t>(word);
}

// The widest read at t with `remaining` bytes left; its bytes go to out. Returns its size.
std::uint32_t ReadOnePiece(CFlashProgrammer& engine, std::uint32_t t, std::uint32_t remaining,
                           std::span<std::uint8_t, kBurstBytes> out, std::int32_t* status) {
    if (remaining >= kBurstBytes && t % kBurstBytes == 0) {
        std::array<std::uint32_t, kBurstBytes / kWordBytes> words{};
        engine.ReadBurst32(t, words.data(), status);
        for (std::size_t i = 0; i < words.size(); ++i)
            PutWord(&out[i * kWordBytes], words[i]);
        return kBurstBytes;
    }
    if (t % kWordBytes == 0 && remaining >= kWordBytes) {
        PutWord(out.data(), engine.ReadWord(t, status, ACCESS_NEXUS));
        return kWordBytes;
    }
    out[0] = engine.ReadByte(t, status, ACCESS_NEXUS);
    return 1;
}

} // namespace

bool ReadWalk(CFlashProgrammer& engine, std::span<const ReadRange> ranges, ReadAddresses addresses,
              const ReadPieceTaker& take) {
    bool read = false;
    std::array<std::uint8_t, kBurstBytes> bytes{};
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        std::uint32_t address = ranges[index].start;
        std::uint32_t remaining = ranges[index].length;
        bool more = true;
        while (remaining != 0 && more) {
            std::int32_t status = READ_DONE;
            const std::uint32_t count =
                ReadOnePiece(engine, Translate(address, addresses), remaining, bytes, &status);
            read = true;
            more =
                take({index, address, std::span<const std::uint8_t>(bytes.data(), count), status});
            address += count;
            remaining -= count;
        }
    }
    // Nothing read, nothing to vouch for.
    return !read || engine.ConfirmTargetAnswers();
}

UploadOutcome ReadRangeForUpload(CFlashProgrammer& engine, std::uint32_t start, std::uint32_t end,
                                 const std::function<bool(std::span<const std::uint8_t>)>& write) {
    UploadOutcome outcome;
    // end - start + 1 is 0 for the whole 4 GiB, which the range check never lets through.
    const ReadRange range{start, end - start + 1};
    outcome.linkLasted =
        ReadWalk(engine, std::span(&range, 1), ReadAddresses::AsGiven, [&](const ReadPiece& piece) {
            if (piece.status != READ_DONE)
                ++outcome.failedReads;
            outcome.written = write(piece.bytes);
            return outcome.written;
        });
    return outcome;
}

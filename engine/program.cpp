// Programming of an image into flash: range check of its blocks, erase of the flash blocks
// they touch (leaving out those known to be blank), one download of the program algorithm,
// and the blocks fed to the algorithm through the SRAM buffer, chunk by chunk, padded with
// 0xFF to whole 8-byte double words.
#include "engine/activitylist.h"
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/progress.h"
#include "engine/resultrow.h"
#include "engine/targetdescription.h"
#include "image/binary.h"
#include "platform/format.h"
#include "platform/msgbox.h"

#include <optional>

bool bBlocksProgrammed = false;

namespace {

constexpr std::uint32_t kAlgorithmArea = 0x8000; // SRAM below the program buffer
constexpr std::uint8_t kPadByte = 0xFF;
constexpr std::uint32_t kDoubleWord = 8;

// What ends the call after an erase: its box and, for the resets, its activity-list line.
// Results not listed go on to the download.
constexpr ResultRow kProgramEraseFailures[] = {
    {ALGORITHM_LOAD_FAILED, "Unable to download the erase algorithm s-record!", nullptr},
    {RUN_ERASE_TIMEOUT, nullptr, nullptr}, // EraseBlocks has shown its own box
    {RUN_TARGET_LOST, nullptr, nullptr},   // the algorithm call has shown its own box
    {ALG_HV_BUSY, "ERROR: High voltage operation in progress.", nullptr},
    {ALG_PART_ID_UNSUPPORTED, "ERROR: Part ID not supported by this programmer.", nullptr},
    {ALG_ERASE_FAILED, "ERROR: The erase operation was not successful.", nullptr},
    {ALG_NO_DEBUG_AFTER_RESET, "ERROR: Could not re-enter debug mode after reset following erase.",
     "ERROR: Could not re-enter debug mode after reset following erase."},
    {ALG_NO_SHADOW_KEY_AFTER_RESET, "ERROR: Could not read shadow key after reset following erase.",
     "ERROR: Could not read shadow key after reset following erase."},
    {ALG_NO_FLASH_AFTER_RESET, "ERROR: No flash detected after reset following erase.",
     "ERROR: No flash detected after reset following erase."},
};

// What ends the call after a program run: the time-out, or a result code of the algorithm.
// Every other result counts as success.
constexpr ResultRow kProgramRunEnds[] = {
    {RUN_PROGRAM_TIMEOUT, "Time out on programming! Terminating.", nullptr},
    {RUN_TARGET_LOST, nullptr, nullptr}, // the algorithm call has shown its own box
};
constexpr ResultRow kProgramFailures[] = {
    {ALG_ALIGNMENT_ERROR, "Alignment Error! Terminating.", nullptr},
    {ALG_PART_ID_UNSUPPORTED, "ERROR: Part ID not supported by this programmer.", nullptr},
    {ALG_RANGE_ERROR, "Range Error! Terminating.", nullptr},
    {ALG_HV_BUSY, "High Voltage operation in progress! Terminating.", nullptr},
    {ALG_PROGRAM_FAILED, "Program failed! Terminating.", nullptr},
};

// A block of either image kind: both carry data, start, end and length.
struct ImageBlock {
    const std::uint8_t* data;
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t length;

    std::uint32_t First() const { return start; }
    std::uint32_t Last() const { return end - 1; }
};

template <typename Block> ImageBlock ViewOf(const Block& block) {
    return {block.m_pbData, block.m_dwStart, block.m_dwEnd, block.m_dwLength};
}

void AddRangeLines(const std::string& first, const ImageBlock& block) {
    AppendActivityLine(first);
    AppendActivityLine(platform::Format("   Specified address range was: 0x%08X - 0x%08X",
                                        block.First(), block.Last()));
}

// The mask without the blocks whose known-blank mark is set.
std::uint32_t WithoutKnownBlank(const CFlashSpace& space, std::uint32_t mask) {
    for (std::uint32_t k = 0; k < space.m_nBlocks && k < 32; ++k) {
        if (space.m_pnErased[k] == 1)
            mask &= ~(1u << k);
    }
    return mask;
}

// One call of ProgramImage: the state shared by its phases.
class ProgramRun {
public:
    ProgramRun(CFlashProgrammer& engine, platform::ThreadId progress)
        : m_engine(engine), m_progress(progress),
          m_bufferSize(engine.m_pTarget->m_dwSramSize - kAlgorithmArea),
          m_bufferAddress(engine.m_pTarget->m_dwSramBase + engine.m_pTarget->m_dwSramSize -
                          m_bufferSize) {}

    // Inside the usable flash and in blocks that the masks can select: a block past the
    // layout's flash is never programmed unerased.
    bool InRange(const ImageBlock& block) {
        return m_engine.CheckSelectableRange(block.First(), block.Last()) == RANGE_VALID;
    }

    void AddMasks(const ImageBlock& block) {
        if (block.length == 0)
            return; // selects no flash block
        m_engine.ComputeRangeMasks(block.First(), block.Last(), &m_masks.low, &m_masks.mid,
                                   &m_masks.high, &m_shadowHit);
    }

    // Erases what the masks select and is not known blank. A result to return ends the call.
    std::optional<int> ErasePhase() {
        const CFlashLayout& layout = *pFlashLayout;
        const BlockMasks erase{WithoutKnownBlank(layout.m_spaceLow, m_masks.low),
                               WithoutKnownBlank(layout.m_spaceMid, m_masks.mid),
                               WithoutKnownBlank(layout.m_spaceHigh, m_masks.high)};
        const bool eraseShadow = m_shadowHit && layout.m_spaceShadow.m_pnErased[0] == 0;
        if (erase.Empty())
            return std::nullopt;

        bEraseTimeout = false;
        Post(WM_NEXT_OPERATION, OPERATION_ERASE);
        const int result = m_engine.EraseBlocks(erase.low, erase.mid, erase.high, eraseShadow);
        if (const ResultRow* row = FindResultRow(kProgramEraseFailures, result))
            return Fail(*row);
        return std::nullopt;
    }

    // Downloads the program algorithm once and clears the marks of every touched block.
    std::optional<int> DownloadPhase() {
        if (m_engine.LoadAlgorithm(ALGORITHM_PROGRAM) == ALGORITHM_LOAD_FAILED) {
            return Fail({ALGORITHM_LOAD_FAILED,
                         "Unable to download the program algorithm s-record!", nullptr});
        }
        m_status = ALGORITHM_LOADED;
        SetKnownBlankMarks(pFlashLayout->m_spaceLow, m_masks.low, 0);
        SetKnownBlankMarks(pFlashLayout->m_spaceMid, m_masks.mid, 0);
        SetKnownBlankMarks(pFlashLayout->m_spaceHigh, m_masks.high, 0);
        if (m_shadowHit)
            SetKnownBlankMarks(pFlashLayout->m_spaceShadow, 1, 0);
        Post(WM_NEXT_OPERATION, OPERATION_PROGRAM);
        return std::nullopt;
    }

    // Feeds one block to the algorithm, as many chunks as the buffer needs. Every chunk but
    // the last fills the whole buffer, leading pad included; every chunk after the first
    // starts on a double-word boundary. An empty block gets its leading pad and no run.
    std::optional<int> ProgramBlock(const ImageBlock& block) {
        std::uint32_t write = m_bufferAddress;
        std::uint32_t room = m_bufferSize;
        std::uint32_t count = block.length;
        std::uint32_t chunk = block.First();
        std::uint32_t remaining = block.length;
        const std::uint8_t* data = block.data;

        for (std::uint32_t i = 0; i < block.First() % kDoubleWord; ++i) {
            m_engine.WriteByte(write, kPadByte);
            ++write;
            --room;
            ++count;
        }
        while (remaining != 0) {
            if (remaining > room) {
                m_engine.WriteRamBlock(data, room, write);
                if (auto end = Run(chunk, m_bufferSize))
                    return end;
                data += room;
                chunk += room;
                remaining -= room;
                write = m_bufferAddress;
                count = remaining;
                room = m_bufferSize;
            } else {
                m_engine.WriteRamBlock(data, remaining, write);
                for (std::uint32_t i = 0; i < kDoubleWord - 1 - block.Last() % kDoubleWord; ++i) {
                    m_engine.WriteByte(m_bufferAddress + count, kPadByte);
                    ++count;
                }
                if (auto end = Run(chunk, count))
                    return end;
                remaining = 0;
            }
        }
        return std::nullopt;
    }

    void SetStatus(int status) { m_status = status; }
    int Status() const { return m_status; }

private:
    // One run of the program algorithm over the buffer's first count bytes.
    std::optional<int> Run(std::uint32_t chunk, std::uint32_t count) {
        const std::uint32_t parameters[] = {chunk & ~(kDoubleWord - 1), count, m_bufferAddress};
        m_engine.WriteAlgorithmParameters(parameters);
        const AlgorithmCall call = m_engine.CallAlgorithm(ALGORITHM_PROGRAM);
        if (const ResultRow* row = FindResultRow(kProgramRunEnds, call.run))
            return Fail(*row);
        const int result = call.result;
        if (const ResultRow* row = FindResultRow(kProgramFailures, result))
            return Fail(*row);
        m_status = result;
        return std::nullopt;
    }

    int Fail(const ResultRow& row) {
        Post(WM_FINISH_OPERATION, FINISH_ABORT);
        if (row.box != nullptr)
            platform::WarningBox(row.box);
        if (row.line != nullptr)
            AppendActivityLine(row.line);
        return row.result;
    }

    void Post(std::uint32_t message, int parameter) {
        platform::PostThreadMessage(m_progress, message, static_cast<std::uintptr_t>(parameter), 0);
    }

    CFlashProgrammer& m_engine;
    platform::ThreadId m_progress;
    std::uint32_t m_bufferSize;
    std::uint32_t m_bufferAddress;
    BlockMasks m_masks;
    bool m_shadowHit = false; // as the last valid block with data left it
    int m_status = ALGORITHM_LOADED;
};

int ProgramSrecImage(ProgramRun& run, const CSrecData& image) {
    for (const auto& block : image.m_blocks) {
        const ImageBlock view = ViewOf(*block);
        if (run.InRange(view))
            run.AddMasks(view);
    }
    if (auto end = run.ErasePhase())
        return *end;
    if (auto end = run.DownloadPhase())
        return *end;

    int index = 0;
    for (const auto& block : image.m_blocks) {
        const ImageBlock view = ViewOf(*block);
        if (!run.InRange(view)) {
            AddRangeLines(
                platform::Format("Invalid range for s-record block %d. Skipped block.", index),
                view);
            run.SetStatus(static_cast<int>(RANGE_INVALID));
        } else {
            bBlocksProgrammed = true;
            if (auto end = run.ProgramBlock(view))
                return *end;
        }
        ++index;
    }
    return run.Status();
}

int ProgramBinaryImage(ProgramRun& run, const CBinaryImage& image) {
    const ImageBlock view = ViewOf(*image.m_pBlock);
    if (!run.InRange(view)) {
        AddRangeLines("Invalid range for binary block.  Block was not programmed", view);
        return static_cast<int>(RANGE_INVALID);
    }
    bBlocksProgrammed = true;
    run.AddMasks(view);
    if (auto end = run.ErasePhase())
        return *end;
    if (auto end = run.DownloadPhase())
        return *end;
    if (auto end = run.ProgramBlock(view))
        return *end;
    return run.Status();
}

} // namespace

int CFlashProgrammer::ProgramImage(void* image, int mode, platform::ThreadId progressThread) {
    bBlocksProgrammed = false;
    ProgramRun run(*this, progressThread);
    if (mode == IMAGE_SREC)
        return ProgramSrecImage(run, *static_cast<const CSrecData*>(image));
    return ProgramBinaryImage(run, *static_cast<const CBinaryImage*>(image));
}

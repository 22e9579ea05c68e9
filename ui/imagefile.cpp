/*
 * Helpers of the Program and Verify windows: the file dialog, the address row and two owners of
 * the images one click uses. SrecImageFile holds the parsed image and the engine-made merged
 * image, and clears the engine's pointer to it when it goes; BinaryImageFile holds the image and
 * its block and frees them in a set order.
 */
#include "ui/imagefile.h"

#include "engine/flashprogrammer.h"
#include "platform/filedlg.h"
#include "platform/format.h"
#include "platform/wnd.h"

namespace {

// Six pairs of display text and patterns, NUL-separated, ending in an empty string.
constexpr char kImageFilter[] = "*.s19;*.srec;*.mot;*.bin;*.run\0*.s19;*.srec;*.mot;*.bin;*.run\0"
                                "*.s19\0*.s19\0"
                                "*.mot\0*.mot\0"
                                "*.bin\0*.bin\0"
                                "*.run\0*.run\0"
                                "*.*\0*.*\0";

// The open-file structure without the places bar.
constexpr std::uint32_t kOpenFileStructSize = 76;

} // namespace

void ShowAddressRow(CWnd& dialog, int labelId, int editId, bool show) {
    // Both controls must exist: the results of GetDlgItem are used without a check.
    dialog.GetDlgItem(labelId)->ShowWindow(show ? SW_SHOW : SW_HIDE);
    dialog.GetDlgItem(editId)->ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (show)
        dialog.GetDlgItem(editId)->SetFocus();
}

std::string NoTerminationLine(const std::string& fileName) {
    return platform::Format("S-record file '%s' did not contain a termination record.",
                            fileName.c_str());
}

std::optional<ChosenImageFile> ChooseImageFile(CWnd* owner) {
    // No default extension is set, so a typed name is taken exactly as typed.
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ENABLESIZING, nullptr, owner,
                       kOpenFileStructSize);
    dialog.m_ofn.lpstrFilter = kImageFilter;
    if (dialog.DoModal() != IDOK)
        return std::nullopt;
    return ChosenImageFile{dialog.GetFileName(), dialog.GetPathName()};
}

SrecImageFile::SrecImageFile(CFlashProgrammer& engine)
    : m_engine(engine), m_parsed(std::make_unique<CSrecData>()) {}

SrecImageFile::~SrecImageFile() {
    m_parsed.reset();
    // The engine's pointer is cleared only when this object holds the merged image, so the engine
    // keeps no pointer to the freed image.
    if (m_merged) {
        m_merged.reset();
        m_engine.m_pMergedImage = nullptr;
    }
}

bool SrecImageFile::Parse(const std::string& path, bool* terminated) {
    return m_parsed->Parse(path, terminated);
}

bool SrecImageFile::Overlaps() const {
    return m_engine.CheckOverlap(m_parsed.get()) == OVERLAP_FOUND;
}

CSrecData* SrecImageFile::Merge() {
    CSrecData* blocks = m_engine.MergeBlocks(m_parsed.get());
    // The engine records a new image of every merge, also when it returns the parsed image
    // or nothing; the caller deletes it.
    m_merged.reset(m_engine.m_pMergedImage);
    return blocks;
}

BinaryImageFile::BinaryImageFile() : m_image(std::make_unique<CBinaryImage>()) {}

BinaryImageFile::~BinaryImageFile() {
    // The image's pointer is cleared first, so the image no longer refers to the block when
    // m_block deletes it.
    m_image->m_pBlock = nullptr;
    m_block.reset();
    m_image.reset();
}

bool BinaryImageFile::Load(const std::string& path) {
    const bool loaded = m_image->Load(path);
    // m_block takes the block even when the load fails, so a partly loaded block is still freed.
    m_block.reset(m_image->m_pBlock);
    return loaded && m_block;
}

void BinaryImageFile::Place(std::uint32_t start) {
    // Requires a successful Load. Example: start 0xFFFFFF00 with length 0x200 gives end
    // 0x00000100.
    m_block->m_dwStart = start;
    m_block->m_dwEnd = start + m_block->m_dwLength;
}

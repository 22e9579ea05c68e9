// The image file of a Program or Verify click: the open-file dialog with its six filters, and
// the images that the click reads, checks and merges, each deleted when the click is over,
// whichever way it ends. The windows keep their own order of steps, lines and posts.
#pragma once

#include "image/binary.h"
#include "image/srecdata.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CWnd;
class CFlashProgrammer;

// The warning box of an S-record file whose blocks overlap.
inline constexpr const char* kOverlapBoxText =
    "The s-record file specifies an overlap in memory! Terminating program session!";

// The warning line of an S-record file that ended without a termination record.
std::string NoTerminationLine(const std::string& fileName);

// The address row of the binary choice (its label and edit): shown with the focus on the edit,
// or hidden.
void ShowAddressRow(CWnd& dialog, int labelId, int editId, bool show);

struct ChosenImageFile {
    std::string name; // name and extension, no folder
    std::string path; // the file that is read
};

// Asks for the image file, owned by the window; nothing when the operator cancels. A typed
// name of a missing file is accepted and left to the reader to report.
std::optional<ChosenImageFile> ChooseImageFile(CWnd* owner);

// An S-record file: the parsed image and, once merged, the merged image that the engine made.
// Both are deleted, parsed image first, when the object goes.
class SrecImageFile {
public:
    explicit SrecImageFile(CFlashProgrammer& engine);
    ~SrecImageFile();
    SrecImageFile(const SrecImageFile&) = delete;
    SrecImageFile& operator=(const SrecImageFile&) = delete;

    // False after the reader's own box. *terminated tells whether a termination record ended
    // the file.
    bool Parse(const std::string& path, bool* terminated);
    // Two blocks of the parsed image overlap.
    bool Overlaps() const;
    // The blocks to program or verify, in address order: the engine's merged image, or the
    // parsed image itself when no block held data; nullptr, after the engine's box, when the
    // merged data would not fit the merged image.
    CSrecData* Merge();

private:
    CFlashProgrammer& m_engine;
    std::unique_ptr<CSrecData> m_parsed;
    std::unique_ptr<CSrecData> m_merged; // the image the engine's merge created
};

// A binary file: one block at the address that the window gives. The block is deleted before
// the image.
class BinaryImageFile {
public:
    BinaryImageFile();
    ~BinaryImageFile();
    BinaryImageFile(const BinaryImageFile&) = delete;
    BinaryImageFile& operator=(const BinaryImageFile&) = delete;

    CBinaryImage* Image() const { return m_image.get(); }
    // False after the reader's own box; the image then has no block.
    bool Load(const std::string& path);
    // Places the loaded block at start (its end wraps at 32 bits).
    void Place(std::uint32_t start);

private:
    std::unique_ptr<CBinaryImage> m_image;
    std::unique_ptr<CBinaryBlock> m_block;
};

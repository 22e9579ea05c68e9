// Open and save file dialogs. The filter is given either to the constructor as
// "text|patterns|text|patterns||" or in m_ofn.lpstrFilter as NUL-separated pairs ending in
// an empty string ("*.txt\0*.txt\0*.*\0*.*\0"); the default extension is appended to a
// chosen name that has none.
#pragma once

#include "platform/renderer.h"
#include "platform/winstyles.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CWnd;

inline constexpr std::uint32_t OFN_READONLY = 0x00000001;
inline constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr std::uint32_t OFN_HIDEREADONLY = 0x00000004;
inline constexpr std::uint32_t OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr std::uint32_t OFN_ENABLESIZING = 0x00800000;

struct OPENFILENAME {
    std::uint32_t lStructSize = 0;
    std::uint32_t Flags = 0;
    const char* lpstrFilter = nullptr;
    const char* lpstrDefExt = nullptr;
    const char* lpstrTitle = nullptr;
};

class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, const char* defaultExtension = nullptr,
                const char* fileName = nullptr,
                std::uint32_t flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                const char* filter = nullptr, CWnd* parent = nullptr, std::uint32_t size = 0);
    virtual ~CFileDialog() = default;
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // Asks the operator while the calling thread keeps handling its messages; IDOK with a
    // file chosen, IDCANCEL otherwise. The owner is disabled meanwhile.
    virtual std::intptr_t DoModal();

    std::string GetPathName() const { return m_path; }
    // The name with its extension, without the folder.
    std::string GetFileName() const;
    // The extension without its dot; empty when there is none.
    std::string GetFileExt() const;
    // The name without folder and extension.
    std::string GetFileTitle() const;

    OPENFILENAME m_ofn;

    // The request as the dialog would present it now (for tests of the program's dialogs).
    platform::FileDialogRequest Request() const;

private:
    bool m_open;
    std::string m_fileName;
    std::string m_filterBuffer; // NUL-separated pairs of a filter given to the constructor
    std::string m_defaultExtension;
    CWnd* m_parent;
    std::string m_path;
};

namespace platform {
// The pairs of a NUL-separated filter list ending in an empty string.
std::vector<std::pair<std::string, std::string>> ParseFilterList(const char* filter);
} // namespace platform

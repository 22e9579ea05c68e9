/*
 * CFileDialog turns its constructor arguments and m_ofn into a platform::FileDialogRequest, hands
 * it to the renderer, and keeps the calling thread's messages running until an answer comes back.
 * A filter given as "text|patterns||" is rewritten into a NUL-separated buffer that
 * m_ofn.lpstrFilter points into. Request reads that buffer back into pairs through
 * ParseFilterList. DoModal stores the chosen path in m_path, and the name getters split it up
 * afterwards.
 */
#include "platform/filedlg.h"

#include "platform/file.h"
#include "platform/layer.h"
#include "platform/registry.h"
#include "platform/winmgr.h"
#include "platform/wnd.h"

#include <cstring>

namespace platform {

// Returns an empty list for a null filter; otherwise each pair is read as text, NUL, patterns,
// NUL.
std::vector<std::pair<std::string, std::string>> ParseFilterList(const char* filter) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!filter)
        return pairs;
    const char* at = filter;
    // An empty text, which is the extra NUL that ends the list, stops the walk: "A\0*.a\0\0"
    // yields the single pair ("A", "*.a").
    while (*at != '\0') {
        std::string text(at);
        at += text.size() + 1;
        std::string patterns(at);
        at += patterns.size() + 1;
        // After a pair with empty patterns, at already points past the list's last NUL, so the
        // walk must stop before reading there.
        const bool last = patterns.empty();
        pairs.emplace_back(std::move(text), std::move(patterns));
        if (last)
            break;
    }
    return pairs;
}

} // namespace platform

namespace {

std::string FileNamePart(const std::string& path) {
    const auto slash = path.find_last_of(platform::kPathSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName,
                         std::uint32_t flags, const char* filter, CWnd* parent, std::uint32_t size)
    : m_open(openFileDialog != FALSE), m_fileName(fileName ? fileName : ""),
      m_defaultExtension(defaultExtension ? defaultExtension : ""), m_parent(parent) {
    m_ofn.lStructSize = size;
    m_ofn.Flags = flags;
    if (filter) {
        // "text|patterns|...||" becomes "text\0patterns\0...\0\0".
        m_filterBuffer = filter;
        // "Text|*.t||" becomes "Text\0*.t\0\0"; the pushed NUL also ends a filter written without
        // the closing "||".
        for (char& c : m_filterBuffer)
            if (c == '|')
                c = '\0';
        m_filterBuffer.push_back('\0');
        m_ofn.lpstrFilter = m_filterBuffer.c_str();
    }
    if (!m_defaultExtension.empty())
        m_ofn.lpstrDefExt = m_defaultExtension.c_str();
}

platform::FileDialogRequest CFileDialog::Request() const {
    platform::FileDialogRequest request;
    // Without a parent, the owner is the calling thread's active window.
    request.owner = m_parent ? m_parent->GetSafeHwnd()
                             : platform::detail::ActiveWindowOf(platform::GetCurrentThreadId());
    request.open = m_open;
    request.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "";
    request.defaultExtension = m_ofn.lpstrDefExt ? m_ofn.lpstrDefExt : "";
    request.fileName = m_fileName;
    request.filters = platform::ParseFilterList(m_ofn.lpstrFilter);
    request.flags = m_ofn.Flags;
    return request;
}

std::intptr_t CFileDialog::DoModal() {
    // Makes sure a renderer exists before the request is shown.
    platform::Renderer& renderer = platform::InitWindowLayer();
    const platform::FileDialogRequest request = Request();
    std::optional<std::string> chosen;
    platform::detail::WithOwnerDisabled(request.owner, [&] {
        chosen = platform::detail::AwaitAnswer<std::optional<std::string>>(
            [&](std::function<void(std::optional<std::string>)> done) {
                renderer.ShowFileDialog(request, std::move(done));
            });
    });
    // With no answer or an empty path, m_path keeps its old value.
    if (!chosen || chosen->empty())
        return IDCANCEL;
    m_path = *chosen;
    // Only the name part is checked, so with extension "txt", "dir.d/report" becomes
    // "dir.d/report.txt".
    if (!request.defaultExtension.empty() && FileNamePart(m_path).find('.') == std::string::npos)
        m_path += "." + request.defaultExtension;
    return IDOK;
}

std::string CFileDialog::GetFileName() const {
    return FileNamePart(m_path);
}

// For "archive.tar.gz", only the last dot counts: the extension is "gz" and GetFileTitle gives
// "archive.tar".
std::string CFileDialog::GetFileExt() const {
    const std::string name = GetFileName();
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string CFileDialog::GetFileTitle() const {
    const std::string name = GetFileName();
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Message boxes and file dialogs of the Qt renderer, on its GUI thread.
#include "platform/render/qt_boxes.h"

#include "platform/filedlg.h"
#include "platform/render/qt_text.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace platform::render::qtdetail {

// Ids count up from 1, so no two requests share one; once closed, nullopt tells the caller to
// answer at once itself.
std::optional<std::uint64_t> PendingAnswers::Add(std::function<void()> fallback) {
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return std::nullopt;
    m_pending.emplace(++m_next, std::move(fallback));
    return m_next;
}

// True only for an id still in the map: the first Take after Add, and never after Close emptied
// the map, so the dialog's own answer and the fallback never both reach the caller.
bool PendingAnswers::Take(std::uint64_t id) {
    std::lock_guard lock(m_mutex);
    return m_pending.erase(id) != 0;
}

std::vector<std::function<void()>> PendingAnswers::Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    // The fallbacks are handed back rather than run here, so the caller runs them after this lock
    // is released.
    std::vector<std::function<void()>> fallbacks;
    for (auto& [id, fallback] : m_pending)
        fallbacks.push_back(std::move(fallback));
    m_pending.clear();
    return fallbacks;
}

void OpenMessageBox(const MessageBoxRequest& request, std::function<void()> finished) {
    // The icon bits of request.type are compared whole: only error and warning get an icon, any
    // other value shows none.
    const QMessageBox::Icon icon = (request.type & 0xF0) == MB_ICONERROR     ? QMessageBox::Critical
                                   : (request.type & 0xF0) == MB_ICONWARNING ? QMessageBox::Warning
                                                                             : QMessageBox::NoIcon;
    auto* box = new QMessageBox(icon, ToQt(request.caption), ToQt(request.text), QMessageBox::Ok);
    // The box deletes itself when closed; nothing else holds the pointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // Wide enough for its caption and the frame's buttons beside it.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QFontMetrics metrics(box->font());
        // Example: a caption 200 pixels wide in a font 15 pixels high gives 200 + 6 × 15 = 290
        // pixels for the spacer, laid in a new bottom row across every column.
        const int width = metrics.horizontalAdvance(box->windowTitle()) + 6 * metrics.height();
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    // The result is dropped: the box has only OK, so any way it closes counts as answered.
    QObject::connect(box, &QMessageBox::finished,
                     [finished = std::move(finished)](int) { finished(); });
    box->show();
}

void OpenFileDialog(const FileDialogRequest& request,
                    std::function<void(std::optional<std::string>)> finished) {
    auto* dialog = new QFileDialog(nullptr, ToQt(request.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The open form takes any name unless the file must exist; the save form asks before
    // an existing file only when told to.
    const bool mustExist = request.open && (request.flags & OFN_FILEMUSTEXIST) != 0;
    dialog->setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite,
                      (request.flags & OFN_OVERWRITEPROMPT) == 0);
    // The dialog completes a name without extension itself, so that it checks the name
    // the program gets.
    dialog->setDefaultSuffix(ToQt(request.defaultExtension));
    QStringList filters;
    for (const auto& [text, patterns] : request.filters) {
        QString list = ToQt(patterns);
        // Example: patterns "*.bin;*.hex" become "*.bin *.hex", the space-separated form Qt's name
        // filters read.
        list.replace(';', ' ');
        filters << ToQt(text) + " (" + list + ")";
    }
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    if (!request.fileName.empty())
        dialog->selectFile(ToQt(request.fileName));
    QObject::connect(dialog, &QFileDialog::finished,
                     [dialog, finished = std::move(finished)](int result) {
                         const QStringList chosen = dialog->selectedFiles();
                         // A rejected dialog, or one accepted with no file selected, reports
                         // nullopt as cancelled.
                         if (result == QDialog::Accepted && !chosen.isEmpty())
                             finished(FromQt(chosen.first()));
                         else
                             finished(std::nullopt);
                     });
    dialog->show();
}

} // namespace platform::render::qtdetail

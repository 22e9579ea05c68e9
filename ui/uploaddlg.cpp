/*
 * Runs an upload from the Upload window: the click handler checks the two hex addresses with the
 * engine, asks for a destination through a save dialog, empties or creates that file, and then
 * streams the range into it through a write callback while a progress thread times the upload.
 * After the read it picks one of three ends: an aborted upload with the file deleted, an aborted
 * upload whose file keeps zeros for unread bytes, or a success line. The addresses are loaded when
 * the window opens and saved again when it is destroyed.
 */
#include "ui/uploaddlg.h"

#include "engine/activitylist.h"
#include "engine/flashprogrammer.h"
#include "engine/progress.h"
#include "engine/readwalk.h"
#include "platform/file.h"
#include "platform/filedlg.h"
#include "platform/format.h"
#include "ui/dialogsettings.h"
#include "ui/hexedit.h"
#include "ui/operationguard.h"
#include "ui/uithread.h"

#include <array>
#include <memory>
#include <optional>
#include <span>

namespace {

// Eight hex digits hold any 32-bit address; both address edits are limited to this.
constexpr int kAddressDigits = 8;

} // namespace

std::span<const SettingKey> UploadKeys() {
    static const std::array<SettingKey, 2> keys = {
        TextKey{"upload_start", IDC_UPLOAD_START},
        TextKey{"upload_end", IDC_UPLOAD_END},
    };
    return keys;
}

CUploadDlg::CUploadDlg(CWnd* parent, CFlashProgrammer* programmer)
    : CDialog(IDD_UPLOAD, parent), m_pProgrammer(programmer) {}

const MessageMap* CUploadDlg::GetMessageMap() const {
    static const MessageMap map(CDialog::GetMessageMap(),
                                {msgmap::Clicked(IDC_UPLOAD_UPLOAD, &CUploadDlg::OnUpload),
                                 msgmap::Message(platform::WM_DESTROY, &CUploadDlg::OnDestroy)});
    return &map;
}

BOOL CUploadDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // An edit missing from the template is skipped rather than limited.
    for (int id : {IDC_UPLOAD_START, IDC_UPLOAD_END})
        if (auto* edit = static_cast<CEdit*>(GetDlgItem(id)))
            edit->LimitText(kAddressDigits);
    DialogSettingsControls controls(*this);
    LoadSettings(hSettingsFile, UploadKeys(), controls);
    return TRUE;
}

void CUploadDlg::OnUpload() {
    const OperationGuard guard(m_bOperationRunning);
    if (!guard.Entered())
        return;
    const std::uint32_t start = HexEditValue(*this, IDC_UPLOAD_START);
    const std::uint32_t end = HexEditValue(*this, IDC_UPLOAD_END);
    // Equal addresses pass this check, so 0x1000 to 0x1000 goes on to the engine's range check.
    if (end < start) {
        MessageBox("Error: 'End Address' is not greater than 'Start Address'.", {},
                   MB_OK | MB_ICONWARNING);
        return;
    }
    // Only RANGE_INVALID stops the upload; any other result from the engine goes ahead.
    if (m_pProgrammer->CheckRange(start, end) == RANGE_INVALID) {
        MessageBox("Invalid address range specified! Upload terminated!", {},
                   MB_OK | MB_ICONWARNING);
        return;
    }

    auto dialog =
        std::make_unique<CFileDialog>(FALSE, "bin", nullptr, OFN_ENABLESIZING, nullptr, this);
    // Each description and pattern ends in a null, and the literal's own terminator supplies the
    // second null that ends the list.
    static constexpr char kFilter[] = "*.bin\0*.bin\0*.*\0*.*\0";
    dialog->m_ofn.lpstrFilter = kFilter;
    if (dialog->DoModal() != IDOK)
        return;
    m_strFileName = dialog->GetFileName();
    m_strPathName = dialog->GetPathName();
    dialog.reset();

    // Replaced when it exists, held without sharing while the upload writes it.
    std::optional<platform::File> file = platform::File::OpenAlways(m_strPathName, false);
    // Cutting the file at its start leaves none of an older, longer file behind the new bytes.
    if (!file || !file->SetEndOfFile()) {
        MessageBox("Error opening file! Upload terminated", {}, MB_OK | MB_ICONWARNING);
        return;
    }

    const platform::ThreadId progress = StartProgressThread();
    platform::PostThreadMessage(progress, WM_START_OPERATION, OPERATION_UPLOAD, 0);
    // The callback's result is the file's write result, so the engine learns of a failed write
    // while it reads.
    const UploadOutcome outcome =
        ReadRangeForUpload(*m_pProgrammer, start, end,
                           [&](std::span<const std::uint8_t> bytes) { return file->Write(bytes); });
    // The file is closed before the outcome is judged, so a failed close also counts as an
    // incomplete file.
    const bool closed = file->Close();

    const bool complete = outcome.written && closed;
    if (!complete || !outcome.linkLasted) {
        // A file that does not hold the range as the target holds it is no upload: it goes,
        // and nothing reads as done. A lost target the engine has reported already.
        platform::PostThreadMessage(progress, WM_FINISH_OPERATION, FINISH_ABORT, 0);
        // The handle is released first, because the file is held without sharing and could not be
        // deleted while open.
        file.reset();
        platform::DeleteFileAt(m_strPathName);
    }
    // A write failure is reported even when the link was also lost, because this check comes
    // first.
    if (!complete) {
        MessageBox("Error writing file! Upload terminated", {}, MB_OK | MB_ICONWARNING);
        AppendActivityLine(platform::Format("ERROR: Could not write the uploaded data to file: %s",
                                            m_strFileName.c_str()));
        return;
    }
    if (!outcome.linkLasted) {
        EndDialog(IDOK);
        return;
    }

    // With, for example, 3 failed reads, the progress thread aborts and the line reports 3, but
    // the file is kept.
    if (outcome.failedReads != 0) {
        // The file keeps its length, but a range with unread bytes is no upload.
        platform::PostThreadMessage(progress, WM_FINISH_OPERATION, FINISH_ABORT, 0);
        AppendActivityLine(platform::Format(
            "ERROR: %u reads failed in address:0x%08X to address:0x%08X; file: %s holds zeros "
            "in their place.",
            outcome.failedReads, start, end, m_strFileName.c_str()));
    } else {
        platform::PostThreadMessage(progress, WM_FINISH_OPERATION, FINISH_SUCCESS, 0);
        AppendActivityLine(platform::Format("Address:0x%08X to address:0x%08X uploaded to file: %s",
                                            start, end, m_strFileName.c_str()));
    }
    EndDialog(IDOK);
}

void CUploadDlg::OnDestroy() {
    CDialog::OnDestroy();
    // This runs however the window closes, including after either EndDialog above, so the typed
    // addresses are always saved.
    RewriteSettings(UploadKeys(), DialogSettingsControls(*this), "Upload window closed.");
}

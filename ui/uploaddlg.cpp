#include "ui/uploaddlg.h"

#include "engine/activitylist.h"
#include "engine/flashprogrammer.h"
#include "engine/progress.h"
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

namespace {

constexpr int kAddressDigits = 8;
constexpr std::uint32_t kBurstBytes = 32;
constexpr std::uint32_t kWordBytes = 4;

// A word in target byte order: most significant byte first.
void PutWord(std::uint8_t* out, std::uint32_t word) {
    out[0] = static_cast<std::uint8_t>(word >> 24);
    out[1] = static_cast<std::uint8_t>(word >> 16);
    out[2] = static_cast<std::uint8_t>(word >> 8);
    out[3] = static_cast<std::uint8_t>(word);
}

} // namespace

std::span<const SettingKey> UploadKeys() {
    static const std::array<SettingKey, 2> keys = {
        TextKey{"upload_start", IDC_UPLOAD_START},
        TextKey{"upload_end", IDC_UPLOAD_END},
    };
    return keys;
}

UploadOutcome ReadRangeForUpload(CFlashProgrammer& engine, std::uint32_t start, std::uint32_t end,
                                 const std::function<bool(std::span<const std::uint8_t>)>& write) {
    UploadOutcome outcome;
    std::uint32_t address = start;
    // end - start + 1 is 0 for the whole 4 GiB, which the range check never lets through.
    std::uint32_t remaining = end - start + 1;
    std::array<std::uint8_t, kBurstBytes> bytes{};
    while (remaining != 0) {
        std::int32_t status = READ_DONE;
        std::uint32_t count = 1;
        if (remaining >= kBurstBytes && address % kBurstBytes == 0) {
            std::array<std::uint32_t, kBurstBytes / kWordBytes> words{};
            engine.ReadBurst32(address, words.data(), &status);
            for (std::size_t i = 0; i < words.size(); ++i)
                PutWord(&bytes[i * kWordBytes], words[i]);
            count = kBurstBytes;
        } else if (address % kWordBytes == 0 && remaining >= kWordBytes) {
            PutWord(bytes.data(), engine.ReadWord(address, &status, ACCESS_NEXUS));
            count = kWordBytes;
        } else {
            bytes[0] = engine.ReadByte(address, &status, ACCESS_NEXUS);
        }
        if (status != READ_DONE)
            ++outcome.failedReads;
        if (!write(std::span<const std::uint8_t>(bytes.data(), count))) {
            outcome.written = false;
            return outcome;
        }
        address += count;
        remaining -= count;
    }
    return outcome;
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
    if (end < start) {
        MessageBox("Error: 'End Address' is not greater than 'Start Address'.", {},
                   MB_OK | MB_ICONWARNING);
        return;
    }
    if (m_pProgrammer->CheckRange(start, end) == RANGE_INVALID) {
        MessageBox("Invalid address range specified! Upload terminated!", {},
                   MB_OK | MB_ICONWARNING);
        return;
    }

    auto dialog =
        std::make_unique<CFileDialog>(FALSE, "bin", nullptr, OFN_ENABLESIZING, nullptr, this);
    static constexpr char kFilter[] = "*.bin\0*.bin\0*.*\0*.*\0";
    dialog->m_ofn.lpstrFilter = kFilter;
    if (dialog->DoModal() != IDOK)
        return;
    m_strFileName = dialog->GetFileName();
    m_strPathName = dialog->GetPathName();
    dialog.reset();

    // Replaced when it exists, held without sharing while the upload writes it.
    std::optional<platform::File> file = platform::File::OpenAlways(m_strPathName, false);
    if (!file || !file->SetEndOfFile()) {
        MessageBox("Error opening file! Upload terminated", {}, MB_OK | MB_ICONWARNING);
        return;
    }

    const platform::ThreadId progress = StartProgressThread();
    platform::PostThreadMessage(progress, WM_START_OPERATION, OPERATION_UPLOAD, 0);
    const UploadOutcome outcome =
        ReadRangeForUpload(*m_pProgrammer, start, end,
                           [&](std::span<const std::uint8_t> bytes) { return file->Write(bytes); });
    const bool closed = file->Close();

    if (!outcome.written || !closed) {
        // A file that does not hold the range is no upload: it goes, and nothing reads as done.
        platform::PostThreadMessage(progress, WM_FINISH_OPERATION, FINISH_ABORT, 0);
        file.reset();
        platform::DeleteFileAt(m_strPathName);
        MessageBox("Error writing file! Upload terminated", {}, MB_OK | MB_ICONWARNING);
        AppendActivityLine(platform::Format("ERROR: Could not write the uploaded data to file: %s",
                                            m_strFileName.c_str()));
        return;
    }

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
    RewriteSettings(UploadKeys(), DialogSettingsControls(*this), "Upload window closed.");
}

#include "ui/memorywindowdlg.h"

#include "engine/activitylist.h"
#include "engine/flashprogrammer.h"
#include "platform/format.h"
#include "ui/dialogsettings.h"
#include "ui/flasherdlg.h"
#include "ui/hexedit.h"
#include "ui/operationguard.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

int nMemoryWindowColumns = 1;

namespace {

constexpr int kAddressDigits = 8;
constexpr std::uint32_t kRows = 64;
constexpr std::uint32_t kRowBytes = 16;
constexpr int kAddressColumnWidth = 100;
constexpr char kUnreadCell[] = "ERROR";

// One size of view: how the start is aligned, the cells of a row and how they are read.
struct ViewSize {
    std::uint32_t alignMask;  // bits cleared from the typed address
    std::uint32_t cellBytes;  // bytes per cell
    std::uint32_t lastOffset; // the logged last address, from the first
    const char* cellFormat;
    const char* modeText;
};

constexpr ViewSize kByteView{0x0, 1, 1023, "%02X", "byte mode."};
constexpr ViewSize kHalfwordView{0x1, 2, 1022, "%04X", "halfword mode."};
constexpr ViewSize kWordView{0x3, 4, 1020, "%08X", "word mode."};

// Column widths in pixels; the word view's last column is wider.
int CellColumnWidth(const ViewSize& size, int cell, int cells) {
    if (size.cellBytes == 1)
        return 30;
    if (size.cellBytes == 2)
        return 50;
    return cell == cells - 1 ? 81 : 75;
}

// The cells' texts, row by row, each read by a load the core executes: the value, or
// "ERROR" where the read failed.
std::vector<std::string> ReadCells(CFlashProgrammer& engine, std::uint32_t first,
                                   const ViewSize& size) {
    std::vector<std::string> texts;
    const std::uint32_t count = kRows * kRowBytes / size.cellBytes;
    texts.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::uint32_t address = first + index * size.cellBytes;
        std::int32_t status = READ_FAILED;
        std::uint32_t value = 0;
        if (size.cellBytes == 1)
            value = engine.ReadByte(address, &status, ACCESS_CPU);
        else if (size.cellBytes == 2)
            value = engine.ReadHalfword(address, &status, ACCESS_CPU);
        else
            value = engine.ReadWord(address, &status, ACCESS_CPU);
        texts.push_back(status == READ_DONE ? platform::Format(size.cellFormat, value)
                                            : std::string(kUnreadCell));
    }
    return texts;
}

} // namespace

std::span<const SettingKey> MemoryWindowKeys() {
    static const std::array<SettingKey, 2> keys = {
        TextKey{"memory_window_address", IDC_MEMORY_ADDRESS},
        RadioKey{"memory_window_size",
                 {{"word", IDC_MEMORY_WORD},
                  {"halfword", IDC_MEMORY_HALFWORD},
                  {"byte", IDC_MEMORY_BYTE}},
                 IDC_MEMORY_BYTE,
                 IDC_MEMORY_WORD,
                 "byte"},
    };
    return keys;
}

CMemoryWindowDlg::CMemoryWindowDlg(CWnd* parent, CFlashProgrammer* programmer)
    : CDialog(IDD_MEMORY_WINDOW, parent), m_pProgrammer(programmer) {
    Create(IDD_MEMORY_WINDOW, parent);
}

CMemoryWindowDlg::~CMemoryWindowDlg() = default;

const MessageMap* CMemoryWindowDlg::GetMessageMap() const {
    static const MessageMap map(
        CDialog::GetMessageMap(),
        {msgmap::Message(platform::WM_DESTROY, &CMemoryWindowDlg::OnDestroy),
         msgmap::Clicked(IDC_MEMORY_VIEW, &CMemoryWindowDlg::OnView),
         msgmap::Clicked(IDC_MEMORY_CLOSE, &CMemoryWindowDlg::OnCloseButton)});
    return &map;
}

void CMemoryWindowDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MEMORY_LIST, m_listMemory);
}

BOOL CMemoryWindowDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_MEMORY_ADDRESS)))
        edit->LimitText(kAddressDigits);
    DialogSettingsControls controls(*this);
    LoadSettings(hSettingsFile, MemoryWindowKeys(), controls);
    nMemoryWindowColumns = 1;
    return TRUE;
}

void CMemoryWindowDlg::OnView() {
    // A read may end in a box without an owner, which leaves the window taking clicks: a View
    // click meanwhile is ignored.
    const OperationGuard guard(m_bOperationRunning);
    if (!guard.Entered())
        return;
    const ViewSize& size =
        IsDlgButtonChecked(IDC_MEMORY_BYTE) == static_cast<unsigned>(BST_CHECKED) ? kByteView
        : IsDlgButtonChecked(IDC_MEMORY_HALFWORD) == static_cast<unsigned>(BST_CHECKED)
            ? kHalfwordView
            : kWordView;
    const std::uint32_t first = HexEditValue(*this, IDC_MEMORY_ADDRESS) & ~size.alignMask;

    m_listMemory.DeleteAllItems();
    for (int column = nMemoryWindowColumns - 1; column >= 0; --column)
        m_listMemory.DeleteColumn(column);

    const int cells = static_cast<int>(kRowBytes / size.cellBytes);
    m_listMemory.InsertColumn(0, "ADDRESS", LVCFMT_LEFT, kAddressColumnWidth, 0);
    for (int cell = 0; cell < cells; ++cell)
        m_listMemory.InsertColumn(
            cell + 1, platform::Format("+%X", static_cast<unsigned>(cell) * size.cellBytes),
            LVCFMT_LEFT, CellColumnWidth(size, cell, cells), cell + 1);
    nMemoryWindowColumns = cells + 1;

    // Every cell is read before any shows: a value counts only once the target has answered
    // after the last read.
    std::vector<std::string> texts = ReadCells(*m_pProgrammer, first, size);
    const bool linkLasted = m_pProgrammer->TargetAnswers();
    if (!linkLasted)
        std::fill(texts.begin(), texts.end(), std::string(kUnreadCell));
    for (std::uint32_t row = 0; row < kRows; ++row) {
        const int item = static_cast<int>(row);
        m_listMemory.InsertItem(item, platform::Format("0x%08X", first + row * kRowBytes));
        for (int cell = 0; cell < cells; ++cell)
            m_listMemory.SetItemText(item, cell + 1,
                                     texts[static_cast<std::size_t>(item * cells + cell)]);
    }
    m_listMemory.SetExtendedStyle(LVS_EX_GRIDLINES);
    if (!linkLasted) {
        m_pProgrammer->ReportTargetLost();
        return;
    }
    AppendActivityLine(platform::Format("Viewed address:0x%08X to address:0x%08X in ", first,
                                        first + size.lastOffset) +
                       size.modeText);
}

void CMemoryWindowDlg::OnCloseButton() {
    // The window frees itself when it goes, so it stays while a view is running.
    if (m_bOperationRunning)
        return;
    DestroyWindow(); // the closing steps run from the destroy handling
}

void CMemoryWindowDlg::OnCancel() {
    if (m_bOperationRunning)
        return;
    CDialog::OnCancel();
}

void CMemoryWindowDlg::OnDestroy() {
    CDialog::OnDestroy();
    RunClosingSteps();
}

void CMemoryWindowDlg::RunClosingSteps() {
    if (m_bClosed)
        return;
    m_bClosed = true;
    bMemoryWindowOpen = 0;
    RewriteSettings(MemoryWindowKeys(), DialogSettingsControls(*this), "Memory window closed.");
}

void CMemoryWindowDlg::PostNcDestroy() {
    delete this;
}

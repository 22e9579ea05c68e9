// Programs and verifies a 2 MiB image on the default part (VRK8124, all 2 MiB usable) over each
// of the three cables, through the stand-in cable libraries and the simulated board, with the
// built flash algorithms. Prints one line per cable: TCK clocks, USB transactions (P&E USB),
// algorithm runs, wall seconds and TCK clocks per image byte.
//
// The counts are checked against the scans the operations must make, worked out below from
// the scan patterns; the run fails if they differ.
//
// Scan costs. Both cables start and end every scan in Run-Test/Idle.
//   P&E (both ports): to Shift-IR 5 clocks (TMS 0,1,1,0,0), to Shift-DR 4 (0,1,0,0), the n
//   bits (the last leaves the shift state), back to Run-Test/Idle 2 (1,0):
//     instruction scan n + 7, data scan n + 6.
//   Macraigor: to Shift-IR 4 (1,1,0,0), to Shift-DR 3 (1,0,0), the n bits, back 2 (1,0):
//     instruction scan n + 6, data scan n + 5.
// USB transactions: on the P&E USB cable every scan that waits for its result, and every
// explicit queue processing, is one transaction; scans that do not wait stay queued and ride
// along with the next transaction.
//
// Operations, as the engine makes them (debug command scans are 10 bits):
//   Nexus write (word or byte): command 0x7C, then select + 32-bit data three times (RWA,
//     RWCS, RWD); only the RWD data waits.
//   Burst write: command, RWA and RWCS as above, then select + data eight times; only the
//     eighth data scan of a flushed burst waits. A block goes out in bursts where aligned, a
//     burst flushed when fewer than 32 bytes remain after it or after 100 unflushed ones.
//   Burst read: command, RWA and RWCS unflushed, one RWCS status read (select + waited
//     32-bit read; the board completes every access at once), then eight RWD reads: select +
//     32-bit read each, waited on the parallel cables, all queued and processed once on USB.
//   Register write or read: command, then the register's data (32 bits, 192 for the CPU scan
//     register), waited.
//   Execute: command 0x311 and a 1-bit data scan, unwaited; then debug-mode tests until the
//     core is back (the board executes at once: one test, a waited 10-bit scan).
//   GPR write: CPU scan register write + execute. GPR read: the same + CPU scan register read.
//   Algorithm run: DBCR0 read and write and IAC1 write (breakpoint), CPU scan register write,
//     DBSR clear (a register write), resume (command + 1-bit scan, both waited), then the
//     watcher's passes (a debug status read, a waited 10-bit scan, and a DBSR read) until the
//     breakpoint shows, the DBSR clear, DBCR0 read and write (disarm). After the result is
//     read, one more debug status read tells that the target still answers.
// ProgramImage of 2 MiB at address 0: one erase of every block (erase algorithm download, four
// parameter words, stack pointer, run, result), the program algorithm download, then one run
// per 32 KiB chunk of the SRAM buffer (the chunk's 1024 bursts, three parameter words, stack
// pointer, run, result). VerifyImage: 65,536 burst reads, then one debug status read that
// confirms the target answered through them.
// Every operation that reports what it read ends with that one confirmation (verify, upload,
// a memory view, the blank check's first non-blank location, connect); its extra TCK per
// operation and cable are measured on the connected target and printed.
// The only figure the patterns leave open is how many passes the watcher makes while the
// algorithms run; it follows from the TCK count, must be a whole number of passes, at least
// one per run, and on USB must also account exactly for the remaining transactions.
//
// Beside each engine-level run, the same 2 MiB go through the Program window: the whole program
// runs in this process on the headless renderer, the scripted operator chooses the cable, an
// S-record file of the data (S3 records of 32 bytes) and "Verify after program.", and the time
// from the Program click until the window has closed (parse, erase, program, verify and the
// window's own work) is set against the engine-level time as a ratio.
#include "bench/bench_setup.h"
#include "engine/activitylist.h"
#include "engine/flashlayout.h"
#include "engine/flashprogrammer.h"
#include "engine/identification.h"
#include "engine/startupdir.h"
#include "engine/targetdescription.h"
#include "image/binary.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "platform/render/operator.h"
#include "res/install.h"
#include "res/resource.h"
#include "sim/board.h"
#include "target/cable.h"
#include "ui/flasherapp.h"
#include "ui/settings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr Cable kCables[] = {Cable::Macraigor, Cable::PeParallel, Cable::PeUsb};

constexpr std::uint32_t kImageBytes = 0x200000;
constexpr std::uint32_t kSramBase = 0x40000000;
constexpr std::uint32_t kBuffer = 0x8000; // SRAM 64 KiB less 32 KiB

// TCK clocks and USB transactions of some scans.
struct Cost {
    std::uint64_t tck = 0;
    std::uint64_t usb = 0;
    Cost operator+(const Cost& o) const { return {tck + o.tck, usb + o.usb}; }
    Cost operator*(std::uint64_t n) const { return {tck * n, usb * n}; }
    Cost& operator+=(const Cost& o) { return *this = *this + o; }
};

class ScanModel {
public:
    explicit ScanModel(Cable cable) : m_cable(cable) {}

    Cost Instruction(std::uint64_t bits, bool wait) const {
        return {bits + (Macraigor() ? 6u : 7u), Usb() && wait ? 1u : 0u};
    }
    Cost Data(std::uint64_t bits, bool wait) const {
        return {bits + (Macraigor() ? 5u : 6u), Usb() && wait ? 1u : 0u};
    }
    Cost Command() const { return Instruction(10, false); }
    Cost NexusField(bool wait) const { return Data(8, false) + Data(32, wait); }
    Cost NexusRead() const { return Data(8, false) + Data(32, true); }

    Cost WriteSingle() const { return Command() + NexusField(false) * 2 + NexusField(true); }
    Cost WriteBurst(bool flush) const {
        return Command() + NexusField(false) * 9 + NexusField(flush);
    }
    Cost ReadBurst() const {
        const Cost start = Command() + NexusField(false) * 2 + NexusRead();
        if (Usb()) // eight queued selects and 2 x 16-bit reads, one processing
            return start + NexusField(false) * 8 + Cost{0, 1};
        return start + NexusRead() * 8;
    }
    Cost WriteRegister(std::uint64_t bits) const { return Command() + Data(bits, true); }
    Cost ReadRegister(std::uint64_t bits) const { return Command() + Data(bits, true); }
    Cost Execute() const {
        return Command() + Data(1, false) +
               (Macraigor() ? Instruction(10, false) // status scan
                            : Instruction(10, true));
    }
    Cost WriteGpr() const { return WriteRegister(192) + Execute(); }
    Cost ReadGpr() const { return WriteGpr() + ReadRegister(192); }
    Cost StatusRead() const { return Instruction(10, true); }
    Cost WatcherPass() const { return StatusRead() + ReadRegister(32); }
    // A run without the watcher's passes.
    Cost RunFixed() const {
        return ReadRegister(32) + WriteRegister(32) * 2 + WriteRegister(192) + WriteRegister(32) +
               Instruction(10, true) + Data(1, true) + WriteRegister(32) + ReadRegister(32) +
               WriteRegister(32);
    }

    // A byte buffer written to target memory: bursts where aligned, else words, else bytes.
    Cost WriteRamBlock(std::uint32_t count, std::uint32_t address) const {
        Cost cost;
        int unflushed = 0;
        while (count > 0) {
            if (count >= kBurstBytes && address % kBurstBytes == 0) {
                const bool flush = count - kBurstBytes < kBurstBytes || unflushed == 100;
                cost += WriteBurst(flush);
                unflushed = flush ? 0 : unflushed + 1;
                count -= kBurstBytes;
                address += kBurstBytes;
            } else {
                const std::uint32_t step = address % 4 == 0 && count >= 4 ? 4 : 1;
                cost += WriteSingle();
                count -= step;
                address += step;
            }
        }
        return cost;
    }

    Cost Download(const std::string& file) const {
        CSrecData image;
        bool terminated = false;
        if (!image.Parse(file, &terminated))
            std::exit(2);
        Cost cost;
        for (const auto& block : image.m_blocks)
            cost += WriteRamBlock(block->m_dwLength, block->m_dwStart);
        return cost;
    }

private:
    bool Macraigor() const { return m_cable == Cable::Macraigor; }
    bool Usb() const { return m_cable == Cable::PeUsb; }
    Cable m_cable;
};

struct Figures {
    Cost measured;
    double seconds = 0;
};

void Open(CFlashProgrammer& engine, Cable cable) {
    SelectCable(cable);
    OpenSelectedCable(engine);
}

// The layout and the P&E port as the main window closes them, then the flags.
void Close() {
    CloseTarget();
    SelectCable(Cable::None);
}

// The TCK and USB transactions of the one confirmation that ends each operation's reads.
Cost MeasureConfirmation(CFlashProgrammer& engine) {
    const vrksim::Counters before = vrksim::TheBoard().Count();
    if (!engine.TargetAnswers())
        return {};
    const vrksim::Counters after = vrksim::TheBoard().Count();
    return {after.tck - before.tck, after.usbTransactions - before.usbTransactions};
}

bool Connect(CFlashProgrammer& engine) {
    std::uint32_t idcode = 0;
    return IdentifyAndConnect(engine, &idcode) == CONNECT_OK;
}

bool Fail(const char* cable, const char* what) {
    std::fprintf(stderr, "%s: %s\n", cable, what);
    return false;
}

std::optional<double> Failed(const char* cable, const char* what) {
    Fail(cable, what);
    return std::nullopt;
}

// ---- Through the Program window ----

// Writes the data as S3 records of 32 bytes from address 0, with an S7 termination record.
void WriteSrecFile(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::string text;
    constexpr std::size_t kRecordBytes = 32;
    for (std::size_t at = 0; at < data.size(); at += kRecordBytes) {
        const std::size_t n = std::min(kRecordBytes, data.size() - at);
        const auto address = static_cast<std::uint32_t>(at);
        unsigned sum = static_cast<unsigned>(n + 5);
        text += platform::Format("S3%02X%08X", static_cast<unsigned>(n + 5), address);
        for (int shift = 0; shift < 32; shift += 8)
            sum += (address >> shift) & 0xFFu;
        for (std::size_t i = 0; i < n; ++i) {
            text += platform::Format("%02X", data[at + i]);
            sum += data[at + i];
        }
        text += platform::Format("%02X\n", ~sum & 0xFFu);
    }
    text += "S70500000000FA\n";
    std::ofstream(path, std::ios::binary) << text;
}

int CableRadio(Cable cable) {
    return cable == Cable::Macraigor    ? IDC_CONFIG_MACRAIGOR
           : cable == Cable::PeParallel ? IDC_CONFIG_PE_PARALLEL
                                        : IDC_CONFIG_PE_USB;
}

// Runs the program on the cable in the start-up folder and programs the file through its
// Program window with the verify; the seconds from the Program click until the window closed.
std::optional<double> RunProgramWindow(Cable cable, const std::string& folder,
                                       const std::string& file) {
    using platform::render::ScriptedOperator;
    const ScriptedOperator op(std::chrono::minutes(30));
    op.Reset();
    vrksim::TheBoard().Reset(vrksim::BoardConfig{});
    std::filesystem::remove(folder + "/userinfo.fla");
    if (::chdir(folder.c_str()) != 0)
        return Failed(CableName(cable), "cannot enter the start-up folder");

    CFlasherApp app;
    std::thread program([] {
        static char name[] = "Tarnel Flasher";
        char* argv[] = {name, nullptr};
        AfxWinMain(1, argv);
    });
    std::optional<double> seconds;
    const platform::HWND config = op.WaitForDialog(IDD_TARGET_CONFIGURATION);
    if (config != platform::kNoWindow && op.Click(config, CableRadio(cable)) &&
        op.PressEnter(config)) {
        const platform::HWND main = op.WaitForDialog(IDD_FLASHER_DIALOG);
        if (main != platform::kNoWindow && op.Click(main, IDC_MAIN_PROGRAM_FLASH)) {
            const platform::HWND window = op.WaitForDialog(IDD_PROGRAM);
            op.AnswerNextFileDialog(file);
            if (window != platform::kNoWindow && op.Click(window, IDC_PROGRAM_VERIFY)) {
                const auto start = std::chrono::steady_clock::now();
                if (op.Click(window, IDC_PROGRAM_PROGRAM) && op.WaitUntilGone(window)) {
                    const std::chrono::duration<double> wall =
                        std::chrono::steady_clock::now() - start;
                    const std::vector<std::string> rows = op.Rows(main, IDC_MAIN_ACTIVITY_LIST);
                    if (std::find(rows.begin(), rows.end(),
                                  "Verify passed on s-record file: bench.s19") != rows.end())
                        seconds = wall.count();
                }
            }
        }
        if (main != platform::kNoWindow) {
            op.WaitUntil([&] { return op.IsEnabled(main); });
            op.Click(main, IDOK);
        }
    }
    program.join();
    hSettingsFile.Close();
    pActivityList = nullptr; // the main window's list has gone with it
    if (!seconds)
        return Failed(CableName(cable), "programming through the window failed");
    return seconds;
}

// The engine-level run: program and verify the data as a binary image; its wall seconds, or
// nothing after a failure.
std::optional<double> RunCable(Cable cable, std::vector<std::uint8_t>& data) {
    vrksim::Board& board = vrksim::TheBoard();
    board.Reset(vrksim::BoardConfig{});
    CTargetDescription target;
    CFlashProgrammer engine(&target);
    Open(engine, cable);
    if (!Connect(engine)) {
        Fail(CableName(cable), "connect failed");
        return std::nullopt;
    }
    board.ResetCounters();

    CBinaryBlock block;
    block.m_pbData = data.data();
    block.m_dwStart = 0;
    block.m_dwLength = kImageBytes;
    block.m_dwEnd = kImageBytes;
    CBinaryImage image;
    image.m_pBlock = &block;

    const auto start = std::chrono::steady_clock::now();
    const int programmed = engine.ProgramImage(&image, IMAGE_BINARY, 0);
    const int mismatch = engine.VerifyImage(&image, IMAGE_BINARY, "bench.bin");
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const vrksim::Counters counters = board.Count();
    image.m_pBlock = nullptr;
    const Cost confirmation = MeasureConfirmation(engine);
    Close();
    if (programmed != ALG_OK || mismatch != 0)
        return Failed(CableName(cable), "program or verify failed");

    // What the scan patterns give, all but the watcher's passes.
    const ScanModel model(cable);
    const std::uint64_t chunks = kImageBytes / kBuffer;
    const std::uint64_t runs = 1 + chunks;
    const Cost perRun = model.WriteGpr() + model.RunFixed() + model.ReadGpr() + model.StatusRead();
    const Cost erase = model.Download(strStartupDir + "/erase_k3ma_3.2.2.out.mot") +
                       model.WriteSingle() * 4 + perRun;
    const Cost program =
        model.Download(strStartupDir + "/program_k3ma_3.2.2.out.mot") +
        (model.WriteRamBlock(kBuffer, kSramBase + kBuffer) + model.WriteSingle() * 3 + perRun) *
            chunks;
    const Cost verify = model.ReadBurst() * (kImageBytes / kBurstBytes) + model.StatusRead();
    const Cost fixed = erase + program + verify;

    const std::uint64_t pollTck = model.WatcherPass().tck;
    if (counters.tck < fixed.tck || (counters.tck - fixed.tck) % pollTck != 0)
        return Failed(CableName(cable),
                      "TCK count is not the scans' count plus whole watcher passes");
    const std::uint64_t polls = (counters.tck - fixed.tck) / pollTck;
    if (polls < runs)
        return Failed(CableName(cable), "fewer watcher passes than algorithm runs");
    const bool usb = cable == Cable::PeUsb;
    if (usb && counters.usbTransactions != fixed.usb + polls * model.WatcherPass().usb)
        return Failed(CableName(cable), "USB transactions differ from the scans' count");

    if (confirmation.tck != model.StatusRead().tck ||
        (usb && confirmation.usb != model.StatusRead().usb))
        return Failed(CableName(cable), "a confirmation is not one debug status read");

    const std::string transactions =
        usb ? std::to_string(counters.usbTransactions) : std::string("-");
    std::printf("%-10s  TCK %llu  USB transactions %s  algorithm runs %llu  wall %.2f s  "
                "TCK/byte %.2f  (scans: program %llu, verify %llu, watcher passes %llu)\n",
                CableName(cable), static_cast<unsigned long long>(counters.tck),
                transactions.c_str(), static_cast<unsigned long long>(runs), seconds.count(),
                static_cast<double>(counters.tck) / kImageBytes,
                static_cast<unsigned long long>(erase.tck + program.tck),
                static_cast<unsigned long long>(verify.tck),
                static_cast<unsigned long long>(polls));
    const std::string confirmationUsb =
        usb ? platform::Format(" (%llu USB transaction)",
                               static_cast<unsigned long long>(confirmation.usb))
            : std::string();
    std::printf("%-10s  confirmation that the target answered: one debug status read per "
                "operation (connect, verify, upload, memory view, blank check's non-blank "
                "location), %llu extra TCK each%s\n",
                CableName(cable), static_cast<unsigned long long>(confirmation.tck),
                confirmationUsb.c_str());
    return seconds.count();
}

} // namespace

int main() {
    bench::StartWithAlgorithms(FLASHER_ALGO_DIR);
    std::vector<std::uint8_t> data = bench::BenchData(kImageBytes);

    // The window run's start-up folder: the algorithms and the image file.
    char pattern[] = "/tmp/bench-program-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const std::string folder = pattern;
    for (const auto& entry : std::filesystem::directory_iterator(FLASHER_ALGO_DIR))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(),
                                       folder + "/" + entry.path().filename().string());
    WriteSrecFile(folder + "/bench.s19", data);
    res::InstallResources();

    // The engine-level runs first (they report into no activity list), then the runs through
    // the window, which leave the window layer running.
    std::vector<std::optional<double>> engine;
    for (const Cable cable : kCables)
        engine.push_back(RunCable(cable, data));
    bool ok = true;
    for (std::size_t i = 0; i < std::size(kCables); ++i) {
        const Cable cable = kCables[i];
        const std::optional<double> window =
            engine[i] ? RunProgramWindow(cable, folder, folder + "/bench.s19") : std::nullopt;
        if (!engine[i] || !window) {
            ok = false;
            continue;
        }
        std::printf("%-10s  Program window (S-record file, verify on) wall %.2f s  "
                    "window / engine %.2f\n",
                    CableName(cable), *window, *window / *engine[i]);
        std::fflush(stdout);
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return ok ? 0 : 1;
}

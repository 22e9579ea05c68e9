// The settings file: line reading and splitting, the load of a window's keys and the rewrite
// through the temporary file.
#include "engine/startupdir.h"
#include "res/resource.h"
#include "tests/support/activity_capture.h"
#include "tests/support/nonregular_files.h"
#include "tests/support/ui_globals.h"
#include "ui/settings.h"
#include "ui/targetconfigdlg.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// This test binary's read: the C library's, counting the calls made on the descriptor that a
// ReadCounter watches.
namespace {
// Tests the settings file code against a real file in a fresh folder: line reading, key and value
// splitting, loading a window's keys into controls, and the rewrite through the temporary file.
// SettingsFileTest points strStartupDir at the folder, and the tests drive the global
// hSettingsFile: OpenSettings first, then LoadSettings and RewriteSettings. FakeControls stands in
// for a window, keeping check states, texts and radio selections as plain values that the tests
// inspect. The read defined below, together with ReadCounter, counts the system reads made on one
// descriptor, so tests can bound how the file is read.
std::atomic<int> g_watchedFd{-1};
// Number of read calls seen on g_watchedFd since the last ReadCounter was constructed.
std::atomic<int> g_watchedReads{0};
} // namespace

// Because this read has C linkage and lives in the test binary, calls to read resolve here first.
// RTLD_NEXT then finds the C library's read, so every call still does the real work after being
// counted.
extern "C" ssize_t read(int fd, void* buffer, std::size_t count) {
    using Read = ssize_t (*)(int, void*, std::size_t);
    // The static local is looked up once, on the first call, and reused for every later call.
    static const auto real = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
    if (fd == g_watchedFd.load())
        ++g_watchedReads;
    return real(fd, buffer, count);
}

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using namespace std::string_literals;

// While alive, counts the system reads on the descriptor this process has open on a file.
class ReadCounter {
public:
    // Each entry in /proc/self/fd is a symbolic link to what that descriptor has open, so
    // comparing it with the canonical path finds the descriptor. The first match wins. If the file
    // is open on several descriptors, only that one is counted.
    explicit ReadCounter(const std::string& path) {
        const fs::path target = fs::canonical(path);
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            // The error overload stops an entry that cannot be read, such as one closed since it
            // was listed, from throwing. It then gives an empty path, which matches nothing.
            if (fs::read_symlink(entry.path(), error) == target) {
                g_watchedReads = 0;
                g_watchedFd = std::stoi(entry.path().filename().string());
                return;
            }
        }
        // The test is marked failed but keeps running. The watched descriptor stays what it was
        // before.
        ADD_FAILURE() << path << " is not open";
    }
    // Every counter shares the same two globals. Constructing a second counter resets the count
    // the first one reports, and destroying either counter stops the watch for both.
    ~ReadCounter() { g_watchedFd = -1; }
    ReadCounter(const ReadCounter&) = delete;
    ReadCounter& operator=(const ReadCounter&) = delete;

    int Reads() const { return g_watchedReads.load(); }
};

// The controls of a window as plain values.
class FakeControls : public SettingsControls {
public:
    // A control is checked exactly when its id is in checked. SetChecked adds or removes the id.
    bool IsChecked(int id) const override { return checked.contains(id); }
    void SetChecked(int id, bool on) override {
        if (on)
            checked.insert(id);
        else
            checked.erase(id);
    }
    // An id that was never set gives an empty string, the same as an id set to "". Tests that must
    // tell these apart use texts.count.
    std::string GetText(int id) const override {
        auto it = texts.find(id);
        return it == texts.end() ? std::string() : it->second;
    }
    void SetText(int id, std::string_view text) override { texts[id] = std::string(text); }
    // Records every selection in call order, so a test can see whether the selection handling ran
    // and for which control.
    void RadioSelected(int id) override { selected.push_back(id); }

    std::set<int> checked;
    std::map<int, std::string> texts;
    std::vector<int> selected;
};

// The Target Configuration dialog's own table; the others are shaped like the windows' own.
std::span<const SettingKey> WigglerKeys() {
    // The real dialog's table. The tests below rely on it holding the wiggler radio key with the
    // P&E parallel, P&E USB and Macraigor controls.
    return TargetConfigurationKeys();
}
// Table order is the order in which a rewrite appends this window's lines, as
// LfOnlyFileKeepsEveryLine shows.
const std::vector<SettingKey> kFillKeys = {
    CheckKey{"fill_verify", IDC_FILL_VERIFY},
    TextKey{"fill_start", IDC_FILL_START},
    TextKey{"fill_end", IDC_FILL_END},
    TextKey{"fill_data", IDC_FILL_VALUE},
};
// The tests below show what this key does. With no such line in the file, IDC_PROGRAM_SRECORD is
// checked and selected. A rewrite with neither control checked writes "no".
const std::vector<SettingKey> kProgramKeys = {
    CheckKey{"program_verify", IDC_PROGRAM_VERIFY},
    RadioKey{"program_srecord_select",
             {{"yes", IDC_PROGRAM_SRECORD}, {"no", IDC_PROGRAM_BINARY}},
             0,
             IDC_PROGRAM_SRECORD,
             "no"},
};
const std::vector<SettingKey> kEraseKeys = {
    CheckKey{"erase_all", IDC_ERASE_ALL},
    TextKey{"erase_start", IDC_ERASE_START},
    TextKey{"erase_end", IDC_ERASE_END},
};

// A fresh start-up folder per test, with hSettingsFile open on its userinfo.fla.
class SettingsFileTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in the pattern in place. The settings code then finds userinfo.fla
    // and tempfile.fla under strStartupDir. If mkdtemp fails, the ASSERT ends the test before the
    // body runs.
    void SetUp() override {
        char pattern[] = "/tmp/flasher-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        strStartupDir = m_dir;
    }
    // remove_all deletes symbolic links without following them, so link targets outside m_dir are
    // left alone.
    void TearDown() override { fs::remove_all(m_dir); }

    // These names must be the ones the settings code uses, because tests check these paths
    // directly.
    std::string SettingsPath() const { return m_dir + "/userinfo.fla"; }
    std::string TempPath() const { return m_dir + "/tempfile.fla"; }

    void WriteSettings(const std::string& content) {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before anything opens it.
        std::ofstream(SettingsPath(), std::ios::binary) << content;
    }
    std::string ReadSettings() const {
        std::ifstream in(SettingsPath(), std::ios::binary);
        // Reads the whole file as raw bytes, including NULs and CRs, so byte-exact comparisons
        // work.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Replaces the global handle. The tests show the open creates a missing file, and fails while
    // another handle holds the file.
    void OpenSettings() { hSettingsFile = OpenSettingsFile(SettingsPath()); }
    void WriteAndOpen(const std::string& content) {
        WriteSettings(content);
        OpenSettings();
        // A failed ASSERT here only returns from this helper, not from the test that called it.
        ASSERT_TRUE(hSettingsFile.IsOpen());
    }
    // Each load fills a fresh FakeControls, so nothing carries over from an earlier load.
    FakeControls Load(std::span<const SettingKey> keys) {
        FakeControls controls;
        LoadSettings(hSettingsFile, keys, controls);
        return controls;
    }

    // Both members are constructed before SetUp and destroyed after TearDown. The tests read the
    // closing lines a rewrite logs through m_activity.
    testsupport::UiGlobalsGuard m_globals;
    testsupport::ActivityCapture m_activity;
    std::string m_dir;
};

// The cap of 100 lines makes a reader that never returns "#EOF" fail the comparison instead of
// hanging. The "#EOF" itself is kept as the last element.
std::vector<std::string> AllLines(platform::File& file) {
    std::vector<std::string> lines;
    for (int guard = 0; guard < 100; ++guard) {
        lines.push_back(ReadSettingsLine(file));
        if (lines.back() == "#EOF")
            break;
    }
    return lines;
}

// ---- ReadSettingsLine ----

struct ReadCase {
    // Shown by PrintTo and used as the test name's suffix.
    const char* name;
    std::string content;
    std::vector<std::string> lines;
};
// Printing only the name keeps NUL and CR bytes of the content out of gtest's output.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadSettingsLineTest : public SettingsFileTest,
                             public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadSettingsLineTest, ReadsLinesUpToTheEnd) {
    WriteAndOpen(GetParam().content);
    EXPECT_EQ(AllLines(hSettingsFile), GetParam().lines);
}

// The s suffix makes a std::string that keeps bytes after a NUL, where a plain literal would stop
// at it. Worked example for the last case, "a 1\rXb 2\r\rc 3\r\n": each CR ends a line and the
// byte after it is dropped. So X, the second CR and the LF are lost, giving "a 1", "b 2", "c 3".
// In MixedLineEnds, the LF ends "c 3", and the following CR LF makes an empty line.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadSettingsLineTest,
    ::testing::Values(
        ReadCase{"CrLfLines",
                 "wiggler p&e\r\nfill_start 100\r\n",
                 {"wiggler p&e", "fill_start 100", "#EOF"}},
        ReadCase{"EmptyFile", "", {"#EOF"}},
        ReadCase{"LastLineWithoutCrLf", "a 1\r\nlast 2", {"a 1", "last 2", "#EOF"}},
        ReadCase{"CrAtTheVeryEnd", "a 1\r", {"a 1", "#EOF"}},
        ReadCase{"LfOnlyLines", "a 1\nb 2\n", {"a 1", "b 2", "#EOF"}},
        ReadCase{"EmptyLfLinesKept", "\n\nx\n", {"", "", "x", "#EOF"}},
        ReadCase{
            "MixedLineEnds", "a 1\r\nb 2\nc 3\n\r\nd 4", {"a 1", "b 2", "c 3", "", "d 4", "#EOF"}},
        ReadCase{"EmptyLinesKept", "\r\n\r\nx\r\n", {"", "", "x", "#EOF"}},
        ReadCase{"NulInsideALine", "k v\0w\r\nnext\r\n"s, {"k v\0w"s, "next", "#EOF"}},
        ReadCase{"NulAsTheLastByte", "k v\0"s, {"k v\0"s, "#EOF"}},
        ReadCase{"EofLineReadsAsTheEnd", "a 1\r\n#EOF\r\nb 2\r\n", {"a 1", "#EOF"}},
        ReadCase{"LowerCaseEofIsALine", "#eof\r\nb 2\r\n", {"#eof", "b 2", "#EOF"}},
        ReadCase{"ByteAfterCrDroppedWhateverItIs",
                 "a 1\rXb 2\r\rc 3\r\n",
                 {"a 1", "b 2", "c 3", "#EOF"}}),
    [](const auto& param) { return std::string(param.param.name); });

// A default-constructed File is not open, and reading it still gives the end marker.
TEST_F(SettingsFileTest, ReadingAClosedHandleGivesTheEnd) {
    platform::File closed;
    EXPECT_EQ(ReadSettingsLine(closed), "#EOF");
}

// ---- SplitSettingsLine ----

struct SplitCase {
    const char* name;
    std::string line;
    std::string key;
    std::string value;
};
void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << c.name;
}

class SplitSettingsLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitSettingsLineTest, SplitsKeyAndValue) {
    // Both strings start empty because SplitSettingsLine appends, as AppendsToTheCallersStrings
    // shows.
    std::string header;
    std::string info;
    SplitSettingsLine(GetParam().line, header, info);
    EXPECT_EQ(header, GetParam().key);
    EXPECT_EQ(info, GetParam().value);
}

// Splitting lowercases the key and value and trims blanks and tabs at both ends, keeping blanks
// inside the value. A NUL ends the whole line: "ke\0y value" gives key "ke" and no value.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitSettingsLineTest,
    ::testing::Values(SplitCase{"Plain", "fill_start 1234", "fill_start", "1234"},
                      SplitCase{"CaseAndBlanks", "  FILL_START    ABCD  ", "fill_start", "abcd"},
                      SplitCase{"Tab", "wiggler\tP&E usb\t", "wiggler", "p&e usb"},
                      SplitCase{"KeyAlone", "erase_all", "erase_all", ""},
                      SplitCase{"Empty", "", "", ""}, SplitCase{"Blank", " \t ", "", ""},
                      SplitCase{"NulEndsTheKey", "ke\0y value"s, "ke", ""},
                      SplitCase{"NulEndsTheValue", "key val\0ue"s, "key", "val"},
                      SplitCase{"InnerBlanksOfTheValueKept", "\twiggler  P&E \t USB ", "wiggler",
                                "p&e \t usb"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SplitSettingsLine, AppendsToTheCallersStrings) {
    std::string header = "x";
    std::string info = "y";
    SplitSettingsLine("key value", header, info);
    EXPECT_EQ(header, "xkey");
    EXPECT_EQ(info, "yvalue");
}

// ---- Load ----

TEST_F(SettingsFileTest, MissingFileIsCreatedAndGivesTheDefaults) {
    // A missing settings file is created, and it is created empty.
    OpenSettings();
    ASSERT_TRUE(hSettingsFile.IsOpen());
    EXPECT_TRUE(fs::exists(SettingsPath()));
    EXPECT_EQ(ReadSettings(), "");

    FakeControls wiggler = Load(WigglerKeys());
    // With no lines, each table's defaults apply. For the wiggler radio, the default is the
    // parallel port.
    EXPECT_EQ(wiggler.checked, (std::set<int>{IDC_CONFIG_PE_PARALLEL}));

    FakeControls program = Load(kProgramKeys);
    EXPECT_EQ(program.checked, (std::set<int>{IDC_PROGRAM_SRECORD}));
    EXPECT_THAT(program.selected,
                ElementsAre(IDC_PROGRAM_SRECORD)); // the radio's click handling runs

    FakeControls fill = Load(kFillKeys);
    EXPECT_TRUE(fill.checked.empty());
    EXPECT_TRUE(fill.texts.empty()); // text edits stay as the template has them
}

TEST_F(SettingsFileTest, KeysAndValuesMatchInAnyCase) {
    // The key and value are both matched ignoring case. Text values are stored lowercased, so
    // "0000ABCD" becomes "0000abcd".
    WriteAndOpen("FILL_START    0000ABCD\r\nWIGGLER Macraigor\r\nFill_Verify YES\r\n");
    FakeControls fill = Load(kFillKeys);
    EXPECT_EQ(fill.GetText(IDC_FILL_START), "0000abcd");
    EXPECT_TRUE(fill.IsChecked(IDC_FILL_VERIFY));
    EXPECT_EQ(Load(WigglerKeys()).checked, (std::set<int>{IDC_CONFIG_MACRAIGOR}));
}

TEST_F(SettingsFileTest, TheLastLineOfAKeyDecides) {
    // Every line is applied in file order, so a key's last line is what the controls end up
    // showing.
    WriteAndOpen("erase_all yes\r\nwiggler macraigor\r\nerase_all no\r\nwiggler p&e usb\r\n"
                 "erase_start 1000\r\nerase_start 2000\r\n");
    FakeControls erase = Load(kEraseKeys);
    EXPECT_FALSE(erase.IsChecked(IDC_ERASE_ALL));
    EXPECT_EQ(erase.GetText(IDC_ERASE_START), "2000");
    EXPECT_EQ(Load(WigglerKeys()).checked, (std::set<int>{IDC_CONFIG_PE_USB}));
}

TEST_F(SettingsFileTest, RadioValues) {
    struct Case {
        std::string content;
        std::set<int> checked;
    };
    // In the last case, the later unknown value wins over the earlier "macraigor" and falls back
    // to the parallel port.
    const std::vector<Case> cases = {
        {"wiggler p&e\r\n", {IDC_CONFIG_PE_PARALLEL}},
        {"wiggler p&e usb\r\n", {IDC_CONFIG_PE_USB}},
        {"wiggler\tmacraigor\r\n", {IDC_CONFIG_MACRAIGOR}},
        {"wiggler jtag\r\n", {IDC_CONFIG_PE_PARALLEL}}, // any other value: the parallel port
        {"wiggler\r\n", {IDC_CONFIG_PE_PARALLEL}},
        {"wiggler macraigor\r\nwiggler other\r\n", {IDC_CONFIG_PE_PARALLEL}},
    };
    for (const Case& c : cases) {
        // The handle is closed before each reopen because a held file cannot be opened a second
        // time, as ASecondInstanceNeitherReadsNorReplacesTheFirstOnesFile shows.
        hSettingsFile.Close();
        WriteAndOpen(c.content);
        EXPECT_EQ(Load(WigglerKeys()).checked, c.checked) << c.content;
    }
}

// An unrecognized value checks nothing and selects nothing. The "no line" default is not applied
// either, so an earlier valid line stays in effect.
TEST_F(SettingsFileTest, AnUnknownSrecordValueChangesNoRadioAndSkipsTheDefault) {
    WriteAndOpen("program_srecord_select maybe\r\n");
    FakeControls program = Load(kProgramKeys);
    EXPECT_TRUE(program.checked.empty());
    EXPECT_TRUE(program.selected.empty());

    hSettingsFile.Close();
    WriteAndOpen("program_srecord_select no\r\nprogram_srecord_select maybe\r\n");
    program = Load(kProgramKeys);
    EXPECT_EQ(program.checked, (std::set<int>{IDC_PROGRAM_BINARY}));
    EXPECT_THAT(program.selected, ElementsAre(IDC_PROGRAM_BINARY));
}

// Lines after "#EOF" are never read, so fill_end and fill_verify keep their untouched state.
TEST_F(SettingsFileTest, AnEofLineHidesTheRestOfTheFile) {
    WriteAndOpen("fill_start 100\r\n#EOF\r\nfill_end 200\r\nfill_verify yes\r\n");
    FakeControls fill = Load(kFillKeys);
    EXPECT_EQ(fill.GetText(IDC_FILL_START), "100");
    EXPECT_EQ(fill.texts.count(IDC_FILL_END), 0u);
    EXPECT_FALSE(fill.IsChecked(IDC_FILL_VERIFY));
}

TEST_F(SettingsFileTest, LastLineWithoutCrLfAndNulsAreRead) {
    // "fill_data 12\0ab" loads as "12" because the NUL ends the value. The last line has no CR LF
    // and ends in a NUL, and still loads, lowercased to "2ff".
    WriteAndOpen("fill_data 12\0ab\r\nfill_start 100\r\nfill_end 2FF\0"s);
    FakeControls fill = Load(kFillKeys);
    EXPECT_EQ(fill.GetText(IDC_FILL_VALUE), "12");
    EXPECT_EQ(fill.GetText(IDC_FILL_START), "100");
    EXPECT_EQ(fill.GetText(IDC_FILL_END), "2ff");
}

// A file written by an editor with LF line ends: every line loads, and a rewrite by a window
// whose key starts the file keeps every other window's lines.
TEST_F(SettingsFileTest, LfOnlyFileKeepsEveryLine) {
    WriteAndOpen("fill_start 100\nfill_end 200\nwiggler macraigor\nerase_start 4000\n");
    FakeControls fill = Load(kFillKeys);
    EXPECT_EQ(fill.GetText(IDC_FILL_START), "100");
    EXPECT_EQ(fill.GetText(IDC_FILL_END), "200");
    EXPECT_EQ(Load(WigglerKeys()).checked, (std::set<int>{IDC_CONFIG_MACRAIGOR}));

    // fill's own lines are removed wherever they stood, then appended in table order. fill_verify
    // is written as "no" even though the file had none. fill_data is not written because its text
    // is empty.
    RewriteSettings(kFillKeys, fill, {});
    EXPECT_EQ(ReadSettings(), "wiggler macraigor\r\n"
                              "erase_start 4000\r\n"
                              "fill_verify no\r\n"
                              "fill_start 100\r\n"
                              "fill_end 200\r\n");
}

// The load and the rewrite read the file a block at a time: a 60 KiB file takes a handful of
// system reads, not one per byte.
TEST_F(SettingsFileTest, TheFileIsReadInBlocks) {
    // About 60 KiB of keys no table knows, so the one key that matters sits at the very end.
    std::string content;
    for (int i = 0; content.size() < 60 * 1024; ++i)
        content += "unknown_key_" + std::to_string(i) + " some value\r\n";
    content += "fill_start 100\r\n";
    WriteAndOpen(content);
    // Made after the open, because the counter looks for an already open descriptor.
    const ReadCounter counter(SettingsPath());

    FakeControls fill = Load(kFillKeys);
    EXPECT_EQ(fill.GetText(IDC_FILL_START), "100");
    EXPECT_GE(counter.Reads(), 1);
    EXPECT_LE(counter.Reads(), 3);

    // The descriptor number may come back for the copy of the temporary file: a few more.
    const ReadCounter rewriteCounter(SettingsPath());
    RewriteSettings(kFillKeys, fill, {});
    EXPECT_GE(rewriteCounter.Reads(), 1);
    EXPECT_LE(rewriteCounter.Reads(), 6);
    // The rewrite removes "fill_start 100\r\n" and appends the same bytes again. Adding the check
    // line is the only change in size.
    EXPECT_EQ(ReadSettings().size(), content.size() + std::string("fill_verify no\r\n").size());
}

// ReadSettingsLine leaves the position at the start of the next line, whatever it read ahead.
TEST_F(SettingsFileTest, ReadSettingsLineLeavesThePositionAfterItsLine) {
    // "a 1\r\n" is 5 bytes, so the position is 5. "b 2\n" adds 4 more, making 9.
    WriteAndOpen("a 1\r\nb 2\nc 3");
    EXPECT_EQ(ReadSettingsLine(hSettingsFile), "a 1");
    EXPECT_EQ(hSettingsFile.Tell(), 5u);
    EXPECT_EQ(ReadSettingsLine(hSettingsFile), "b 2");
    EXPECT_EQ(hSettingsFile.Tell(), 9u);
}

// A FIFO, or a link to /dev/zero, named userinfo.fla is not opened: no waiting for a writer,
// no endless line. The windows show their defaults and the rewrite leaves the name alone.
struct NotAFileCase {
    const char* name;
    // Creates the non-regular entry at the given path and returns the path the guard should watch.
    std::string (*make)(const std::string& path);
};
void PrintTo(const NotAFileCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsNotAFileTest : public SettingsFileTest,
                             public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(SettingsNotAFileTest, IsNotOpenedAndGivesTheDefaults) {
    const std::string path = GetParam().make(SettingsPath());
    FakeControls wiggler;
    // The whole open, load and rewrite sequence runs inside testsupport::EndsPromptly with the
    // entry's path, and the test requires it to return true.
    EXPECT_TRUE(testsupport::EndsPromptly(
        [&] {
            OpenSettings();
            LoadSettings(hSettingsFile, WigglerKeys(), wiggler);
            RewriteSettings(WigglerKeys(), wiggler, {});
        },
        {path}));

    EXPECT_FALSE(hSettingsFile.IsOpen());
    EXPECT_EQ(wiggler.checked, (std::set<int>{IDC_CONFIG_PE_PARALLEL}));
    // The rewrite neither replaces the entry with a regular file nor leaves a temporary file
    // behind.
    EXPECT_FALSE(fs::is_regular_file(SettingsPath()));
    EXPECT_FALSE(fs::exists(TempPath()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsNotAFileTest,
                         ::testing::Values(NotAFileCase{"Fifo", testsupport::MakeFifo},
                                           NotAFileCase{"LinkToDevZero",
                                                        testsupport::MakeLinkToZero}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(SettingsFileTest, AnUnopenedFileGivesTheDefaults) {
    // The file has content, but with the handle closed the load reads no lines.
    WriteSettings("wiggler macraigor\r\n");
    hSettingsFile.Close();
    EXPECT_EQ(Load(WigglerKeys()).checked, (std::set<int>{IDC_CONFIG_PE_PARALLEL}));
}

// ---- Rewrite ----

TEST_F(SettingsFileTest, RewriteKeepsOtherLinesAndAppendsOwnLinesInTableOrder) {
    // Expected result: the FILL_START, fill_verify and fill_start lines match this window's keys
    // in any case and are removed. The blank line, the unknown line and the other windows' lines
    // stay byte for byte, tab and capitals included.
    WriteAndOpen("wiggler\tP&E usb\r\n"
                 "FILL_START   ABCD\r\n"
                 "\r\n"
                 "some unknown line\r\n"
                 "fill_verify yes\r\n"
                 "erase_all yes\r\n"
                 "fill_start 1\r\n");
    FakeControls fill;
    fill.SetChecked(IDC_FILL_VERIFY, true);
    fill.SetText(IDC_FILL_START, "00001000");
    fill.SetText(IDC_FILL_END, "");
    fill.SetText(IDC_FILL_VALUE, "DeadBeef");
    // fill_end is empty and writes no line. fill_data keeps the control's capitals, because
    // written values are not lowercased.
    RewriteSettings(kFillKeys, fill, "Fill window closed.");

    EXPECT_EQ(ReadSettings(), "wiggler\tP&E usb\r\n"
                              "\r\n"
                              "some unknown line\r\n"
                              "erase_all yes\r\n"
                              "fill_verify yes\r\n"
                              "fill_start 00001000\r\n"
                              "fill_data DeadBeef\r\n");
    EXPECT_FALSE(fs::exists(TempPath()));
    ASSERT_TRUE(hSettingsFile.IsOpen());
    // After the rewrite, the handle is open again at the start of the new file.
    EXPECT_EQ(ReadSettingsLine(hSettingsFile), "wiggler\tP&E usb"); // reopened at its start
    EXPECT_EQ(m_activity.Lines(), std::vector<std::string>{"Fill window closed."});
}

// A settings file that is a symbolic link (to a file kept elsewhere) stays a link: the file it
// names gets the new lines and keeps its mode, and its owner and group where the program may
// give them (as the superuser, the file given to another user).
TEST_F(SettingsFileTest, ASettingsFileThatIsALinkStaysALinkAndItsFileKeepsWhatItWas) {
    fs::create_directories(m_dir + "/kept");
    const std::string real = m_dir + "/kept/settings";
    std::ofstream(real, std::ios::binary) << "wiggler macraigor\r\nfill_start 1\r\n";
    // The relative target is resolved from the link's own folder, which is m_dir.
    fs::create_symlink("kept/settings", SettingsPath());
    // Mode 0640. The check below shows the rewrite keeps it.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const bool superuser = ::geteuid() == 0;
    if (superuser) {
        // Ids other than the test's own, which only the superuser can set.
        ASSERT_EQ(::chown(real.c_str(), 12345, 23456), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(real.c_str(), &before), 0);
    OpenSettings();
    ASSERT_TRUE(hSettingsFile.IsOpen());

    FakeControls fill;
    fill.SetText(IDC_FILL_START, "2000");
    RewriteSettings(kFillKeys, fill, {});

    EXPECT_TRUE(fs::is_symlink(SettingsPath()));
    EXPECT_EQ(fs::read_symlink(SettingsPath()), "kept/settings");
    EXPECT_EQ(ReadSettings(), "wiggler macraigor\r\nfill_verify no\r\nfill_start 2000\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_FALSE(fs::exists(TempPath()));
    // The kept folder still holds only the settings file, so no temporary or backup file was left
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir + "/kept"), fs::directory_iterator()), 1);
    ASSERT_TRUE(hSettingsFile.IsOpen());
    EXPECT_EQ(ReadSettingsLine(hSettingsFile), "wiggler macraigor");
    // The skip comes after every check, so those checks still count. Without the superuser, only
    // the owner and group comparisons prove nothing.
    if (!superuser)
        GTEST_SKIP() << "owner and group were the test's own: only the superuser can give the "
                        "file to another user";
}

TEST_F(SettingsFileTest, RewriteWritesRadiosAndChecksAlways) {
    struct Case {
        std::set<int> checked;
        std::string content;
    };
    // With no radio checked, the rewrite writes "macraigor".
    const std::vector<Case> cases = {
        {{IDC_CONFIG_PE_PARALLEL}, "wiggler p&e\r\n"},
        {{IDC_CONFIG_PE_USB}, "wiggler p&e usb\r\n"},
        {{IDC_CONFIG_MACRAIGOR}, "wiggler macraigor\r\n"},
        {{}, "wiggler macraigor\r\n"},
    };
    for (const Case& c : cases) {
        hSettingsFile.Close();
        WriteAndOpen("");
        FakeControls controls;
        controls.checked = c.checked;
        RewriteSettings(WigglerKeys(), controls, {});
        EXPECT_EQ(ReadSettings(), c.content);
    }
    // hSettingsFile is still open on the last case's file, "wiggler macraigor", so the program
    // lines are appended after that line. The unchecked check is written as "no".
    FakeControls program;
    RewriteSettings(kProgramKeys, program, {});
    EXPECT_EQ(ReadSettings(),
              "wiggler macraigor\r\nprogram_verify no\r\nprogram_srecord_select no\r\n");
    EXPECT_EQ(m_activity.Count(), 0); // no closing line given, none written
}

TEST_F(SettingsFileTest, AnEmptiedEditWritesNoLineAndLoadsEmpty) {
    WriteAndOpen("erase_start 1000\r\nerase_end 2000\r\n");
    // The loaded texts are "1000" and "2000". Only erase_start is emptied before the rewrite.
    FakeControls erase = Load(kEraseKeys);
    erase.SetText(IDC_ERASE_START, "");
    RewriteSettings(kEraseKeys, erase, "Erase window closed.");
    // The emptied edit's line is dropped and not written back. erase_all is always written.
    EXPECT_EQ(ReadSettings(), "erase_all no\r\nerase_end 2000\r\n");

    FakeControls again = Load(kEraseKeys);
    // With no line for the key, the load never calls SetText for that control.
    EXPECT_EQ(again.texts.count(IDC_ERASE_START), 0u);
    EXPECT_EQ(again.GetText(IDC_ERASE_END), "2000");
}

TEST_F(SettingsFileTest, RewriteDropsAnEofLineAndWhatFollows) {
    WriteAndOpen("a 1\r\n#EOF\r\nb 2\r\n");
    FakeControls erase;
    RewriteSettings(kEraseKeys, erase, {});
    // The rewrite drops "#EOF" and every line after it, so "b 2" is lost.
    EXPECT_EQ(ReadSettings(), "a 1\r\nerase_all no\r\n");
}

TEST_F(SettingsFileTest, RewriteKeepsOddLinesWhole) {
    // A NUL inside a line and a last line without CR LF stay whole; LF-only lines stay lines of
    // their own and are written back with CR LF.
    WriteAndOpen("x 1\0tail\r\nlf 1\nlf 2\nlast line"s);
    // The file has a NUL inside a line, LF-only lines and a last line with no CR LF, and each of
    // these is written back as its own whole line.
    FakeControls erase;
    RewriteSettings(kEraseKeys, erase, {});
    EXPECT_EQ(ReadSettings(), "x 1\0tail\r\nlf 1\r\nlf 2\r\nlast line\r\nerase_all no\r\n"s);
}

TEST_F(SettingsFileTest, RewriteCutsALongerLeftoverTemporaryFile) {
    WriteAndOpen("a 1\r\n");
    // 500 bytes, longer than the new content. The result has no trailing z's, so the rewrite must
    // cut the leftover file rather than overwrite only its start.
    std::ofstream(TempPath(), std::ios::binary) << std::string(500, 'z');
    FakeControls erase;
    RewriteSettings(kEraseKeys, erase, {});
    EXPECT_EQ(ReadSettings(), "a 1\r\nerase_all no\r\n");
    EXPECT_FALSE(fs::exists(TempPath()));
}

TEST_F(SettingsFileTest, RewriteWithoutAnOpenFileLeavesTheFileAlone) {
    WriteSettings("wiggler p&e usb\r\nfill_start 100\r\n");
    // With no open handle, the rewrite changes no file but still logs the closing line.
    hSettingsFile.Close();
    FakeControls erase;
    erase.SetChecked(IDC_ERASE_ALL, true);
    RewriteSettings(kEraseKeys, erase, "Erase window closed.");
    EXPECT_EQ(ReadSettings(), "wiggler p&e usb\r\nfill_start 100\r\n");
    EXPECT_FALSE(fs::exists(TempPath()));
    EXPECT_FALSE(hSettingsFile.IsOpen());
    EXPECT_EQ(m_activity.Lines(), std::vector<std::string>{"Erase window closed."});
}

TEST_F(SettingsFileTest, ASecondInstanceNeitherReadsNorReplacesTheFirstOnesFile) {
    WriteSettings("wiggler macraigor\r\nfill_start 100\r\n");
    platform::File first = OpenSettingsFile(SettingsPath());
    ASSERT_TRUE(first.IsOpen());

    // The open-and-hold blocks any second open of the same file, even from this same process.
    OpenSettings(); // the second instance's open fails: the first holds the file
    EXPECT_FALSE(hSettingsFile.IsOpen());
    FakeControls wiggler = Load(WigglerKeys());
    EXPECT_EQ(wiggler.checked,
              (std::set<int>{IDC_CONFIG_PE_PARALLEL})); // no lines found: the default
    RewriteSettings(WigglerKeys(), wiggler, {});

    EXPECT_EQ(ReadSettings(), "wiggler macraigor\r\nfill_start 100\r\n");
    // The first handle's position is untouched, so it still reads its first line.
    EXPECT_EQ(ReadSettingsLine(first), "wiggler macraigor");
}

TEST_F(SettingsFileTest, RewriteWhoseTemporaryFileIsHeldLeavesTheFileAlone) {
    WriteAndOpen("fill_start 100\r\n");
    // A leftover temporary file, which the holder below keeps open.
    std::ofstream(TempPath(), std::ios::binary) << "held by another opener\r\n";
    platform::File holder = OpenSettingsFile(TempPath());
    ASSERT_TRUE(holder.IsOpen());
    FakeControls erase;
    // The rewrite cannot take the held temporary file, so it gives up. The settings file stays as
    // it was, its handle stays open, and the temporary file is left in place.
    RewriteSettings(kEraseKeys, erase, {});
    EXPECT_EQ(ReadSettings(), "fill_start 100\r\n");
    EXPECT_TRUE(hSettingsFile.IsOpen());
    EXPECT_TRUE(fs::exists(TempPath())); // not ours to delete
}

} // namespace

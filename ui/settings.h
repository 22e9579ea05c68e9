// The settings file userinfo.fla in the start-up folder: lines of a key, a blank and a value,
// one set of keys per window. A window loads its keys when it is initialised and rewrites
// the whole file, through tempfile.fla, when its window is destroyed: the other windows'
// lines are copied unchanged and the window's own lines are written fresh at the end.
#pragma once

#include "platform/file.h"

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The open settings file. Opened by the main window at start-up, closed and reopened by every
// rewrite, never closed otherwise. Not open when the open failed (for example because a
// second running instance holds the file).
extern platform::File hSettingsFile;

inline constexpr std::string_view kSettingsFileName = "userinfo.fla";
inline constexpr std::string_view kTempSettingsFileName = "tempfile.fla";
// What ReadSettingsLine returns at the end of the file.
inline constexpr std::string_view kSettingsEnd = "#EOF";

// A file in the start-up folder (strStartupDir, a separator and the name).
std::string StartupFilePath(std::string_view name);

// Opens a settings file the one way the program opens them: read and write, held without
// sharing, created hidden when missing, existing content kept. Not open on failure.
platform::File OpenSettingsFile(const std::string& path);

// Reads the next line from the current position and returns it without its line end, or
// "#EOF" at the end of the file; the position is left at the start of the next line. A line
// ends at CR (the byte after it is skipped, normally the LF), at a bare LF, or at the end of
// the file; NUL bytes belong to the line. A failing read counts as the end. The file is read
// in blocks, not byte by byte (the load and the rewrite read the whole file that way).
std::string ReadSettingsLine(platform::File& file);

// Splits a line into key and value, appending them to the caller's strings. The line is
// trimmed of tabs and spaces and lower-cased; the key runs to the first tab, space or NUL;
// the value is the rest, trimmed again, up to its first NUL.
void SplitSettingsLine(std::string templine, std::string& header, std::string& info);

// ---- Key tables ----

// A check box: "yes" checks it, any other value clears it; cleared when the key is missing.
// Always written, as "yes" or "no".
struct CheckKey {
    std::string_view key;
    int id = 0;
};

struct RadioChoice {
    std::string_view value;
    int id = 0;
};

// A group of radios. A listed value selects its radio (checks it and clears the others of
// the group); any other value selects otherId, or changes nothing when otherId is 0 (the key
// still counts as found). A missing key selects defaultId. Always written: the value of the
// first listed radio that is checked, else fallbackValue.
struct RadioKey {
    std::string_view key;
    std::vector<RadioChoice> choices;
    int otherId = 0;
    int defaultId = 0;
    std::string_view fallbackValue;
};

// An edit: the value becomes its text; nothing happens when the key is missing. Written only
// when the text is not empty, unchanged.
struct TextKey {
    std::string_view key;
    int id = 0;
};

using SettingKey = std::variant<CheckKey, RadioKey, TextKey>;

// The controls of the window whose keys are loaded or written.
class SettingsControls {
public:
    virtual ~SettingsControls() = default;
    virtual bool IsChecked(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual std::string GetText(int id) const = 0;
    virtual void SetText(int id, std::string_view text) = 0;
    // A radio was selected by a loaded value or by its default, after the group's checks were
    // set. Windows whose radios change other controls when clicked do the same here.
    virtual void RadioSelected(int /*id*/) {}
};

// The load of a window's initialisation: scans the whole file from its start (a later line
// for a key overrides an earlier one), then applies the defaults of the keys not found.
void LoadSettings(platform::File& file, std::span<const SettingKey> keys,
                  SettingsControls& controls);

// The window's own lines, in the order of its key table, without CR LF.
std::vector<std::string> OwnSettingsLines(std::span<const SettingKey> keys,
                                          const SettingsControls& controls);

// The rewrite of a window's destruction: the other windows' lines of userinfo.fla, in their
// order and exactly as read, then the window's own lines; hSettingsFile is open on the file
// again afterwards. Then the closing line, when there is one, goes to the activity list.
//
// The settings file is replaced only when the rewrite is complete: when the settings file is
// not open (its lines could not be read, and a second running instance must not replace the
// first one's file), when the temporary file cannot be opened, or when a read or write fails,
// userinfo.fla stays as it was.
void RewriteSettings(std::span<const SettingKey> keys, const SettingsControls& controls,
                     std::string_view closingLine);

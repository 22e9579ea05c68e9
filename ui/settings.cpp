/*
 * Reads the settings file through a block-buffered line reader that the load, the rewrite and the
 * single-line read share. LoadSettings scans every line from the start, splits it into a
 * lower-cased key and value, and applies matching values to the window's controls through
 * SettingsControls, then applies the defaults of keys never seen. RewriteSettings copies every
 * line that is not the window's own into the temporary file and appends lines built fresh from the
 * controls. It copies the temporary file over the settings file only when every step succeeded,
 * then reopens hSettingsFile, the state all of them share.
 */
#include "ui/settings.h"

#include "engine/activitylist.h"
#include "engine/startupdir.h"

#include <cstdint>
#include <optional>

platform::File hSettingsFile;

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr std::string_view kBlanks = " \t";

// One line as ReadSettingsLine reads it, and whether the scan ended because a read failed
// (as opposed to the real end of the file).
struct SettingsLine {
    std::string text;
    bool readFailed = false;
};

// Settings lines read through a block buffer: one system read per block, not per byte. A line
// ends at CR, whose next byte is skipped whatever it is (normally the LF), at a bare LF, or at
// the end of the file; NUL bytes belong to the line.
class SettingsLineReader {
public:
    // m_pos == m_end == 0 makes the first NextByte fill the block.
    explicit SettingsLineReader(platform::File& file) : m_file(file), m_block(kBlockSize) {}

    // Gives kSettingsEnd only when the end or a failure comes with no bytes gathered. For the
    // bytes "a\r\nb" the calls give "a", then "b" (unterminated, at End), then "#EOF".
    SettingsLine Next() {
        SettingsLine line;
        for (;;) {
            char byte = 0;
            const ByteResult result = NextByte(byte);
            if (result != ByteResult::Read) {
                line.readFailed = result == ByteResult::Failed;
                if (line.text.empty())
                    line.text = kSettingsEnd;
                return line;
            }
            if (byte == kLF)
                return line;
            if (byte == kCR) {
                char skipped = 0;
                // The result is ignored. A CR as the last byte simply ends the line, and a CR
                // followed by anything but LF loses that byte: "a\rb\n" gives "a" and then an
                // empty line.
                NextByte(skipped); // normally the LF; nothing at the end of the file
                return line;
            }
            line.text.push_back(byte);
        }
    }

    // Bytes of the file that the lines read so far took up.
    std::uint64_t Consumed() const { return m_consumed; }

private:
    enum class ByteResult { Read, End, Failed };
    static constexpr std::size_t kBlockSize = 64 * 1024;

    // Refills only when the block is drained. m_consumed counts bytes handed out, not bytes read,
    // so Consumed leaves out the read-ahead still in the block.
    ByteResult NextByte(char& byte) {
        if (m_pos == m_end) {
            const std::optional<std::size_t> count = m_file.Read(m_block);
            if (!count)
                return ByteResult::Failed;
            if (*count == 0)
                return ByteResult::End;
            m_pos = 0;
            m_end = *count;
        }
        byte = static_cast<char>(m_block[m_pos++]);
        ++m_consumed;
        return ByteResult::Read;
    }

    platform::File& m_file;
    std::vector<std::uint8_t> m_block;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::uint64_t m_consumed = 0;
};

// Only spaces and tabs count as blanks; an all-blank line becomes empty.
void Trim(std::string& text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    const std::size_t last = text.find_last_not_of(kBlanks);
    text = text.substr(first, last - first + 1);
}

// ASCII only. Because the whole line is lowered, values are lowered too: a text key's edit gets
// its loaded text in lower case.
void ToLower(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

std::string_view KeyOf(const SettingKey& entry) {
    return std::visit([](const auto& key) { return key.key; }, entry);
}

// Headers are lower-cased, so a table key containing an upper-case letter never matches one.
bool IsOwnKey(std::span<const SettingKey> keys, std::string_view header) {
    for (const SettingKey& entry : keys)
        if (KeyOf(entry) == header)
            return true;
    return false;
}

// Every choice of the group is set, so only id stays checked, and RadioSelected sees the final
// states. An id outside the choices clears the whole group and checks nothing.
void SelectRadio(const RadioKey& radio, int id, SettingsControls& controls) {
    for (const RadioChoice& choice : radio.choices)
        controls.SetChecked(choice.id, choice.id == id);
    controls.RadioSelected(id);
}

void ApplyValue(const SettingKey& entry, const std::string& info, SettingsControls& controls) {
    if (const auto* check = std::get_if<CheckKey>(&entry)) {
        controls.SetChecked(check->id, info == "yes");
    } else if (const auto* radio = std::get_if<RadioKey>(&entry)) {
        for (const RadioChoice& choice : radio->choices) {
            if (info == choice.value) {
                SelectRadio(*radio, choice.id, controls);
                return;
            }
        }
        // With otherId 0 the group stays as it was, though the key still counts as found and gets
        // no default.
        if (radio->otherId != 0)
            SelectRadio(*radio, radio->otherId, controls);
    } else if (const auto* text = std::get_if<TextKey>(&entry)) {
        controls.SetText(text->id, info);
    }
}

void ApplyDefault(const SettingKey& entry, SettingsControls& controls) {
    if (const auto* check = std::get_if<CheckKey>(&entry)) {
        controls.SetChecked(check->id, false);
    } else if (const auto* radio = std::get_if<RadioKey>(&entry)) {
        SelectRadio(*radio, radio->defaultId, controls);
    }
    // A text key that is missing leaves its edit as it is.
}

// nullopt only for an empty edit. For radios the first checked choice in table order wins.
std::optional<std::string> OwnLine(const SettingKey& entry, const SettingsControls& controls) {
    const std::string key(KeyOf(entry));
    if (const auto* check = std::get_if<CheckKey>(&entry))
        return key + (controls.IsChecked(check->id) ? " yes" : " no");
    if (const auto* radio = std::get_if<RadioKey>(&entry)) {
        for (const RadioChoice& choice : radio->choices)
            if (controls.IsChecked(choice.id))
                return key + " " + std::string(choice.value);
        return key + " " + std::string(radio->fallbackValue);
    }
    // Check and radio keys have returned above, so only TextKey can remain here.
    const auto& text = std::get<TextKey>(entry);
    std::string value = controls.GetText(text.id);
    if (value.empty())
        return std::nullopt;
    return key + " " + value;
}

// Writes the other windows' lines and then the window's own into the temporary file. False
// when any read or write failed, so that the file must not replace the settings file.
bool WriteRewrittenFile(platform::File& temp, std::span<const SettingKey> keys,
                        const SettingsControls& controls) {
    // A failed seek skips the copy, and the && below skips the own lines, so the function returns
    // false.
    bool complete = hSettingsFile.Seek(0) && temp.Seek(0);
    SettingsLineReader reader(hSettingsFile);
    while (complete) {
        const SettingsLine line = reader.Next();
        if (line.readFailed) {
            complete = false;
            break;
        }
        if (line.text == kSettingsEnd)
            break;
        std::string header;
        std::string info;
        SplitSettingsLine(line.text, header, info);
        // Own keys are dropped wherever they appear, so repeated own lines collapse into one fresh
        // line each. Other lines keep their original case and blanks, but always end in CR LF,
        // even when read with a bare LF.
        if (!IsOwnKey(keys, header))
            complete = temp.Write(line.text + "\r\n");
    }
    for (const std::string& own : OwnSettingsLines(keys, controls))
        complete = complete && temp.Write(own + "\r\n");
    // The temporary file keeps existing content when opened, so it is cut at the written end;
    // otherwise stale bytes of a longer earlier file would follow.
    return complete && temp.SetEndOfFile();
}

void RewriteSettingsFile(std::span<const SettingKey> keys, const SettingsControls& controls) {
    const std::string path = StartupFilePath(kSettingsFileName);
    const std::string tempPath = StartupFilePath(kTempSettingsFileName);
    platform::File temp = OpenSettingsFile(tempPath);
    if (!temp.IsOpen())
        return; // held by someone else or not creatable: leave both files alone

    const bool complete = WriteRewrittenFile(temp, keys, controls);
    // Both files were opened without sharing, so both are closed before the copy.
    hSettingsFile.Close();
    temp.Close();
    if (complete)
        platform::CopyFileOver(tempPath, path);
    // The temporary file is deleted whether or not it was copied.
    platform::DeleteFileAt(tempPath);
    // Reopened even when no copy was made. If this open fails, later rewrites skip the file.
    hSettingsFile = OpenSettingsFile(path);
}

} // namespace

std::string StartupFilePath(std::string_view name) {
    std::string path = strStartupDir;
    path += platform::kPathSeparator;
    path += name;
    return path;
}

platform::File OpenSettingsFile(const std::string& path) {
    std::optional<platform::File> file = platform::File::OpenAlways(path, /*hidden=*/true);
    return file ? std::move(*file) : platform::File();
}

// The fresh reader may read up to a block ahead, so the seek puts the position right after the
// line. If Tell fails, the position stays where the read-ahead left it.
std::string ReadSettingsLine(platform::File& file) {
    const std::optional<std::uint64_t> start = file.Tell();
    SettingsLineReader reader(file);
    std::string line = reader.Next().text;
    if (start)
        file.Seek(*start + reader.Consumed()); // the next line starts right after this one
    return line;
}

void SplitSettingsLine(std::string templine, std::string& header, std::string& info) {
    Trim(templine);
    ToLower(templine);
    // The view with length 3 includes the NUL, which a plain literal would cut off. Example:
    // "Wiggler  P&E USB" gives header "wiggler" and info "p&e usb". A line without a blank becomes
    // the whole header with an empty info.
    const std::size_t keyEnd = templine.find_first_of(std::string_view(" \t\0", 3));
    header.append(templine, 0, keyEnd);
    templine.erase(0, keyEnd);
    Trim(templine);
    info.append(templine, 0, templine.find('\0'));
}

// The position is left after the reader's read-ahead, not at any line boundary.
void LoadSettings(platform::File& file, std::span<const SettingKey> keys,
                  SettingsControls& controls) {
    file.Seek(0);
    std::vector<bool> found(keys.size(), false);
    SettingsLineReader reader(file);
    for (std::string templine = reader.Next().text; templine != kSettingsEnd;
         templine = reader.Next().text) {
        std::string header;
        std::string info;
        SplitSettingsLine(templine, header, info);
        // Every line for a key is applied in file order, so each earlier value also reaches the
        // controls (and RadioSelected) before the last one wins.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (KeyOf(keys[i]) == header) {
                found[i] = true;
                ApplyValue(keys[i], info, controls);
            }
        }
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!found[i])
            ApplyDefault(keys[i], controls);
}

std::vector<std::string> OwnSettingsLines(std::span<const SettingKey> keys,
                                          const SettingsControls& controls) {
    std::vector<std::string> lines;
    for (const SettingKey& entry : keys)
        if (std::optional<std::string> line = OwnLine(entry, controls))
            lines.push_back(std::move(*line));
    return lines;
}

// The closing line is logged even when the file is not open or the rewrite fails.
void RewriteSettings(std::span<const SettingKey> keys, const SettingsControls& controls,
                     std::string_view closingLine) {
    if (hSettingsFile.IsOpen())
        RewriteSettingsFile(keys, controls);
    if (!closingLine.empty())
        AppendActivityLine(closingLine);
}

// Fuzzes the settings file: each input becomes userinfo.fla, which windows of every kind of key
// (check boxes, radio groups with and without a fallback radio, edits) load and rewrite in
// turn. Besides the sanitizers: a rewrite of a rewritten file changes nothing, so the second
// round of loads and rewrites must leave exactly the file the first round wrote. One exception,
// which the line format makes: a NUL ends a value after its blanks were trimmed, so a value
// loaded from "key 2f<TAB><NUL>" keeps its tab, is written back as "key 2f<TAB>" and loads as
// "2f" the next time. Where the input holds a NUL byte, the third round must leave exactly the
// file the second wrote.
#include "engine/startupdir.h"
#include "fuzz/scratch.h"
#include "ui/settings.h"
#include "ui/targetconfigdlg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace {

class Controls : public SettingsControls {
public:
    bool IsChecked(int id) const override { return m_checked.contains(id) && m_checked.at(id); }
    void SetChecked(int id, bool checked) override { m_checked[id] = checked; }
    std::string GetText(int id) const override {
        return m_texts.contains(id) ? m_texts.at(id) : std::string();
    }
    void SetText(int id, std::string_view text) override { m_texts[id] = std::string(text); }

private:
    std::map<int, bool> m_checked;
    std::map<int, std::string> m_texts;
};

// Key tables shaped like the windows' own (the ids only need to differ within a table).
const std::vector<SettingKey> kFillKeys = {
    CheckKey{"fill_verify", 1},
    TextKey{"fill_start", 2},
    TextKey{"fill_end", 3},
    TextKey{"fill_data", 4},
};
const std::vector<SettingKey> kProgramKeys = {
    CheckKey{"program_verify", 1},
    RadioKey{"program_srecord_select", {{"yes", 2}, {"no", 3}}, 0, 2, "no"},
};
const std::vector<SettingKey> kMemoryKeys = {
    TextKey{"memory_window_address", 1},
    RadioKey{"memory_window_size", {{"word", 2}, {"halfword", 3}, {"byte", 4}}, 4, 2, "byte"},
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One round: every window loads its keys and rewrites the file, as windows opened and closed
// one after another do. Returns the file as it stands afterwards.
std::string LoadAndRewriteAll(const std::string& path) {
    hSettingsFile = OpenSettingsFile(path);
    const std::span<const SettingKey> tables[] = {TargetConfigurationKeys(), kFillKeys,
                                                  kProgramKeys, kMemoryKeys};
    for (const std::span<const SettingKey> keys : tables) {
        Controls controls;
        LoadSettings(hSettingsFile, keys, controls);
        RewriteSettings(keys, controls, {});
    }
    hSettingsFile.Close();
    return ReadWhole(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    strStartupDir = fuzzing::ScratchDir();
    const std::string path = StartupFilePath(kSettingsFileName);
    fuzzing::WriteScratch(path, std::span(data, size));
    const std::string once = LoadAndRewriteAll(path);
    const std::string twice = LoadAndRewriteAll(path);
    const bool holdsNul = std::find(data, data + size, std::uint8_t{0}) != data + size;
    if (!holdsNul) {
        if (once != twice)
            __builtin_trap();
        return 0;
    }
    if (LoadAndRewriteAll(path) != twice)
        __builtin_trap();
    return 0;
}

// The text of a user preset file: what it holds, how it is written and read, and the file
// name a preset name gets. Pure functions on strings; any thread.
#pragma once

#include <string>

#include "plugin/params_table.h"

/// The first line of every preset file; a number follows it (the format's version).
inline constexpr const char* PRESET_FILE_HEADER = "Sorvane Q729-II preset";
inline constexpr int PRESET_FILE_VERSION = 1;
/// Longest preset file read (a stored stereo IR at 192 kHz fits several times over).
inline constexpr size_t PRESET_FILE_MAX = 16u << 20;
/// What a listing reads of a file: the name lines and the values come before the IR lines,
/// which it does not need.
inline constexpr size_t PRESET_HEAD_MAX = 64u << 10;
/// Longest preset name, in bytes.
inline constexpr size_t PRESET_NAME_MAX = 120;

/// What a preset file says, apart from its IR lines (those are read by parseStoredIr).
struct PresetFileData {
    std::string name;
    std::string category;
    std::string description;
    double value[PD_COUNT] = {};
    bool has[PD_COUNT] = {};
    int levelTrue = -1;        // 1 level-true power amp, 0 the old 42 V scale, -1 not said
};

/// The parameters a preset carries: every tone control; never the calibration or bypass.
bool isPresetParam(int32_t id) noexcept;

/// The file's text: header, the name lines, the values in the C conventions, then irLines.
std::string presetFileText(const PresetFileData& d, const std::string& irLines);

/// Reads a preset file's text. Unknown keys (a later version's) are skipped. False with a
/// one-line reason for a text that is not a preset file or sets no value.
bool parsePresetFile(const std::string& text, PresetFileData& d, std::string& error);

/// A name line's value with backslash, control bytes and DEL escaped, and back.
std::string escapePresetText(const std::string& s);
std::string unescapePresetText(const std::string& s);

/// The preset name tidied: control bytes dropped, spaces trimmed, cut to PRESET_NAME_MAX on
/// a character boundary. Empty when nothing is left.
std::string tidyPresetName(const std::string& name);

/// The file name (with extension) of a tidied name: '/' and '\' become '-', a leading '.'
/// becomes '_', so a name can never leave the folder or hide its file.
std::string presetFileName(const std::string& tidyName);

// The player's own presets: one small text file each in the user preset folder.
// Main thread unless said otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/params_table.h"

struct Plugin;

/// The file extension of a user preset file, with its dot.
inline constexpr const char* USER_PRESET_EXT = ".q729preset";

struct UserPreset {
    std::string name;
    std::string category;      // may be empty: listed under "User"
    std::string description;
    std::string path;          // absolute
};

/// The user preset an instance last loaded or saved, and the values it set, for the changed
/// mark. Lives in the instance; main thread. Empty path: none.
struct UserPresetMark {
    std::string path;
    std::string name;
    double value[PD_COUNT] = {};
    bool has[PD_COUNT] = {};
};

/// $XDG_DATA_HOME/sorvane-q729/presets (else ~/.local/share/sorvane-q729/presets). Not created.
std::string userPresetFolder();

/// The folder's presets sorted by name (case-insensitive). A file that cannot be read is
/// skipped and named in `skipped` (path: reason); other files are ignored. Any thread.
std::vector<UserPreset> listUserPresets(std::vector<std::string>* skipped = nullptr);

/// Writes the instance's tone as a preset named `name` (atomically: temporary file, fsync,
/// rename). With `overwrite` false an existing preset of that name is an error. On success
/// the instance's current preset becomes this one. False with a one-line reason otherwise.
bool saveUserPreset(Plugin& p, const std::string& name, bool overwrite, std::string& error);

/// Renames the preset file at `path` (its name line and its file name). False with a reason.
bool renameUserPreset(Plugin& p, const std::string& path, const std::string& newName, std::string& error);

/// Deletes the preset file at `path`. False with a reason.
bool deleteUserPreset(Plugin& p, const std::string& path, std::string& error);

/// Loads the preset file at `path` into the instance and tells the host, as a factory preset
/// load does. False with a reason, nothing changed, when the file cannot be read.
bool loadUserPreset(Plugin& p, const std::string& path, std::string& error);

/// The file of the user preset last loaded or saved while its values are still that preset's;
/// empty otherwise (a factory preset, none, or a changed sound).
std::string currentUserPreset(const Plugin& p);

/// The user preset last loaded or saved, changed since or not (empty when a factory preset,
/// a state without one, or nothing came since), and whether a control it sets has moved.
UserPreset lastUserPreset(const Plugin& p);
bool userPresetModified(const Plugin& p);

/// The state's lines naming the current user preset (2101 its file, 2102 its name), written
/// only while the values are still that preset's; empty otherwise.
std::string userPresetStateLines(const Plugin& p);
/// After a state load: the user preset the state's text names becomes current again (the
/// values it was saved with are that preset's), or none when it names none.
void userPresetFromState(Plugin& p, const std::string& text);

/// Reads a preset file without loading it. False with a reason when it is not one.
bool readUserPreset(const std::string& path, UserPreset& preset, std::string& error);

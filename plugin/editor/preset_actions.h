// The player's own presets in the editor: saving, renaming and deleting them from the
// preset bar, the dialog that asks for a name or a confirmation, and the one ordered list
// (factory then user presets) that previous/next and the open list walk. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/editor/text_field.h"
#include "plugin/user_presets.h"

namespace hgui {

/// The preset library as the editor reaches it; bound to the instance when the editor is
/// made. Each action answers false with a one-line reason.
struct UserPresetCalls {
    std::function<std::vector<UserPreset>()> list;
    std::function<bool(const std::string& name, bool overwrite, std::string& error)> save;
    std::function<bool(const std::string& path, const std::string& name, std::string& error)> rename;
    std::function<bool(const std::string& path, std::string& error)> remove;
    std::function<bool(const std::string& path, std::string& error)> load;
    std::function<UserPreset()> last;       // last loaded or saved (path "" for none)
    std::function<bool()> modified;         // a control it sets has moved since
};

enum class DialogKind : int32_t { Closed, Save, Rename, Delete, Overwrite, Message };

/// The box under the preset bar that asks for a name or a yes/no.
struct PresetDialog {
    DialogKind kind = DialogKind::Closed;
    TextField field;
    bool focused = false;   // the keyboard is ours
    std::string subject;    // the preset renamed, deleted or replaced (its name)
    std::string path;       // its file
    std::string error;      // why the last attempt failed; shown in the box
};

/// The editor's side of the user presets.
struct PresetUi {
    std::vector<UserPreset> presets; // the folder as last listed
    bool listed = false;
    std::string path;                // the user preset on the bar, "" for none
    std::string name;                // its name
    bool modified = false;           // the sound moved away from it
    std::string relistedFor;         // a current preset not in the list, listed again once
    int32_t scroll = 0;              // first user preset shown in the open list
    PresetDialog dialog;
    unsigned long focusReturn = 0;   // the window that had the keyboard before us
    int focusRevert = 0;
    bool keysSelected = false;       // key and focus events selected on our window

    /// Index in presets of the one on the bar; -1 for none.
    int32_t currentIndex() const;
    /// What a paint of the bar, the list and the dialog depends on, hashed.
    std::string signature() const;
};

/// What a paint shows of the user presets.
struct UserPresetView {
    std::vector<std::string> names;  // as listed: sorted by name
    int32_t current = -1;            // index in names of the one on the bar
    std::string currentName;         // its name, also when its file is gone
    bool modified = false;
    int32_t scroll = 0;
    PresetDialog dialog;
};

/// A library's reason as a sentence (capital, full stop); fallback when it gave none.
std::string sentence(std::string s, const char* fallback);

/// A name as saved: surrounding blanks removed.
std::string trimmedName(const std::string& s);

} // namespace hgui

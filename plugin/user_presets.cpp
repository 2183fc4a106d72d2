// The player's own presets: the folder's files, and loading and saving them in an instance.
#include "plugin/user_presets.h"

#include <dirent.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "plugin/cabinet.h"
#include "plugin/events.h"
#include "plugin/hplugin.h"
#include "plugin/preset_apply.h"
#include "plugin/user_preset_file.h"
#include "plugin/user_preset_store.h"

namespace {

// State keys; versions before user presets skip them.
constexpr const char* KEY_USER_PATH = "2101=";
// Both key prefixes are five bytes long; userPresetFromState relies on that in its comparisons and
// offsets.
constexpr const char* KEY_USER_NAME = "2102=";

// The size test comes first because s.size() - n would wrap around for a string shorter than the
// tail.
bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Drops the folder and the extension: "/a/Lead.q729preset" gives "Lead".
std::string fileStem(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string f = slash == std::string::npos ? path : path.substr(slash + 1);
    if (endsWith(f, USER_PRESET_EXT)) f.resize(f.size() - std::char_traits<char>::length(USER_PRESET_EXT));
    return f;
}

/// A broken file is named once per process on stderr, not at every listing.
void reportOnce(const std::string& line) {
    // Listings may run on several threads at once, so the set needs the lock. It holds whole
    // messages, so the same file is reported again if its reason changes.
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(lock);
    if (told.insert(line).second) std::fprintf(stderr, "Sorvane Q729-II: skipped preset %s\n", line.c_str());
}

/// The whole file for a load, its head for a listing.
bool readPresetFile(const std::string& path, std::string& text, PresetFileData& d, std::string& error,
                    bool whole = true) {
    if (!(whole ? readWholeFile(path, PRESET_FILE_MAX, text, error) : readFileHead(path, PRESET_HEAD_MAX, text, error)))
        return false;
    // A head of exactly the limit may end inside a line, and a number cut short would still parse
    // as a wrong value. With no newline at all, rfind gives npos, npos + 1 is 0, and the emptied
    // text is then rejected by the parser.
    if (!whole && text.size() == PRESET_HEAD_MAX) text.erase(text.rfind('\n') + 1); // no cut line
    if (!parsePresetFile(text, d, error)) {
        error = path + ": " + error;
        return false;
    }
    if (d.name.empty()) d.name = tidyPresetName(fileStem(path));
    return true;
}

/// The preset's values are what the changed mark compares with: those the file holds (a host
/// moving a control meanwhile makes the sound a changed one, as it should).
void markCurrent(Plugin& p, const std::string& path, const std::string& name, const PresetFileData& d) {
    // Replaces the whole mark, including the has flags, so nothing of the previous preset takes
    // part in later comparisons.
    UserPresetMark& m = p.userPreset;
    m.path = path;
    m.name = name;
    for (int32_t id = 0; id < PD_COUNT; ++id) {
        m.has[id] = d.has[id];
        m.value[id] = d.value[id];
    }
}

// Reads the controls one by one, so a host that moves several meanwhile may be caught halfway.
// Values are copied for every id, but only those with has set are written to a file or compared
// later.
PresetFileData instanceTone(const Plugin& p) {
    PresetFileData d;
    for (int32_t id = 0; id < PD_COUNT; ++id) {
        d.has[id] = isPresetParam(id);
        d.value[id] = p.params[id].load();
    }
    d.levelTrue = p.levelTrue.load() ? 1 : 0;
    return d;
}

/// Replaces the value of the first "name=" line, or adds one after the header.
std::string withName(const std::string& text, const std::string& name) {
    // Edits the text instead of writing it anew from parsed data, so keys the parser skips and the
    // IR lines survive a rename unchanged.
    const std::string line = "name=" + escapePresetText(name);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // The old line's newline lies at end and is kept with the rest of the text, so line
        // carries none of its own.
        if (text.compare(start, 5, "name=") == 0) return text.substr(0, start) + line + text.substr(end);
        start = end + 1;
    }
    const size_t afterHeader = text.find('\n');
    if (afterHeader == std::string::npos) return text + "\n" + line + "\n";
    return text.substr(0, afterHeader + 1) + line + "\n" + text.substr(afterHeader + 1);
}

} // namespace

std::string userPresetFolder() {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') { // a relative value is to be ignored, as the XDG rules say
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            // When HOME is missing or relative, the user database supplies the folder.
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        // An empty result means there is no place for presets: listUserPresets then returns an
        // empty list and saveUserPreset an error.
        if (!home || !home[0]) return {};
        base = std::string(home) + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/sorvane-q729/presets";
}

bool readUserPreset(const std::string& path, UserPreset& preset, std::string& error) {
    std::string text;
    PresetFileData d;
    // The final false asks for the head only, so a listing does not read long IR data from each
    // file.
    if (!readPresetFile(path, text, d, error, false)) return false;
    // The order must follow the fields of UserPreset: name, category, description, path.
    preset = {d.name, d.category, d.description, path};
    return true;
}

std::vector<UserPreset> listUserPresets(std::vector<std::string>* skipped) {
    std::vector<UserPreset> out;
    const std::string folder = userPresetFolder();
    if (folder.empty()) return out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return out; // no folder yet: no presets
    // Strings and vectors may throw while the folder is open; the handler closes it before passing
    // the exception on.
    try {
        while (const dirent* e = ::readdir(dir)) {
            const std::string file = e->d_name;
            // Names with a leading dot are skipped, which fits presetFileName: it never produces
            // one.
            if (file.empty() || file[0] == '.' || !endsWith(file, USER_PRESET_EXT)) continue;
            const std::string path = folder + "/" + file;
            UserPreset preset;
            std::string error;
            if (readUserPreset(path, preset, error)) {
                out.push_back(std::move(preset));
            } else {
                reportOnce(error);
                if (skipped) skipped->push_back(error);
            }
        }
    } catch (...) {
        ::closedir(dir);
        throw;
    }
    ::closedir(dir);
    // Names that differ only in case compare equal, so the path decides and the order stays the
    // same from one listing to the next.
    std::sort(out.begin(), out.end(), [](const UserPreset& a, const UserPreset& b) {
        const int c = ::strcasecmp(a.name.c_str(), b.name.c_str());
        return c != 0 ? c < 0 : a.path < b.path;
    });
    return out;
}

// Checks come first, then the file is written, and only after that succeeds does the instance
// change. A failed save therefore leaves the current preset mark as it was.
bool saveUserPreset(Plugin& p, const std::string& name, bool overwrite, std::string& error) {
    const std::string tidy = tidyPresetName(name);
    if (tidy.empty()) {
        error = "a preset needs a name";
        return false;
    }
    const std::string folder = userPresetFolder();
    if (folder.empty()) {
        error = "no home folder to keep presets in";
        return false;
    }
    if (!makeFolder(folder, error)) return false;
    const std::string path = folder + "/" + presetFileName(tidy);
    // The tone is taken once and used for both the file and the mark, so a control moved during
    // the write shows up as a change from the saved preset.
    PresetFileData d = instanceTone(p);
    d.name = tidy;
    if (pathExists(path)) {
        std::string text, why;
        PresetFileData old;
        // A file that cannot be read as a preset is never replaced, even with overwrite set.
        if (!readPresetFile(path, text, old, why)) {
            error = "the file " + path + " is in the way and is not a preset: " + why;
            return false;
        }
        if (old.name != tidy) { // two names, one file name ("a/b" and "a-b")
            error = "the preset \"" + old.name + "\" already uses the file name of \"" + tidy + "\"";
            return false;
        }
        if (!overwrite) {
            error = "a preset named \"" + tidy + "\" exists";
            return false;
        }
        d.category = old.category; // saving over a preset keeps what it says about itself
        d.description = old.description;
    }
    // With overwrite false the write itself refuses an existing file, which covers one created
    // after the pathExists test above. The next line then gives that case the same message as the
    // earlier check.
    if (!writeFileAtomic(path, presetFileText(d, storedIrLines(p)), overwrite, error)) {
        if (!overwrite && pathExists(path)) error = "a preset named \"" + tidy + "\" exists";
        return false;
    }
    markCurrent(p, path, tidy, d);
    p.presetIndex.exchange(-1); // the sound is now this preset, not a factory one
    tellHostPresetNamed(p, path.c_str());
    return true;
}

bool renameUserPreset(Plugin& p, const std::string& path, const std::string& newName, std::string& error) {
    const std::string tidy = tidyPresetName(newName);
    if (tidy.empty()) {
        error = "a preset needs a name";
        return false;
    }
    std::string text;
    PresetFileData d;
    // The whole file is needed here, since its text is written back and a head alone would lose IR
    // lines.
    if (!readPresetFile(path, text, d, error)) return false;
    const size_t slash = path.rfind('/');
    const std::string target = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" +
                               presetFileName(tidy);
    // Different names can lead to one file name: renaming "a/b" to "a-b" keeps "a-b.q729preset",
    // so the file is replaced in place.
    const bool sameFile = target == path;
    if (!sameFile && pathExists(target)) {
        UserPreset other;
        std::string why;
        error = readUserPreset(target, other, why) ? "a preset named \"" + other.name + "\" exists"
                                                   : "the file " + target + " is in the way";
        return false;
    }
    // sameFile is passed as the replace flag, so a different target is never overwritten, even if
    // it appeared after the check above.
    if (!writeFileAtomic(target, withName(text, tidy), sameFile, error)) return false;
    // The old file goes only after the new one is written. An interruption between the two steps
    // leaves two copies rather than none.
    if (!sameFile && ::unlink(path.c_str()) == 0) syncFolderOf(path);
    // Only path and name change in the mark. Its values stay, because a rename moves no control,
    // and so does the changed state.
    if (p.userPreset.path == path) {
        p.userPreset.path = target;
        p.userPreset.name = tidy;
        tellHostPresetNamed(p, target.c_str());
    }
    return true;
}

bool deleteUserPreset(Plugin& p, const std::string& path, std::string& error) {
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link is refused, as is any name without the
    // preset extension.
    if (!endsWith(path, USER_PRESET_EXT) || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "no preset file " + path;
        return false;
    }
    if (::unlink(path.c_str()) != 0) {
        error = "cannot delete " + path;
        return false;
    }
    syncFolderOf(path);
    // Only the mark is cleared; the sound of the instance stays as it is.
    if (p.userPreset.path == path) p.userPreset = UserPresetMark{};
    return true;
}

// Everything that can be refused is read and parsed before the first change to the instance, so a
// false result leaves the sound and the mark alone. New checks belong above the levelTrue line.
bool loadUserPreset(Plugin& p, const std::string& path, std::string& error) {
    std::string text;
    PresetFileData d;
    if (!readPresetFile(path, text, d, error)) return false;
    StoredIr ir;
    if (!parseStoredIr(text, ir)) {
        error = path + ": its cabinet impulse response is corrupt";
        return false;
    }
    // A file that does not say so was written for the level-true power amp, as every
    // factory preset is.
    p.levelTrue.exchange(d.levelTrue != 0);
    // Controls the file does not mention keep their present values.
    for (int32_t id = 0; id < PD_COUNT; ++id)
        if (d.has[id]) storeParam(p, id, d.value[id]);
    // Raised after the values are stored, since a reader acting on the flag earlier could pick up
    // old ones.
    p.paramsDirty.exchange(true);
    p.presetIndex.exchange(-1);
    if (ir.channels > 0) cabinetAdopt(p, std::move(ir)); // without IR lines the loaded IR stays
    // The mark takes the file's values rather than reading the controls back, and controls absent
    // from the file take no part in the changed test.
    markCurrent(p, path, d.name, d);
    tellHostPresetLoaded(p, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), nullptr);
    return true;
}

UserPreset lastUserPreset(const Plugin& p) {
    if (p.userPreset.path.empty()) return {};
    // The mark holds no category or description, so both are returned empty.
    return {p.userPreset.name, {}, {}, p.userPreset.path};
}

bool userPresetModified(const Plugin& p) {
    const UserPresetMark& m = p.userPreset;
    if (m.path.empty()) return false;
    // The small tolerance ignores rounding noise: 0.5 against 0.5000000001 differs by 1e-10 and
    // counts as unchanged, while 0.501 counts as changed.
    for (int32_t id = 0; id < PD_COUNT; ++id)
        if (m.has[id] && std::fabs(p.params[id].load() - m.value[id]) > 1e-9) return true;
    return false;
}

std::string currentUserPreset(const Plugin& p) {
    // With no preset marked, userPresetModified is false and the path is empty, so the result is
    // empty then too.
    return userPresetModified(p) ? std::string() : p.userPreset.path;
}

std::string userPresetStateLines(const Plugin& p) {
    const std::string path = currentUserPreset(p);
    if (path.empty()) return {};
    // Escaping keeps a path or name that contains a newline on its one state line.
    return KEY_USER_PATH + escapePresetText(path) + "\n" + KEY_USER_NAME + escapePresetText(p.userPreset.name) + "\n";
}

// Must run after the state's control values are in the instance, because instanceTone reads them
// here as the preset's values. Called earlier, it would compare against the previous sound.
void userPresetFromState(Plugin& p, const std::string& text) {
    std::string path, name;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // The value begins after the five-byte key: for "2101=/a" at start 0, end is 7 and the
        // length 7 - 0 - 5 = 2 gives "/a". If a key appears twice, the later line wins.
        if (text.compare(start, 5, KEY_USER_PATH) == 0) path = unescapePresetText(text.substr(start + 5, end - start - 5));
        if (text.compare(start, 5, KEY_USER_NAME) == 0) name = unescapePresetText(text.substr(start + 5, end - start - 5));
        start = end + 1;
    }
    // Without an absolute path the earlier mark is cleared, so a preset from before the state load
    // does not linger. The file itself is not opened, so the mark may name one that has since been
    // removed.
    if (path.empty() || path[0] != '/') {
        p.userPreset = UserPresetMark{};
        return;
    }
    // The state was written while its values were the preset's: they are the preset's values.
    markCurrent(p, path, name.empty() ? tidyPresetName(fileStem(path)) : tidyPresetName(name), instanceTone(p));
}

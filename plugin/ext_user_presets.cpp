// The user-preset extension's table: thin C wrappers over the preset library.
#include "plugin/ext_user_presets.h"

#include <cstring>
#include <string>

#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"
#include "plugin/user_presets.h"

namespace {

// Adapts C-style extension calls to functions that use strings and may throw. The three calls that
// change presets run through guarded, which finds the instance, turns an exception into a false
// return and copies the reason out; the two queries catch for themselves and give no reason. All
// text leaves through copyOut, which cuts it to the buffer, terminates it and reports whether the
// whole string fitted.
bool copyOut(const std::string& s, char* out, uint32_t cap) noexcept {
    if (!out || cap == 0) return false;
    // One byte is kept for the terminator: with cap 4, "abc" fits and returns true, while "abcd"
    // is cut to "abc" and returns false.
    const size_t n = s.size() < cap ? s.size() : cap - 1;
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
    return n == s.size();
}

template <class F> bool guarded(const clap_plugin* plugin, char* error, uint32_t cap, F&& f) noexcept {
    Plugin* p = self(plugin);
    std::string why = "no instance";
    bool ok = false;
    try {
        if (p) ok = f(*p, why);
    } catch (...) {
        why = "out of memory";
        ok = false;
    }
    if (!ok && error) copyOut(why, error, cap);
    return ok;
}

bool up_save(const clap_plugin* plugin, const char* name, bool overwrite, char* error, uint32_t cap) noexcept {
    return guarded(plugin, error, cap, [&](Plugin& p, std::string& why) {
        return name && saveUserPreset(p, name, overwrite, why);
    });
}

bool up_rename(const clap_plugin* plugin, const char* path, const char* newName, char* error, uint32_t cap) noexcept {
    return guarded(plugin, error, cap, [&](Plugin& p, std::string& why) {
        return path && newName && renameUserPreset(p, path, newName, why);
    });
}

bool up_remove(const clap_plugin* plugin, const char* path, char* error, uint32_t cap) noexcept {
    return guarded(plugin, error, cap, [&](Plugin& p, std::string& why) {
        return path && deleteUserPreset(p, path, why);
    });
}

bool up_current(const clap_plugin* plugin, char* path, uint32_t cap) noexcept {
    const Plugin* p = self(plugin);
    try {
        // The null test comes first because the instance is dereferenced to ask for its preset;
        // without an instance the path buffer stays untouched.
        return p && copyOut(currentUserPreset(*p), path, cap);
    } catch (...) {
        return false;
    }
}

bool up_folder(const clap_plugin*, char* path, uint32_t cap) noexcept {
    try {
        return copyOut(userPresetFolder(), path, cap);
    } catch (...) {
        return false;
    }
}

} // namespace

const q729_plugin_user_presets EXT_USER_PRESETS = {up_save, up_rename, up_remove, up_current, up_folder};

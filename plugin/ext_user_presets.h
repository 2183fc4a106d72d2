// A CLAP extension of this plug-in's own: its user presets, for the project's tools (save a
// preset from a script, name the current one) and for hosts that know it. C layout, so any
// host program can declare it from this header alone.
#pragma once

#include <stdint.h>

#include "sdk/clap/clap.h"

static const char CLAP_EXT_Q729_USER_PRESETS[] = "com.brenlow.sorvane-q729-ii.user-presets/1";

/// Every call: main thread. `error` receives a one-line reason on failure (cut to `error_cap`
/// bytes, always terminated); it may be null.
typedef struct q729_plugin_user_presets {
    /// Writes the instance's tone as the user preset `name`; the instance's current preset
    /// becomes it. With overwrite false an existing preset of that name is an error.
    bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const char* name, bool overwrite, char* error,
                         uint32_t error_cap);
    /// Renames / deletes the preset file at `path`.
    bool(CLAP_ABI* rename)(const clap_plugin_t* plugin, const char* path, const char* new_name, char* error,
                           uint32_t error_cap);
    bool(CLAP_ABI* remove)(const clap_plugin_t* plugin, const char* path, char* error, uint32_t error_cap);
    /// The file of the current user preset (empty when none or changed since); false when it
    /// does not fit in `cap` bytes.
    bool(CLAP_ABI* current)(const clap_plugin_t* plugin, char* path, uint32_t cap);
    /// The folder user presets are kept in (it may not exist yet); false when it does not fit.
    bool(CLAP_ABI* folder)(const clap_plugin_t* plugin, char* path, uint32_t cap);
} q729_plugin_user_presets_t;

// A CLAP extension of our own, for this project's host programs: switching the editor's tuner
// on and off from outside the editor (the standalone program's foot switch). C declarations,
// so that any host program can include it beside the CLAP headers.
#pragma once

#include "sdk/clap/clap.h"

#ifdef __cplusplus
extern "C" {
#endif

static const char Q729_EXT_TUNER_SWITCH[] = "com.brenlow.sorvane-q729-ii.tuner-switch/1";

typedef struct q729_plugin_tuner_switch {
    /// [main-thread] Whether the open editor shows its tuner; false without an editor.
    bool(CLAP_ABI* is_shown)(const clap_plugin_t* plugin);
    /// [main-thread] Shows or hides the tuner in the open editor, as its TUNER button does
    /// (with MUTE WHILE TUNING on, the output is silenced while it shows). False, with
    /// nothing changed, when no editor is open.
    bool(CLAP_ABI* set_shown)(const clap_plugin_t* plugin, bool shown);
} q729_plugin_tuner_switch_t;

#ifdef __cplusplus
}
#endif

/* "clap.param-indication/4": host decorations of controls (mapping, automation). */
#pragma once

#include "sdk/clap/basics.h"
#include "sdk/clap/plugin.h"

/* Carries display hints one way, from host to plug-in, on the main thread; they leave parameter
   values alone and do not belong in saved state. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_PARAM_INDICATION[] = "clap.param-indication/4";
static const char CLAP_EXT_PARAM_INDICATION_COMPAT[] = "clap.param-indication.draft/4";

enum {
    /* These are exclusive states, not bits, so a new set_automation call replaces the earlier
       state. */
    CLAP_PARAM_INDICATION_AUTOMATION_NONE = 0,
    CLAP_PARAM_INDICATION_AUTOMATION_PRESENT = 1,
    CLAP_PARAM_INDICATION_AUTOMATION_PLAYING = 2,
    CLAP_PARAM_INDICATION_AUTOMATION_RECORDING = 3,
    CLAP_PARAM_INDICATION_AUTOMATION_OVERRIDING = 4,
};

typedef struct clap_plugin_param_indication {
    /* When has_mapping is false the mapping is gone and the decoration is removed; color, label
       and description may be null. */
    void(CLAP_ABI* set_mapping)(const clap_plugin_t* plugin, clap_id param_id, bool has_mapping,
                                const clap_color_t* color, const char* label, const char* description);
    void(CLAP_ABI* set_automation)(const clap_plugin_t* plugin, clap_id param_id, uint32_t automation_state,
                                   const clap_color_t* color);
} clap_plugin_param_indication_t;

CLAP_END_DECLS

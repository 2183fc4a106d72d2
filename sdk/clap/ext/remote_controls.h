/* "clap.remote-controls/2": pages of eight hardware-controllable parameters. */
#pragma once

#include "sdk/clap/plugin.h"

/* Maps parameters to banks of hardware knobs: the host reads the pages by index, binds the ids of
   the chosen page, and reads them again after changed. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls/2";
static const char CLAP_EXT_REMOTE_CONTROLS_COMPAT[] = "clap.remote-controls.draft/2";

enum { CLAP_REMOTE_CONTROLS_COUNT = 8 };

typedef struct clap_remote_controls_page {
    char section_name[CLAP_NAME_SIZE];
    clap_id page_id;
    char page_name[CLAP_NAME_SIZE];
    /* Position is the knob number; an unused slot holds CLAP_INVALID_ID. Ten parameters fill one
       page and two slots of a second. */
    clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT];
    bool is_for_preset;
} clap_remote_controls_page_t;

typedef struct clap_plugin_remote_controls {
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t page_index, clap_remote_controls_page_t* page);
} clap_plugin_remote_controls_t;

typedef struct clap_host_remote_controls {
    void(CLAP_ABI* changed)(const clap_host_t* host);
    /* Takes a page_id, not an index, so it still fits after pages are reordered. */
    void(CLAP_ABI* suggest_page)(const clap_host_t* host, clap_id page_id);
} clap_host_remote_controls_t;

CLAP_END_DECLS

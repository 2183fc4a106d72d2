/* "clap.state": the whole persistent state of an instance. */
#pragma once

#include "sdk/clap/plugin.h"
#include "sdk/clap/stream.h"

/* Moves state through host-supplied streams: save writes it, load reads it back, and mark_dirty
   tells the host that the last saved copy is out of date. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_STATE[] = "clap.state";

typedef struct clap_plugin_state {
    bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
    void(CLAP_ABI* mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

CLAP_END_DECLS

/* "clap.state-context/2": save and load for a given purpose. */
#pragma once

#include "sdk/clap/plugin.h"
#include "sdk/clap/stream.h"

/* Adds a purpose to the plain state calls, so that a plug-in can, for example, leave out of a
   preset what it keeps in a project. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_STATE_CONTEXT[] = "clap.state-context/2";

enum clap_plugin_state_context_type {
    /* Numbering starts at 1, so a zeroed context_type matches none of these. */
    CLAP_STATE_CONTEXT_FOR_PRESET = 1,
    CLAP_STATE_CONTEXT_FOR_DUPLICATE = 2,
    CLAP_STATE_CONTEXT_FOR_PROJECT = 3,
};

typedef struct clap_plugin_state_context {
    bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream, uint32_t context_type);
    bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream, uint32_t context_type);
} clap_plugin_state_context_t;

CLAP_END_DECLS

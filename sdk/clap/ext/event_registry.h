/* "clap.event-registry": host side only. */
#pragma once

#include "sdk/clap/plugin.h"

CLAP_BEGIN_DECLS

static const char CLAP_EXT_EVENT_REGISTRY[] = "clap.event-registry";

typedef struct clap_host_event_registry {
    /* false and *space_id = UINT16_MAX for an unknown space. */
    bool(CLAP_ABI* query)(const clap_host_t* host, const char* space_name, uint16_t* space_id);
} clap_host_event_registry_t;

CLAP_END_DECLS

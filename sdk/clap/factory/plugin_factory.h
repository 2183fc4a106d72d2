/* The plug-in factory, returned by get_factory("clap.plugin-factory"). */
#pragma once

#include "sdk/clap/plugin.h"

CLAP_BEGIN_DECLS

static const char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

/* All three are thread-safe. */
typedef struct clap_plugin_factory {
    uint32_t(CLAP_ABI* get_plugin_count)(const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t*(CLAP_ABI* get_plugin_descriptor)(const struct clap_plugin_factory* factory,
                                                                      uint32_t index);
    /* No host call may be made from inside; the host record outlives the instance. */
    const clap_plugin_t*(CLAP_ABI* create_plugin)(const struct clap_plugin_factory* factory,
                                                  const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;

CLAP_END_DECLS

/* "clap.render": real-time or offline rendering; plug-in side only. */
#pragma once

#include "sdk/clap/plugin.h"

/* Tells the plug-in whether it may trade speed for quality; a plug-in that reports a hard
   real-time requirement, such as a hardware proxy, cannot be rendered offline. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_RENDER[] = "clap.render";

typedef int32_t clap_plugin_render_mode;
enum {
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};

typedef struct clap_plugin_render {
    bool(CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
} clap_plugin_render_t;

CLAP_END_DECLS

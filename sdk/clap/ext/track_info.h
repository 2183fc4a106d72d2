/* "clap.track-info/1": what the host tells about the plug-in's track. */
#pragma once

#include "sdk/clap/basics.h"
#include "sdk/clap/plugin.h"

/* Lets a plug-in read a snapshot of its track through the host's get, and lets the host announce
   through changed that the snapshot is out of date. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_TRACK_INFO[] = "clap.track-info/1";
static const char CLAP_EXT_TRACK_INFO_COMPAT[] = "clap.track-info.draft/1";

enum {
    CLAP_TRACK_INFO_HAS_TRACK_NAME = 1 << 0,
    CLAP_TRACK_INFO_HAS_TRACK_COLOR = 1 << 1,
    CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL = 1 << 2,
    CLAP_TRACK_INFO_IS_FOR_RETURN_TRACK = 1 << 3,
    CLAP_TRACK_INFO_IS_FOR_BUS = 1 << 4,
    CLAP_TRACK_INFO_IS_FOR_MASTER = 1 << 5,
};

typedef struct clap_track_info {
    /* Tells which of the fields below are filled: name, color and the audio pair each depend on
       their own HAS bit. */
    uint64_t flags;
    char name[CLAP_NAME_SIZE];
    clap_color_t color;
    int32_t audio_channel_count;
    const char* audio_port_type;
} clap_track_info_t;

typedef struct clap_plugin_track_info {
    void(CLAP_ABI* changed)(const clap_plugin_t* plugin);
} clap_plugin_track_info_t;

typedef struct clap_host_track_info {
    /* The plug-in supplies the record; read it only after a true return. */
    bool(CLAP_ABI* get)(const clap_host_t* host, clap_track_info_t* info);
} clap_host_track_info_t;

CLAP_END_DECLS

/* "clap.note-name". */
#pragma once

#include "sdk/clap/plugin.h"

/* Supplies display names for keys, as a drum kit needs: the host reads them by index and starts
   over after changed. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_NOTE_NAME[] = "clap.note-name";

typedef struct clap_note_name {
    char name[CLAP_NAME_SIZE];
    /* The three filters combine: port -1, key 36, channel 9 names key 36 on channel 9 of any port. */
    int16_t port;    /* -1: any */
    int16_t key;     /* -1: any */
    int16_t channel; /* -1: any */
} clap_note_name_t;

typedef struct clap_plugin_note_name {
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, clap_note_name_t* note_name);
} clap_plugin_note_name_t;

typedef struct clap_host_note_name {
    void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_note_name_t;

CLAP_END_DECLS

/* "clap.surround/4": channel maps of surround ports. */
#pragma once

#include "sdk/clap/plugin.h"

/* Tells which speaker a channel of a surround port feeds: the host tests a speaker set as a mask,
   then reads the actual channel order as a map, again after changed. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_SURROUND[] = "clap.surround/4";
static const char CLAP_EXT_SURROUND_COMPAT[] = "clap.surround.draft/4";
static const char CLAP_PORT_SURROUND[] = "surround";

enum {
    /* The values serve as map entries and as bit positions in a mask. FL, FR, FC, LFE, SL and SR
       give bits 0 to 3, 9 and 10, or 0x60F. */
    CLAP_SURROUND_FL = 0,
    CLAP_SURROUND_FR = 1,
    CLAP_SURROUND_FC = 2,
    CLAP_SURROUND_LFE = 3,
    CLAP_SURROUND_BL = 4,
    CLAP_SURROUND_BR = 5,
    CLAP_SURROUND_FLC = 6,
    CLAP_SURROUND_FRC = 7,
    CLAP_SURROUND_BC = 8,
    CLAP_SURROUND_SL = 9,
    CLAP_SURROUND_SR = 10,
    CLAP_SURROUND_TC = 11,
    CLAP_SURROUND_TFL = 12,
    CLAP_SURROUND_TFC = 13,
    CLAP_SURROUND_TFR = 14,
    CLAP_SURROUND_TBL = 15,
    CLAP_SURROUND_TBC = 16,
    CLAP_SURROUND_TBR = 17,
    CLAP_SURROUND_TSL = 18,
    CLAP_SURROUND_TSR = 19,
};

typedef struct clap_plugin_surround {
    bool(CLAP_ABI* is_channel_mask_supported)(const clap_plugin_t* plugin, uint64_t channel_mask);
    /* Writes one speaker value per channel, up to channel_map_capacity, and returns how many it
       stored. */
    uint32_t(CLAP_ABI* get_channel_map)(const clap_plugin_t* plugin, bool is_input, uint32_t port_index,
                                        uint8_t* channel_map, uint32_t channel_map_capacity);
} clap_plugin_surround_t;

typedef struct clap_host_surround {
    void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_surround_t;

CLAP_END_DECLS

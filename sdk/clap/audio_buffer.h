/* One audio port's buffers for one process call. */
#pragma once

#include "sdk/clap/private_std.h"

CLAP_BEGIN_DECLS

typedef struct clap_audio_buffer {
    float** data32;  /* channel_count channels, or null */
    double** data64; /* channel_count channels, or null */
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask; /* bit i: channel i is constant (a hint) */
} clap_audio_buffer_t;

CLAP_END_DECLS

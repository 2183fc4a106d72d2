/* Scalar typedefs, ids, string sizes, fixed-point time, timestamps, colours, universal ids. */
#pragma once

#include "sdk/clap/private_std.h"

CLAP_BEGIN_DECLS

typedef uint32_t clap_id;
#define CLAP_INVALID_ID UINT32_MAX

/* Capacities of fixed text fields, terminating NUL included. */
enum {
    CLAP_NAME_SIZE = 256,
    CLAP_PATH_SIZE = 1024,
};

/* Signed 64-bit fixed point: real value = stored / 2^31. */
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
#define CLAP_BEATTIME_FACTOR (((int64_t)1) << 31)
#define CLAP_SECTIME_FACTOR (((int64_t)1) << 31)

/* Seconds since the Unix epoch; 0 = unknown. */
typedef uint64_t clap_timestamp;
#define CLAP_TIMESTAMP_UNKNOWN ((clap_timestamp)0)

typedef struct clap_color {
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
} clap_color_t;

static const clap_color_t CLAP_COLOR_TRANSPARENT = {0, 0, 0, 0};

/* Names a plug-in of any format: abi "clap", "vst3", ...; id in that format's convention. */
typedef struct clap_universal_plugin_id {
    const char* abi;
    const char* id;
} clap_universal_plugin_id_t;

CLAP_END_DECLS

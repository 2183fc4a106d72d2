/* CLAP version record and the version these declarations describe (1.2.10). */
#pragma once

#include "sdk/clap/private_std.h"

CLAP_BEGIN_DECLS

typedef struct clap_version {
    uint32_t major;    /* 1 for every released CLAP; 0.x was pre-release */
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 10

#define CLAP_VERSION_INIT \
    { (uint32_t)CLAP_VERSION_MAJOR, (uint32_t)CLAP_VERSION_MINOR, (uint32_t)CLAP_VERSION_REVISION }

static const clap_version_t CLAP_VERSION = CLAP_VERSION_INIT;

/* A record from the other side is usable when its major is at least 1. */
static inline bool clap_version_is_compatible(const clap_version_t v) { return v.major >= 1; }

#define CLAP_VERSION_LT(maj, min, rev)                                                    \
    (CLAP_VERSION_MAJOR < (maj) || (CLAP_VERSION_MAJOR == (maj) && CLAP_VERSION_MINOR < (min)) || \
     (CLAP_VERSION_MAJOR == (maj) && CLAP_VERSION_MINOR == (min) && CLAP_VERSION_REVISION < (rev)))
#define CLAP_VERSION_EQ(maj, min, rev) \
    (CLAP_VERSION_MAJOR == (maj) && CLAP_VERSION_MINOR == (min) && CLAP_VERSION_REVISION == (rev))
#define CLAP_VERSION_GE(maj, min, rev) (!CLAP_VERSION_LT(maj, min, rev))

CLAP_END_DECLS

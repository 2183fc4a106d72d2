/* Byte streams of state save and load. Both sides loop: calls may move fewer bytes. */
#pragma once

#include "sdk/clap/private_std.h"

CLAP_BEGIN_DECLS

typedef struct clap_istream {
    void* ctx;
    /* Bytes read; 0 = end of stream; -1 = error. */
    int64_t(CLAP_ABI* read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
    void* ctx;
    /* Bytes written; -1 = error. */
    int64_t(CLAP_ABI* write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

CLAP_END_DECLS

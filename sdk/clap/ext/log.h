/* "clap.log": host side only. */
#pragma once

#include "sdk/clap/plugin.h"

/* Lets a plug-in pass text messages with a severity to its host, through a function table looked
   up by the id string. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_LOG[] = "clap.log";

/* Fixed at 32 bits because an enum's size may vary between compilers, which would break the binary
   call. */
typedef int32_t clap_log_severity;
enum {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

typedef struct clap_host_log {
    void(CLAP_ABI* log)(const clap_host_t* host, clap_log_severity severity, const char* msg);
} clap_host_log_t;

CLAP_END_DECLS

/* "clap.posix-fd-support": file descriptors watched by the host's main loop. */
#pragma once

#include "sdk/clap/plugin.h"

/* Lets a plug-in without its own event loop wait on descriptors: it registers them with the host,
   which calls on_fd on the main thread when one is ready. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

typedef uint32_t clap_posix_fd_flags_t;
enum {
    CLAP_POSIX_FD_READ = 1 << 0,
    /* Readiness is level-triggered, so a writable descriptor keeps firing; use modify_fd to drop
       this bit when nothing is left to send. */
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};

typedef struct clap_plugin_posix_fd_support {
    void(CLAP_ABI* on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support {
    bool(CLAP_ABI* register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool(CLAP_ABI* modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    /* Unregister before closing, since the system can reuse the number for another file. */
    bool(CLAP_ABI* unregister_fd)(const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

CLAP_END_DECLS

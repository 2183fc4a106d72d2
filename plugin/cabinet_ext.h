// A CLAP extension of this plug-in's own, for its tools (q729-render, sorvane-q729) and tests:
// load a cabinet IR file and ask what is loaded. Plain C, like the CLAP headers.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "sdk/clap/clap.h"

#ifdef __cplusplus
extern "C" {
#endif

static const char Q729_EXT_CABINET[] = "com.brenlow.sorvane-q729.cabinet/1";

typedef struct q729_cabinet_info {
    bool loaded;
    bool loading;
    bool file_missing;   // the state's stored copy plays: the file is gone or changed
    int32_t channels;    // 1 or 2; 0 with none
    int64_t frames;      // at the file's own rate
    double rate;         // the file's rate
    double match_gain;   // the loudness match applied to each side (to the mid of a stereo IR
    double match_gain_mid; // on a mono instance: match_gain_mid)
    char path[4096];     // truncated if longer
    char error[512];     // the last refusal; empty when the last load worked
} q729_cabinet_info_t;

typedef struct q729_plugin_cabinet {
    // Main thread. Reads, resamples and prepares the file before it returns; on success the
    // IR plays (Speaker on, Cabinet "Impulse response", as parameter changes the host hears).
    // False, with the current sound kept, and a one-line reason in error (cap bytes).
    bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const char* path, char* error, uint32_t cap);
    // Main thread. Drops the loaded IR.
    void(CLAP_ABI* unload)(const clap_plugin_t* plugin);
    // Any thread but the audio thread.
    bool(CLAP_ABI* get_info)(const clap_plugin_t* plugin, q729_cabinet_info_t* info);
    // Main thread. Starts loading on the instance's loader thread, as the editor does, and
    // returns at once; get_info tells when it is done (loading false) and how it went. When it
    // works the IR is selected as with load(), from the plug-in's next main-thread callback.
    bool(CLAP_ABI* request_load)(const clap_plugin_t* plugin, const char* path);
} q729_plugin_cabinet_t;

#ifdef __cplusplus
}
#endif

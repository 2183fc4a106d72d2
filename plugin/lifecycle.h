// The instance's lifecycle entry points and the extension tables pl_ext answers with.
#pragma once

#include <cstdint>

#include "sdk/clap/clap.h"

struct Plugin;

/// Allocates and fills a new instance for create (no host call). Null when memory is short.
Plugin* createPlugin(const clap_host* host) noexcept;

/// Frames the process loop renders at a time; a longer host block is processed in pieces of
/// this size, so the work buffers do not follow the host's declared maximum.
inline constexpr uint32_t PROCESS_CHUNK = 1024;

/// Main thread, from pl_activate: new engines for fs, parameters marked dirty, scratch sized
/// to PROCESS_CHUNK + 16 whatever maxFrames says. False when memory is short (the instance is
/// then left inactive).
bool activateEngines(Plugin& p, double fs, uint32_t maxFrames) noexcept;

/// Main thread: deletes both engines if present. Scratch buffers stay.
void releaseEngines(Plugin& p) noexcept;

clap_process_status pl_process(const clap_plugin* plugin, const clap_process* process) noexcept;

extern const clap_plugin_params EXT_PARAMS;
extern const clap_plugin_state EXT_STATE;
extern const clap_plugin_audio_ports EXT_PORTS;
extern const clap_plugin_configurable_audio_ports EXT_CAP;
extern const clap_plugin_latency EXT_LATENCY;
extern const clap_plugin_preset_load EXT_PRESET_LOAD;
extern const struct q729_plugin_user_presets EXT_USER_PRESETS;
struct q729_plugin_cabinet;
extern const q729_plugin_cabinet EXT_CABINET;

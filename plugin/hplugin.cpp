// The instance: creation, the lifecycle entry points and the extension lookup.
#include "plugin/hplugin.h"

#include <cmath>
#include <cstring>
#include <new>

#include "plugin/cabinet_ext.h"
#include "plugin/cabinet_host.h"
#include "plugin/editor/editor_ext.h"
#include "plugin/hessra_entry.h"
#include "plugin/ext_user_presets.h"
#include "plugin/lifecycle.h"

namespace {

// Builds an instance and answers the host's lifecycle calls on it. createPlugin fills the host's
// record with callbacks and points plugin_data back at the Plugin, so later calls can recover it
// through self. Activation creates the engines and deactivation releases them; start and reset
// only raise restartReq, and stop does nothing. Destruction also copes with an instance that is
// still active.
bool pl_init(const clap_plugin*) noexcept { return true; }

void pl_destroy(const clap_plugin* plugin) noexcept {
    Plugin* p = self(plugin);
    if (!p) return;
    // The editor's timer goes first so the host never ticks a half-destroyed instance.
    if (p->host && p->host->get_extension) {
        auto* timers = static_cast<const clap_host_timer_support*>(
            p->host->get_extension(p->host, CLAP_EXT_TIMER_SUPPORT));
        // CLAP_INVALID_ID means no timer is registered, so there is nothing to unregister.
        if (timers && timers->unregister_timer && p->timerId != CLAP_INVALID_ID) {
            timers->unregister_timer(p->host, p->timerId);
            p->timerId = CLAP_INVALID_ID;
        }
    }
    editorTeardown(*p);
    releaseEngines(*p); // destroying an active instance is allowed
    cabinetDestroy(p->cabinet);
    // The host's clap_plugin record lives inside *p, so its pointer is dead after this.
    delete p;
}

// The rate test is written as !(rate > 0.0) so that NaN fails it too; infinity is caught by
// isfinite.
bool pl_activate(const clap_plugin* plugin, double rate, uint32_t, uint32_t maxFrames) noexcept {
    Plugin* p = self(plugin);
    // A rate the engines cannot be designed for is refused rather than run as garbage.
    if (!p || !(rate > 0.0) || !std::isfinite(rate)) return false;
    p->sampleRate = rate;
    // The cabinet is activated only after the engines succeed, so this failure leaves no cabinet
    // activation to undo.
    if (!activateEngines(*p, rate, maxFrames)) return false;
    cabinetActivate(*p, rate);
    return true;
}

void pl_deactivate(const clap_plugin* plugin) noexcept {
    if (Plugin* p = self(plugin)) {
        releaseEngines(*p);
        cabinetDeactivate(*p);
    }
}

bool pl_start(const clap_plugin* plugin) noexcept {
    Plugin* p = self(plugin);
    if (!p) return false;
    // CLAP starts processing on the audio thread, hence an atomic flag and no work here.
    p->restartReq.exchange(true);
    return true;
}

void pl_stop(const clap_plugin*) noexcept {}

void pl_reset(const clap_plugin* plugin) noexcept {
    if (Plugin* p = self(plugin)) p->restartReq.exchange(true);
}

struct ExtEntry {
    const char* id;
    const void* table;
};

const ExtEntry EXTENSIONS[] = {
    {CLAP_EXT_GUI, &EXT_GUI},
    {CLAP_EXT_TIMER_SUPPORT, &EXT_TIMER},
    {CLAP_EXT_LATENCY, &EXT_LATENCY},
    {CLAP_EXT_PARAMS, &EXT_PARAMS},
    {CLAP_EXT_AUDIO_PORTS, &EXT_PORTS},
    {CLAP_EXT_CONFIGURABLE_AUDIO_PORTS, &EXT_CAP},
    {CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT, &EXT_CAP},
    {CLAP_EXT_STATE, &EXT_STATE},
    {CLAP_EXT_PRESET_LOAD, &EXT_PRESET_LOAD},
    {CLAP_EXT_PRESET_LOAD_COMPAT, &EXT_PRESET_LOAD},
    {Q729_EXT_TUNER_SWITCH, &EXT_TUNER_SWITCH},
    {CLAP_EXT_Q729_USER_PRESETS, &EXT_USER_PRESETS},
    {Q729_EXT_CABINET, &EXT_CABINET},
};

// The tables are static and shared by all instances, so the plug-in argument is not needed. The
// compat ids map to the same tables as their current ones.
const void* pl_ext(const clap_plugin*, const char* id) noexcept {
    if (!id) return nullptr;
    for (const ExtEntry& e : EXTENSIONS)
        if (std::strcmp(id, e.id) == 0) return e.table;
    return nullptr;
}

void pl_main(const clap_plugin* plugin) noexcept {
    if (Plugin* p = self(plugin)) cabinetMainThread(*p);
}

} // namespace

Plugin* createPlugin(const clap_host* host) noexcept {
    Plugin* p = nullptr;
    try {
        p = new Plugin; // the queue's constructor may allocate too: both are inside the try
    } catch (...) {
        return nullptr;
    }
    p->host = host;
    p->cabinet = cabinetCreate();
    if (!p->cabinet) {
        // A plain delete is enough at this point: no engine, editor or timer exists yet.
        delete p;
        return nullptr;
    }
    // The params array has no initializer in Plugin, so each value must be stored before anything
    // reads it.
    for (int32_t i = 0; i < PD_COUNT; ++i) p->params[i].store(PD[i].def);
    p->plugin.desc = &DESC;
    p->plugin.plugin_data = p;
    p->plugin.init = pl_init;
    p->plugin.destroy = pl_destroy;
    p->plugin.activate = pl_activate;
    p->plugin.deactivate = pl_deactivate;
    p->plugin.start_processing = pl_start;
    p->plugin.stop_processing = pl_stop;
    p->plugin.reset = pl_reset;
    p->plugin.process = pl_process;
    p->plugin.get_extension = pl_ext;
    p->plugin.on_main_thread = pl_main;
    return p;
}

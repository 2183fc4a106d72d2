// The tuner switch extension: the TUNER button of the open editor, pressed from outside.
// Main thread.
#include <mutex>

#include "plugin/editor/editor_ext.h"
#include "plugin/editor/gui.h"
#include "plugin/hplugin.h"

namespace {

bool ts_is_shown(const clap_plugin_t* plugin) noexcept {
    Plugin* p = self(plugin);
    if (!p) return false;
    std::lock_guard<std::recursive_mutex> lk(p->guiLock);
    return p->gui && p->gui->tunerShown;
}

bool ts_set_shown(const clap_plugin_t* plugin, bool shown) noexcept {
    Plugin* p = self(plugin);
    if (!p) return false;
    std::lock_guard<std::recursive_mutex> lk(p->guiLock);
    hgui::Gui* g = p->gui;
    if (!g) return false;
    g->tunerShown = shown;
    // Starts or stops listening now; the display follows at the next timer tick.
    g->syncTuner();
    return true;
}

} // namespace

extern const q729_plugin_tuner_switch EXT_TUNER_SWITCH = {ts_is_shown, ts_set_shown};

// The "clap.params" table: count, info, value and the texts both ways. Main thread, except
// par_flush (audio thread while active).
#include <cstdio>
#include <cstring>

#include "plugin/events.h"
#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"
#include "plugin/param_text.h"

namespace {

// Presents the rows of PD to the host and converts values to text and back. Row index and
// parameter id are the same number, so a single bound check guards both PD and params. par_flush
// exchanges events when no process call does it.
uint32_t par_count(const clap_plugin*) noexcept { return PD_COUNT; }

bool par_info(const clap_plugin* plugin, uint32_t index, clap_param_info* info) noexcept {
    if (!self(plugin) || !info || index >= uint32_t(PD_COUNT)) return false;
    const ParamDef& row = PD[index];
    std::memset(info, 0, sizeof *info);
    // The saved state uses this number as its key too, so reordering PD would send stored values
    // to other parameters.
    info->id = index;
    // A row with choices is announced as a stepped enum, any other as continuous; both can be
    // automated.
    info->flags = row.choices ? (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_ENUM)
                              : CLAP_PARAM_IS_AUTOMATABLE;
    if (index == uint32_t(P_BYPASS)) info->flags |= CLAP_PARAM_IS_BYPASS; // the host's own switch drives it
    info->cookie = nullptr;
    std::snprintf(info->name, sizeof info->name, "%s", row.name);
    std::snprintf(info->module, sizeof info->module, "%s", PARAM_MODULE);
    info->min_value = row.min;
    info->max_value = row.max;
    info->default_value = row.def;
    return true;
}

bool par_value(const clap_plugin* plugin, clap_id id, double* out) noexcept {
    Plugin* p = self(plugin);
    if (!p || !out || id >= uint32_t(PD_COUNT)) return false;
    *out = p->params[id].load();
    return true;
}

bool par_v2t(const clap_plugin* plugin, clap_id id, double value, char* buf, uint32_t cap) noexcept {
    // A zero cap is refused because not even the terminator would fit.
    if (!self(plugin) || !buf || cap == 0 || id >= uint32_t(PD_COUNT)) return false;
    valueText(int32_t(id), value, buf, cap);
    return true;
}

bool par_t2v(const clap_plugin* plugin, clap_id id, const char* text, double* out) noexcept {
    if (!self(plugin) || !text || !out || id >= uint32_t(PD_COUNT)) return false;
    return textValue(int32_t(id), text, *out);
}

void par_flush(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out) noexcept {
    Plugin* p = self(plugin);
    if (!p) return;
    // Either list may be null: without input nothing is applied, without output the queued edits
    // are dropped.
    apply_events(*p, in);
    emit_gui(*p, out);
}

} // namespace

const clap_plugin_params EXT_PARAMS = {par_count, par_info, par_value, par_v2t, par_t2v, par_flush};

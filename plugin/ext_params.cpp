// The "clap.params" table: count, info, value and the texts both ways. Main thread, except
// par_flush (audio thread while active).
#include <cmath>
#include <cstring>

#include "plugin/c_numbers.h"
#include "plugin/events.h"
#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"

namespace {

uint32_t par_count(const clap_plugin*) noexcept { return PD_COUNT; }

bool par_info(const clap_plugin* plugin, uint32_t index, clap_param_info* info) noexcept {
    if (!self(plugin) || !info || index >= uint32_t(PD_COUNT)) return false;
    const ParamDef& row = PD[index];
    std::memset(info, 0, sizeof *info);
    info->id = index;
    info->flags = row.choices ? (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_ENUM)
                              : CLAP_PARAM_IS_AUTOMATABLE;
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

/// Millivolts peak of a sine to dBu (0.7745966692 V RMS); tiny values use the 1 µV floor.
double mvPeakToDbu(double mv) noexcept {
    const double arg = mv > 0.000001 ? mv / 1000.0 / 1.4142135623730951 / 0.7745966692 : 9.128709292241653e-10;
    return 20.0 * std::log10(arg);
}

bool par_v2t(const clap_plugin* plugin, clap_id id, double value, char* buf, uint32_t cap) noexcept {
    if (!self(plugin) || !buf || cap == 0 || id >= uint32_t(PD_COUNT)) return false;
    const ParamDef& row = PD[id];
    if (row.choices) {
        double k = std::round(value); // halves away from zero
        if (!(k >= 0.0)) k = 0.0;     // also catches NaN
        if (k > row.count - 1) k = row.count - 1;
        formatC(buf, cap, "%s", row.choices[int(k)]);
    } else if (id == P_OUTPUT_LEVEL) {
        formatC(buf, cap, "%+.1f dB", value);
    } else if (id == P_INSTRUMENT_LEVEL) {
        formatC(buf, cap, "%.0f mV (%+.1f dBu)", value, mvPeakToDbu(value));
    } else if (id >= P_EQ60 && id <= P_EQ1250) {
        formatC(buf, cap, "%+.1f", value);
    } else {
        formatC(buf, cap, "%.1f", value);
    }
    return true;
}

bool par_t2v(const clap_plugin* plugin, clap_id id, const char* text, double* out) noexcept {
    if (!self(plugin) || !text || !out || id >= uint32_t(PD_COUNT)) return false;
    const ParamDef& row = PD[id];
    for (int32_t k = 0; row.choices && k < row.count; ++k) {
        const char* name = row.choices[k];
        if (std::strncmp(text, name, std::strlen(name)) == 0) { // the whole name is a prefix of text
            *out = k;
            return true;
        }
    }
    *out = parseC(text); // not clamped: values are clamped where they are applied
    return true;
}

void par_flush(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out) noexcept {
    Plugin* p = self(plugin);
    if (!p) return;
    apply_events(*p, in);
    emit_gui(*p, out);
}

} // namespace

const clap_plugin_params EXT_PARAMS = {par_count, par_info, par_value, par_v2t, par_t2v, par_flush};

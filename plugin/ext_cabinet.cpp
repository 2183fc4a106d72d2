// The cabinet extension's table (cabinet_ext.h).
#include <cstdio>
#include <cstring>

#include "plugin/cabinet.h"
#include "plugin/cabinet_ext.h"
#include "plugin/cabinet_host.h"
#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"

namespace {

// Exposes the cabinet functions as a C table. Each entry resolves the instance, refuses missing
// arguments and keeps exceptions from crossing the noexcept boundary. cab_load hands back a reason
// as text, while cab_request returns only a bool.
bool cab_load(const clap_plugin_t* plugin, const char* path, char* error, uint32_t cap) noexcept {
    Plugin* p = self(plugin);
    // Cleared before the argument checks, so a refused call leaves an empty text rather than stale
    // bytes.
    if (error && cap) error[0] = '\0';
    if (!p || !path) return false;
    try {
        std::string why;
        if (cabinetLoadNow(*p, path, why)) return true;
        // snprintf cuts the reason to cap - 1 characters and still terminates it.
        if (error && cap) std::snprintf(error, cap, "%s", why.c_str());
    } catch (...) {
        if (error && cap) std::snprintf(error, cap, "not enough memory for the impulse response");
    }
    return false;
}

void cab_unload(const clap_plugin_t* plugin) noexcept {
    try {
        if (Plugin* p = self(plugin)) cabinetUnload(*p);
    } catch (...) {
    }
}

bool cab_info(const clap_plugin_t* plugin, q729_cabinet_info_t* out) noexcept {
    Plugin* p = self(plugin);
    if (!p || !out) return false;
    try {
        // Fetched before out is touched: if this throws, the caller's struct keeps its contents.
        const CabinetInfo i = cabinetInfo(*p);
        std::memset(out, 0, sizeof *out);
        out->loaded = i.loaded;
        out->loading = i.loading;
        out->file_missing = i.fileMissing;
        out->channels = i.channels;
        out->frames = i.frames;
        out->rate = i.rate;
        cabinetMatchGains(*p, out->match_gain, out->match_gain_mid);
        // A path longer than the field arrives cut short but terminated.
        std::snprintf(out->path, sizeof out->path, "%s", i.path.c_str());
        std::snprintf(out->error, sizeof out->error, "%s", i.error.c_str());
        return true;
    } catch (...) {
        return false;
    }
}

bool cab_request(const clap_plugin_t* plugin, const char* path) noexcept {
    Plugin* p = self(plugin);
    if (!p || !path) return false;
    try {
        return cabinetRequestLoad(*p, path);
    } catch (...) {
        return false;
    }
}

} // namespace

const q729_plugin_cabinet_t EXT_CABINET = {cab_load, cab_unload, cab_info, cab_request};

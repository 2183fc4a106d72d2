/*
 * Applies, lists and saves presets of a hosted plug-in. Choosing and printing both work on the
 * list from plugin.presets(), while saving goes through an extension asked for by its id, whose
 * refusal becomes a HostError.
 */
#include "tools/hostkit/presets.h"

#include <cstdio>

#include "plugin/ext_user_presets.h"
#include "tools/hostkit/host_error.h"

void applyPreset(HostedPlugin& plugin, const std::string& name) {
    const std::vector<PresetListing> presets = plugin.presets();
    if (presets.empty()) throw HostError("the plug-in module offers no presets, so there is no preset '" + name + "'");
    std::string why;
    const int at = findPreset(presets, name, why);
    if (at < 0) throw HostError(why + " (--list-presets shows them)");
    plugin.loadPreset(presets[size_t(at)]);
}

void printPresets(const HostedPlugin& plugin) {
    for (const PresetListing& p : plugin.presets())
        std::printf("%s\t%s\t%s\n", p.name.c_str(), p.category.c_str(), p.description.c_str());
}

std::string saveUserPreset(HostedPlugin& plugin, const std::string& name) {
    const clap_plugin_t* p = plugin.plugin();
    auto* ext = static_cast<const q729_plugin_user_presets*>(p->get_extension(p, CLAP_EXT_Q729_USER_PRESETS));
    if (!ext || !ext->save || !ext->current) throw HostError("this plug-in module cannot save user presets");
    // Starts as an empty string, so a refusal that gives no reason still yields a readable
    // message.
    char error[512] = "";
    if (!ext->save(p, name.c_str(), true, error, sizeof error))
        throw HostError("cannot save the preset '" + name + "': " + error);
    // Asked after a successful save. If current writes nothing, the returned path is empty.
    char path[4096] = "";
    ext->current(p, path, sizeof path);
    return path;
}

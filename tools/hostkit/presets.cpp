#include "tools/hostkit/presets.h"

#include <cstdio>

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

/*
 * Hands a file path to the plug-in's own cabinet extension and turns a refusal into a HostError.
 */
#include "tools/hostkit/cabinet_ir.h"

#include "plugin/cabinet_ext.h"
#include "tools/hostkit/host_error.h"
#include "tools/hostkit/hosted_plugin.h"

void loadCabinetIr(HostedPlugin& plugin, const std::string& path) {
    const clap_plugin_t* p = plugin.plugin();
    auto* cab = static_cast<const q729_plugin_cabinet_t*>(p->get_extension(p, Q729_EXT_CABINET));
    if (!cab || !cab->load) throw HostError("this module cannot load a cabinet impulse response");
    // Starts as an empty string, so the message stays valid if the plug-in writes no reason.
    char error[512] = "";
    if (!cab->load(p, path.c_str(), error, sizeof error)) throw HostError(std::string("--ir: ") + error);
}

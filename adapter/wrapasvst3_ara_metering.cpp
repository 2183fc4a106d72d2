// ClapAsVst3: ARA entry points and the gain-reduction meter, both straight from the plug-in.
#include <cmath>

#include "adapter/wrapasvst3.h"

using namespace Steinberg;

namespace {

const clap_ara_plugin_extension_t* araOf(const Clap::Plugin* proxy) {
    return proxy && proxy->plugin ? static_cast<const clap_ara_plugin_extension_t*>(proxy->ext.ara) : nullptr;
}

} // namespace

const ARA::ARAFactory* PLUGIN_API ClapAsVst3::getFactory() {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    const clap_ara_plugin_extension_t* ara = araOf(proxy.get());
    if (!ara || !ara->get_factory) return nullptr;
    return static_cast<const ARA::ARAFactory*>(ara->get_factory(plug()));
}

const ARA::ARAPlugInExtensionInstance* PLUGIN_API ClapAsVst3::bindToDocumentController(ARA::ARADocumentControllerRef) {
    return nullptr; // ARA 1 binding without roles is not offered
}

const ARA::ARAPlugInExtensionInstance* PLUGIN_API ClapAsVst3::bindToDocumentControllerWithRoles(
    ARA::ARADocumentControllerRef controller, ARA::ARAPlugInInstanceRoleFlags knownRoles,
    ARA::ARAPlugInInstanceRoleFlags assignedRoles) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    const clap_ara_plugin_extension_t* ara = araOf(proxy.get());
    if (!ara || !ara->bind_to_document_controller) return nullptr;
    return static_cast<const ARA::ARAPlugInExtensionInstance*>(
        ara->bind_to_document_controller(plug(), controller, knownRoles, assignedRoles));
}

// The plug-in answers its gain adjustment on the audio thread only, so it is read there after
// each block and the host's poll gets the stored value.
void ClapAsVst3::sampleGainAdjustment() noexcept {
    const auto* meter = static_cast<const clap_plugin_gain_adjustment_metering_t*>(proxy->ext.gainAdjustmentMetering);
    if (!meter || !meter->get) return;
    const double db = meter->get(plug());
    // The host's meter shows reduction only: 0 or below; a gain the plug-in adds reads as none.
    gainAdjustmentDb.store(std::isfinite(db) && db < 0.0 ? db : 0.0, std::memory_order_relaxed);
}

double PLUGIN_API ClapAsVst3::getGainReductionValueInDb() {
    return processing && processCalled ? gainAdjustmentDb.load(std::memory_order_relaxed) : 0.0;
}

// ClapAsVst3: the preset selector, a program list over the plug-in's preset index whose
// automation loads presets through the plug-in's preset-load extension.
#include <algorithm>
#include <chrono>
#include <climits>
#include <string>

#include "adapter/fsutil.h"
#include "adapter/host_text.h"
#include "adapter/parameter.h"
#include "adapter/wrapasvst3.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr ParamID kFirstPresetSelectorId = 0xC00000;
constexpr std::chrono::milliseconds kIndexWait{2000};
constexpr uint64_t kFolderCheckMs = 500;

struct SpinGuard {
    std::atomic_flag& flag;
    explicit SpinGuard(std::atomic_flag& f) : flag(f) {
        while (flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SpinGuard() { flag.clear(std::memory_order_release); }
};

bool isVisible(const Vst3Parameter* selector) { return !(selector->getInfo().flags & ParameterInfo::kIsHidden); }

int32 programCount(const Vst3Parameter* selector) { return isVisible(selector) ? selector->getInfo().stepCount + 1 : 0; }

int presetCount(const Clap::PresetIndex& index) {
    return index.isComplete() ? static_cast<int>(std::min<size_t>(index.size(), INT_MAX)) : 0;
}

const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

} // namespace

std::string ClapAsVst3::presetName(double plain) const {
    if (!presetIndex || !(plain >= 0.0)) return {};
    return presetIndex->displayName(static_cast<size_t>(plain + 0.5));
}

Vst3Parameter* ClapAsVst3::presetSelector() const {
    return presetSelectorId >= 0 ? vstParameter(static_cast<ParamID>(presetSelectorId)) : nullptr;
}

void ClapAsVst3::setupPresets() {
    presetSelectorId = -1;
    if (presetIndex) presetIndex->removeCompletionListener(presetListener);
    const clap_plugin_preset_load_t* load = plug() ? proxy->ext.presetLoad : nullptr;
    if (!load || !load->from_location || !library) return;
    if (!presetIndex && pluginIndex >= 0 && static_cast<size_t>(pluginIndex) < library->plugins.size())
        presetIndex = Clap::PresetIndex::forPlugin(library->presetDiscovery, library->plugins[static_cast<size_t>(pluginIndex)]);
    if (!presetIndex) return;
    // Hosts read the program list once, the first time they need presets (Ardour does), so the
    // selector starts complete: the crawl of presets built into a plug-in takes microseconds,
    // and a slow one is still bounded here and completes later through the idle round.
    presetIndex->waitUntilComplete(kIndexWait);

    ParamID id = kFirstPresetSelectorId;
    while (parameters.getParameter(id)) ++id;
    Vst3Parameter* selector = Vst3Parameter::createPresetSelector(id, presetCount(*presetIndex));
    selector->setUnitID(kRootUnitId);
    parameters.addParameter(selector);
    if (!units.empty() && units[0]) units[0]->setProgramListID(static_cast<ProgramListID>(id));
    presetSelectorId = static_cast<int32_t>(id);
    presetListener = presetIndex->addCompletionListener([this] { presetIndexReady = true; });
}

void ClapAsVst3::servePresetRequests() {
    followPresetFolders();
    int64_t pending = pendingPreset.load();
    while (pending >= 0 && !pendingPreset.compare_exchange_weak(pending, -1)) {
    }
    Vst3Parameter* selector = presetSelector();
    if (pending >= 0 && selector && isVisible(selector) && presetIndex) {
        const int64_t index = std::min<int64_t>(pending, selector->getInfo().stepCount);
        if (index != lastPreset.load()) {
            lastPreset = index;
            if (const Clap::PresetEntry* e = presetIndex->presetAt(static_cast<size_t>(index)))
                proxy->loadPresetFromLocation(e->kind, orNull(e->location), orNull(e->loadKey));
        }
    }

    if (!presetIndexReady.exchange(false) || !selector || !presetIndex || !presetIndex->isComplete()) return;
    const int size = presetCount(*presetIndex);
    if (size == programCount(selector)) return;
    {
        SpinGuard spin(processSpin); // the audio path converts the selector's values
        selector->resizePresetSelector(size);
    }
    restartComponent(kParamValuesChanged | kParamTitlesChanged);
    notices.programListChanged(presetSelectorId);
    const int64_t last = lastPreset.load();
    if (last >= 0 && last < size) moveSelectorTo(selector, last);
}

void ClapAsVst3::followPresetFolders() {
    Vst3Parameter* selector = presetSelector();
    if (!selector || !presetIndex || !presetIndex->isComplete()) return;
    if (!nextPresetIndex) {
        const uint64_t now = os::getTickInMS();
        if (now < presetFolderCheckDue) return;
        presetFolderCheckDue = now + kFolderCheckMs;
        if (presetIndex->changedOnDisk()) nextPresetIndex = Clap::PresetIndex::renewed(presetIndex);
        return;
    }
    if (!nextPresetIndex->isComplete()) return;
    // The preset last chosen keeps its place in the new list when it is still there.
    const int64_t last = lastPreset.load();
    const Clap::PresetEntry* chosen = last >= 0 ? presetIndex->presetAt(static_cast<size_t>(last)) : nullptr;
    const int64_t moved = chosen ? nextPresetIndex->indexOf(chosen->kind, orNull(chosen->location), orNull(chosen->loadKey)) : -1;
    presetIndex->removeCompletionListener(presetListener);
    presetIndex = std::move(nextPresetIndex);
    presetListener = 0; // the new index is complete: nothing to wait for
    lastPreset = moved;
    {
        SpinGuard spin(processSpin); // the audio path converts the selector's values
        selector->resizePresetSelector(presetCount(*presetIndex));
    }
    // Names may have changed with the count the same (a rename): the host re-reads them all.
    restartComponent(kParamValuesChanged | kParamTitlesChanged);
    notices.programListChanged(presetSelectorId);
    if (moved >= 0) moveSelectorTo(selector, moved);
}

void ClapAsVst3::endReplayWindow() noexcept {
    if (pendingPreset.load(std::memory_order_relaxed) != -2) return;
    if (replayBlocks.fetch_sub(1) > 1) return;
    int64_t expected = -2;
    pendingPreset.compare_exchange_strong(expected, -1);
}

void ClapAsVst3::moveSelectorTo(Vst3Parameter* selector, int64_t index) {
    const int32 steps = selector->getInfo().stepCount;
    // A single preset has no steps: its one position is 0.
    const double normalized = steps > 0 ? static_cast<double>(index) / steps : 0.0;
    if (normalized == selector->getNormalized()) return;
    selector->setNormalized(normalized);
    if (!componentHandler) return;
    const ParamID id = selector->getInfo().id;
    notices.edit(Clap::HostEdit::kBegin, id);
    notices.edit(Clap::HostEdit::kPerform, id, normalized);
    notices.edit(Clap::HostEdit::kEnd, id);
}

void ClapAsVst3::preset_loaded(uint32_t kind, const char* location, const char* key) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    if (!presetIndex) return;
    const int64_t index = presetIndex->indexOf(kind, location, key);
    if (index < 0) {
        // A preset file the list does not hold yet (the plug-in just saved it): look at the
        // folders at the next round instead of waiting for the half second to pass.
        if (kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE) presetFolderCheckDue = 0;
        return;
    }
    lastPreset = index;
    Vst3Parameter* selector = presetSelector();
    if (selector && isVisible(selector) && index < programCount(selector)) {
        moveSelectorTo(selector, index);
        notices.programListChanged(presetSelectorId);
    }
}

void ClapAsVst3::preset_load_error(uint32_t, const char*, const char*, int32_t, const char* message) {
    if (proxy) proxy->log(CLAP_LOG_WARNING, message && *message ? message : "preset load failed");
}

tresult PLUGIN_API ClapAsVst3::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
    try {
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        if (presetSelectorId < 0 || listId != presetSelectorId)
            return EditControllerEx1::getProgramName(listId, programIndex, name);
        const Vst3Parameter* selector = presetSelector();
        if (!name || !selector || !presetIndex || programIndex < 0 || programIndex >= programCount(selector))
            return kResultFalse;
        if (!presetIndex->presetAt(static_cast<size_t>(programIndex))) return kResultFalse;
        Clap::utf8_to_utf16l(presetIndex->displayName(static_cast<size_t>(programIndex)).c_str(), name, 128);
        return kResultOk;
    } catch (...) {
        return kResultFalse;
    }
}

// ClapAsVst3: which host-extra interfaces a plug-in gets, and letting go of what they hold.
#include "adapter/wrapasvst3.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

const void* ClapAsVst3::hostExtraInterface(const TUID iid) {
    if (!plug()) return nullptr;
    const Clap::PluginExtensions& ext = proxy->ext;
    if (ext.contextmenu && iidIs<IContextMenuTarget>(iid)) return static_cast<IContextMenuTarget*>(this);
    if (ext.ara && iidIs<ARA::IPlugInEntryPoint>(iid)) return static_cast<ARA::IPlugInEntryPoint*>(this);
    if (ext.ara && iidIs<ARA::IPlugInEntryPoint2>(iid)) return static_cast<ARA::IPlugInEntryPoint2*>(this);
    if (ext.gainAdjustmentMetering && iidIs<Presonus::IGainReductionInfo>(iid))
        return static_cast<Presonus::IGainReductionInfo*>(this);
    if (ext.trackinfo && iidIs<ChannelContext::IInfoListener>(iid))
        return static_cast<ChannelContext::IInfoListener*>(this);
    return nullptr;
}

void ClapAsVst3::releaseHostExtras() {
    // Waits for an idle round in progress: its preset steps use the index.
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    if (presetIndex) presetIndex->removeCompletionListener(presetListener);
    presetIndex.reset();
    nextPresetIndex.reset();
    presetSelectorId = -1;
    if (contextMenu) contextMenu->release();
    contextMenu = nullptr;
    contextMenuItems.clear();
}

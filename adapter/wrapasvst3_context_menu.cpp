// ClapAsVst3: the host's context menu inside the plug-in's own menu.
#include "adapter/plugview.h"
#include "adapter/wrapasvst3.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API ClapAsVst3::executeMenuItem(int32) { return kResultOk; }

bool ClapAsVst3::context_menu_populate(const clap_context_menu_target_t* target,
                                       const clap_context_menu_builder_t* builder) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    if (contextMenu) contextMenu->release();
    contextMenu = nullptr;
    contextMenuItems.clear();
    if (!componentHandler3 || !builderSupportsHostItems(builder)) return false;

    ParamID param = 0;
    const ParamID* forParam = nullptr;
    if (target && target->kind == CLAP_CONTEXT_MENU_TARGET_KIND_PARAM) {
        param = target->id & 0x7FFFFFFF;
        forParam = &param;
    } else if (target && target->kind != CLAP_CONTEXT_MENU_TARGET_KIND_GLOBAL) {
        return false;
    }
    // The menu belongs to the editor's view while one exists; hosts also accept none.
    contextMenu = componentHandler3->createContextMenu(view, forParam);
    if (!contextMenu) return false;

    const int32 count = contextMenu->getItemCount();
    for (int32 i = 0; i < count; ++i) {
        wrapper_context_menu_item entry;
        // An item the menu cannot deliver keeps its place, so that action ids stay menu positions.
        if (contextMenu->getItem(i, entry.item, &entry.target) != kResultOk) entry = {};
        else entry.delivered = true;
        contextMenuItems.push_back(entry);
    }
    addHostItems(contextMenuItems, builder);
    return true;
}

bool ClapAsVst3::context_menu_perform(const clap_context_menu_target_t*, clap_id actionId) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    if (actionId >= contextMenuItems.size()) return false;
    const wrapper_context_menu_item& chosen = contextMenuItems[actionId];
    // Only delivered entries with a target are actions; markers and separators perform nothing.
    bool ok = chosen.delivered && chosen.target && chosen.kind() == wrapper_context_menu_item::Kind::Entry;
    if (ok && chosen.target != static_cast<IContextMenuTarget*>(this))
        ok = chosen.target->executeMenuItem(chosen.item.tag) == kResultOk;
    if (contextMenu) contextMenu->release();
    contextMenu = nullptr;
    contextMenuItems.clear();
    return ok;
}

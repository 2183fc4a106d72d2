// The host's context-menu items, carried over into a CLAP plug-in's own menu.
#pragma once

#include <vector>

#include "sdk/clap/clap.h"
#include "sdk/vst3/vst3.h"

/// One item of the host's IContextMenu and the target that performs it (owned by the menu).
struct wrapper_context_menu_item {
    Steinberg::Vst::IContextMenuItem item{};
    Steinberg::Vst::IContextMenuTarget* target = nullptr;
    bool delivered = false; // the menu handed the item out; others are left out of the plug-in's menu

    enum class Kind { Entry, Separator, BeginGroup, EndGroup };
    Kind kind() const noexcept;

    /// Adds this item, found at `position` of its menu, to the plug-in's builder; the position
    /// is the action id the plug-in gives back. False when the builder refused it.
    bool vst3_to_clap(const clap_context_menu_builder_t* builder, clap_id position) const;
};

/// The builder takes entries, check entries, separators and submenus.
bool builderSupportsHostItems(const clap_context_menu_builder_t* builder);

/// Adds every delivered item in order. Group ends without a group start are left out and groups still
/// open at the end are closed, so the plug-in always receives balanced submenus.
bool addHostItems(const std::vector<wrapper_context_menu_item>& items, const clap_context_menu_builder_t* builder);

// Conversion of host menu items into CLAP menu items.
#include "adapter/context_menu.h"

#include <string>

#include "adapter/host_text.h"

using Steinberg::Vst::IContextMenuItem;

// Turns the host's VST3 menu items into add_item calls on a CLAP builder. Each item's flags are
// sorted into a kind, and the kind picks the CLAP item type and the struct passed with it.
// addHostItems drives this over the whole list and tracks submenu depth so that starts and ends
// pair up. builderSupportsHostItems belongs before it, because the conversion calls add_item
// without checking the pointer.
wrapper_context_menu_item::Kind wrapper_context_menu_item::kind() const noexcept {
    // Group markers carry the separator or disabled bit too, so they are told apart first.
    if (item.flags == IContextMenuItem::kIsGroupStart) return Kind::BeginGroup;
    if (item.flags == IContextMenuItem::kIsGroupEnd) return Kind::EndGroup;
    if (item.flags & IContextMenuItem::kIsSeparator) return Kind::Separator;
    return Kind::Entry;
}

bool wrapper_context_menu_item::vst3_to_clap(const clap_context_menu_builder_t* builder, clap_id position) const {
    // The structs below point into this string, so it has to stay alive until add_item returns.
    const std::string label = Clap::utf16_to_utf8(item.name, 4 * 128);
    switch (kind()) {
    case Kind::BeginGroup: {
        // Enabled is fixed to true: the disabled bit in a group start is part of the marker, not a
        // state.
        const clap_context_menu_submenu_t submenu{label.c_str(), true};
        return builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU, &submenu);
    }
    case Kind::EndGroup:
        return builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_END_SUBMENU, nullptr);
    case Kind::Separator:
        return builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_SEPARATOR, nullptr);
    case Kind::Entry:
        break;
    }
    const bool enabled = !(item.flags & IContextMenuItem::kIsDisabled);
    // Only a set check mark selects the check entry; an unchecked item goes out as a plain entry.
    if (item.flags & IContextMenuItem::kIsChecked) {
        const clap_context_menu_check_entry_t entry{label.c_str(), enabled, true, position};
        return builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY, &entry);
    }
    const clap_context_menu_entry_t entry{label.c_str(), enabled, position};
    return builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_ENTRY, &entry);
}

bool builderSupportsHostItems(const clap_context_menu_builder_t* builder) {
    if (!builder || !builder->supports || !builder->add_item) return false;
    for (clap_context_menu_item_kind_t k : {CLAP_CONTEXT_MENU_ITEM_ENTRY, CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY,
                                            CLAP_CONTEXT_MENU_ITEM_SEPARATOR, CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU,
                                            CLAP_CONTEXT_MENU_ITEM_END_SUBMENU})
        if (!builder->supports(builder, k)) return false;
    return true;
}

bool addHostItems(const std::vector<wrapper_context_menu_item>& items, const clap_context_menu_builder_t* builder) {
    int depth = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].delivered) continue;
        const auto kind = items[i].kind();
        if (kind == wrapper_context_menu_item::Kind::EndGroup) {
            if (depth == 0) continue;
            --depth;
        } else if (kind == wrapper_context_menu_item::Kind::BeginGroup) {
            ++depth;
        }
        // The id is the index in items, not a count of items added: if item 1 was not delivered,
        // its neighbours still get ids 0 and 2.
        items[i].vst3_to_clap(builder, static_cast<clap_id>(i));
    }
    for (; depth > 0; --depth) builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_END_SUBMENU, nullptr);
    return true;
}

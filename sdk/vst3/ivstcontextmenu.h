// Host context menus: IComponentHandler3, IContextMenu and its targets.
#pragma once

#include "sdk/vst3/iplugview.h"
#include "sdk/vst3/vsttypes.h"

namespace Steinberg::Vst {

// A plug-in asks the host for a menu through IComponentHandler3, adds its items together with
// their targets, and then calls popup. When the user picks an item, its target gets
// executeMenuItem with that item's tag. The tag is thus the only link between the visible entry
// and the action behind it.
class IContextMenu;

class IComponentHandler3 : public FUnknown {
public:
    /// paramID null asks for a generic menu.
    virtual IContextMenu* PLUGIN_API createContextMenu(IPlugView* plugView, const ParamID* paramID) = 0; // 3
    Q729_VST3_IID(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB);
};

class IContextMenuTarget : public FUnknown {
public:
    virtual tresult PLUGIN_API executeMenuItem(int32 tag) = 0; // 3
    Q729_VST3_IID(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D);
};

/// A plain record despite its name; 264 bytes.
struct IContextMenuItem {
    enum Flags : int32 {
        kIsSeparator = 1 << 0,
        kIsDisabled = 1 << 1,
        kIsChecked = 1 << 2,
        // Equals 8 | 2 = 10, so a group title also counts as disabled. Compare the whole mask: a
        // plain disabled item (2) already gives a nonzero result.
        kIsGroupStart = 1 << 3 | kIsDisabled,
        // Equals 16 | 1 = 17, so testing kIsSeparator matches group ends too.
        kIsGroupEnd = 1 << 4 | kIsSeparator,
    };
    String128 name;
    int32 tag;
    int32 flags;
};

class IContextMenu : public FUnknown {
public:
    using Item = IContextMenuItem;
    virtual int32 PLUGIN_API getItemCount() = 0;                                                   // 3
    virtual tresult PLUGIN_API getItem(int32 index, Item& item, IContextMenuTarget** target) = 0;  // 4
    virtual tresult PLUGIN_API addItem(const Item& item, IContextMenuTarget* target) = 0;          // 5
    virtual tresult PLUGIN_API removeItem(const Item& item, IContextMenuTarget* target) = 0;       // 6
    /// Coordinates relative to the view's top-left corner.
    virtual tresult PLUGIN_API popup(UCoord x, UCoord y) = 0;                                      // 7
    Q729_VST3_IID(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D);
};

} // namespace Steinberg::Vst

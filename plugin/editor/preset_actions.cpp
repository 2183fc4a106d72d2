// The preset bar's behaviour: the ordered list of factory and user presets, the list's
// clicks and scrolling, and the save / rename / delete dialog driven by pointer and keys.
#include "plugin/editor/preset_actions.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "plugin/editor/gui.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/preset_bar.h"
#include "plugin/editor/preset_dialog.h"
#include "plugin/factory_presets.h"

namespace hgui {

int32_t PresetUi::currentIndex() const {
    if (path.empty()) return -1;
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].path == path) return int32_t(i);
    return -1;
}

std::string PresetUi::signature() const {
    std::string s = path;
    s += modified ? "|m|" : "|-|";
    s += std::to_string(scroll) + "|" + std::to_string(int(dialog.kind)) + "|" + dialog.field.text + "|" +
         std::to_string(dialog.field.caret) + (dialog.focused ? "|f|" : "|-|") + dialog.error + "|" +
         std::to_string(presets.size());
    char buf[24];
    std::snprintf(buf, sizeof buf, "%zx", std::hash<std::string>{}(s));
    return buf;
}

// The library's one-line reasons, as a sentence in the dialog.
std::string sentence(std::string s, const char* fallback) {
    if (s.empty()) return fallback;
    if (s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
    if (s.back() != '.') s += '.';
    return s;
}

std::string trimmedName(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

UserPresetView Gui::userView() const {
    UserPresetView v;
    for (const UserPreset& p : presetUi.presets) v.names.push_back(p.name);
    // The instance's preset as it is now (a host may have moved a control since the tick).
    const UserPreset last = userCalls.last ? userCalls.last() : UserPreset{};
    v.currentName = last.name;
    v.modified = !last.path.empty() && userCalls.modified && userCalls.modified();
    for (size_t i = 0; i < presetUi.presets.size(); ++i)
        if (!last.path.empty() && presetUi.presets[i].path == last.path) v.current = int32_t(i);
    v.scroll = presetUi.scroll;
    v.dialog = presetUi.dialog;
    return v;
}

void Gui::relistUserPresets() {
    presetUi.presets = userCalls.list ? userCalls.list() : std::vector<UserPreset>{};
    presetUi.listed = true;
}

void Gui::syncUserPresets() {
    // Listed once here; again where the folder matters (the list opens, previous/next, after
    // an action), so files added meanwhile count.
    if (!presetUi.listed) relistUserPresets();
    const UserPreset last = userCalls.last ? userCalls.last() : UserPreset{};
    presetUi.path = last.path;
    presetUi.name = last.name;
    presetUi.modified = !last.path.empty() && userCalls.modified && userCalls.modified();
    // Loaded by the host from a file the list has not seen yet.
    if (!presetUi.path.empty() && presetUi.currentIndex() < 0 && presetUi.relistedFor != presetUi.path) {
        presetUi.relistedFor = presetUi.path; // once: a file deleted by hand stays unlisted
        relistUserPresets();
    }
}

int32_t Gui::orderedCurrent() const {
    const int32_t f = currentPreset ? currentPreset() : -1;
    if (f >= 0) return f;
    const int32_t u = presetUi.currentIndex();
    return u >= 0 ? factoryPresetCount() + u : -1;
}

void Gui::loadOrdered(int32_t index) {
    const int32_t n = factoryPresetCount();
    if (index < 0) return;
    if (index < n) {
        if (loadPreset) loadPreset(index);
        syncUserPresets();
        return;
    }
    const size_t j = size_t(index - n);
    if (j >= presetUi.presets.size() || !userCalls.load) return;
    std::string error;
    const UserPreset preset = presetUi.presets[j];
    if (!userCalls.load(preset.path, error)) {
        showMessage("Cannot load \u201c" + preset.name + "\u201d", sentence(error, "The file cannot be read."));
        relistUserPresets(); // it may have gone
    }
    syncUserPresets();
}

void Gui::showMessage(const std::string& title, const std::string& error) {
    PresetDialog& d = presetUi.dialog;
    d = PresetDialog{};
    d.kind = DialogKind::Message;
    d.subject = title;
    d.error = error;
}

void Gui::openDialog(DialogKind kind, unsigned long time) {
    PresetDialog& d = presetUi.dialog;
    const bool hadKeys = d.focused;
    d = PresetDialog{};
    d.focused = hadKeys;
    d.kind = kind;
    const int32_t u = presetUi.currentIndex();
    if (u >= 0) {
        d.subject = presetUi.presets[size_t(u)].name;
        d.path = presetUi.presets[size_t(u)].path;
    }
    if (dialogHasField(kind)) d.field.set(d.subject); // saving over the current one is a keystroke away
    takeKeyboard(time);
}

void Gui::closeDialog() {
    presetUi.dialog.kind = DialogKind::Closed;
    presetUi.dialog.error.clear();
    releaseKeyboard();
}

void Gui::afterChange() {
    relistUserPresets();
    syncUserPresets();
}

void Gui::confirmDialog() {
    PresetDialog& d = presetUi.dialog;
    std::string error;
    switch (d.kind) {
    case DialogKind::Save: {
        const std::string name = trimmedName(d.field.text);
        if (name.empty()) {
            d.error = "Type a name for the preset.";
            return;
        }
        relistUserPresets();
        const bool exists = std::any_of(presetUi.presets.begin(), presetUi.presets.end(),
                                        [&](const UserPreset& p) { return p.name == name; });
        // Saving the preset on the bar under its own name replaces it without asking.
        if (exists && name != d.subject) {
            d.kind = DialogKind::Overwrite;
            d.subject = name;
            d.error.clear();
            return;
        }
        if (!userCalls.save || !userCalls.save(name, exists, error)) {
            if (!exists && error.find("exists") != std::string::npos) { // the same name, written another way
                d.kind = DialogKind::Overwrite;
                d.subject = name;
                d.error.clear();
                return;
            }
            d.error = sentence(error, "The preset could not be saved.");
            return;
        }
        afterChange();
        closeDialog();
        return;
    }
    case DialogKind::Overwrite:
        if (!userCalls.save || !userCalls.save(d.subject, true, error)) {
            d.kind = DialogKind::Save;
            d.field.set(d.subject);
            d.error = sentence(error, "The preset could not be saved.");
            return;
        }
        afterChange();
        closeDialog();
        return;
    case DialogKind::Rename: {
        const std::string name = trimmedName(d.field.text);
        if (name.empty()) {
            d.error = "Type the new name.";
            return;
        }
        if (name == d.subject) {
            closeDialog();
            return;
        }
        relistUserPresets();
        if (std::any_of(presetUi.presets.begin(), presetUi.presets.end(),
                        [&](const UserPreset& p) { return p.name == name; })) {
            d.error = "A preset named \u201c" + name + "\u201d exists already.";
            return;
        }
        if (!userCalls.rename || !userCalls.rename(d.path, name, error)) {
            d.error = sentence(error, "The preset could not be renamed.");
            return;
        }
        afterChange();
        closeDialog();
        return;
    }
    case DialogKind::Delete:
        if (!userCalls.remove || !userCalls.remove(d.path, error)) {
            d.error = sentence(error, "The preset could not be deleted.");
            return;
        }
        afterChange();
        closeDialog();
        return;
    case DialogKind::Message:
    case DialogKind::Closed:
        closeDialog();
        return;
    }
}

bool Gui::presetPress(unsigned button, double x, double y, unsigned long time) {
    const double t = lowerScale();
    if (t <= 0.0) return false;
    const double lx = x / t, ly = (y - PANEL_H * panelScale()) / t;
    const double grow = presetListGrowth(t, qsw::MIN_TEXT_PX * uiScale);
    const bool wheel = button == Button4 || button == Button5;
    if (presetUi.dialog.kind != DialogKind::Closed) {
        // The dialog is modal: it takes every press; one outside it cancels.
        if (button != Button1) return wheel;
        switch (hitPresetDialog(presetUi.dialog, grow, lx, ly)) {
        case DialogPart::Confirm:
            confirmDialog();
            break;
        case DialogPart::Outside:
        case DialogPart::Cancel:
            closeDialog();
            break;
        case DialogPart::Field:
        case DialogPart::Inside:
            takeKeyboard(time);
            break;
        }
        return true;
    }
    if (presetListOpen) {
        std::vector<std::string> names;
        for (const UserPreset& p : presetUi.presets) names.push_back(p.name);
        const int32_t hit = hitPresetList(grow, lx, ly, names, presetUi.scroll);
        const int32_t maxScroll = std::max(0, int32_t(names.size()) - userRowsShown(grow));
        if (wheel) {
            if (hit == -2) return false; // a knob under the pointer still turns
            const int32_t step = button == Button4 ? -3 : 3;
            presetUi.scroll = std::clamp(std::min(presetUi.scroll, maxScroll) + step, 0, maxScroll);
            return true;
        }
        if (button != Button1) return false;
        if (hit == LIST_SCROLL_UP || hit == LIST_SCROLL_DOWN) {
            const int32_t page = std::max(1, userRowsShown(grow) - 1);
            presetUi.scroll = std::clamp(std::min(presetUi.scroll, maxScroll) + (hit == LIST_SCROLL_UP ? -page : page),
                                         0, maxScroll);
            return true;
        }
        if (hit == -1) return true; // a title, a note or the list's margin: stays open
        // An open list takes the click: a preset loads, anything else just closes it.
        presetListOpen = false;
        presetHover = -1;
        if (hit >= 0) loadOrdered(hit);
        return true;
    }
    if (button != Button1) return false;
    switch (hitPresetBar(lx, ly, grow)) {
    case BarPart::Prev:
    case BarPart::Next: {
        relistUserPresets(); // files added or removed meanwhile count
        const int32_t total = factoryPresetCount() + int32_t(presetUi.presets.size());
        loadOrdered(presetStep(orderedCurrent(), hitPresetBar(lx, ly, grow) == BarPart::Next ? 1 : -1, total));
        return true;
    }
    case BarPart::Name:
        relistUserPresets();
        presetListOpen = true;
        presetHover = -1;
        // The user preset on the bar in view.
        if (const int32_t u = presetUi.currentIndex(); u >= 0) {
            const int32_t shown = userRowsShown(grow);
            if (u < presetUi.scroll || u >= presetUi.scroll + shown) presetUi.scroll = std::max(0, u - shown / 2);
        }
        return true;
    case BarPart::Save:
        openDialog(DialogKind::Save, time);
        return true;
    case BarPart::Rename:
    case BarPart::Delete:
        if (presetUi.currentIndex() >= 0)
            openDialog(hitPresetBar(lx, ly, grow) == BarPart::Rename ? DialogKind::Rename : DialogKind::Delete, time);
        return true;
    case BarPart::Outside:
        break;
    }
    return false;
}

bool Gui::presetMotion(double x, double y) {
    const double t = lowerScale();
    if (t <= 0.0) return false;
    const double grow = presetListGrowth(t, qsw::MIN_TEXT_PX * uiScale);
    std::vector<std::string> names;
    for (const UserPreset& p : presetUi.presets) names.push_back(p.name);
    const int32_t hit = hitPresetList(grow, x / t, (y - PANEL_H * panelScale()) / t, names, presetUi.scroll);
    const int32_t old = presetHover;
    presetHover = hit >= 0 || hit == LIST_SCROLL_UP || hit == LIST_SCROLL_DOWN ? hit : -1;
    return presetHover != old;
}

bool Gui::presetKey(const XEvent& ev) {
    PresetDialog& d = presetUi.dialog;
    if (ev.type != KeyPress || d.kind == DialogKind::Closed || !d.focused) return false;
    XKeyEvent key = ev.xkey;
    char buf[32] = {};
    KeySym sym = NoSymbol;
    const int n = XLookupString(&key, buf, int(sizeof buf) - 1, &sym, nullptr);
    // Typed text: the keysym's character (Latin-1 and Unicode keysyms, whatever the host's
    // locale), else what the lookup gave where it is valid UTF-8: the keypad's digits, and the
    // older keysyms of other scripts in hosts with a UTF-8 locale. Nothing with Ctrl or Alt.
    std::string typed;
    if (!(key.state & (ControlMask | Mod1Mask))) {
        typed = keysymText(sym);
        if (typed.empty() && n > 0) {
            TextField probe;
            probe.insert(std::string_view(buf, size_t(n)));
            if (probe.text.size() == size_t(n)) typed = probe.text;
        }
    }
    if (!dialogHasField(d.kind)) {
        if (sym == XK_Return || sym == XK_KP_Enter) confirmDialog();
        else if (sym == XK_Escape) closeDialog();
        else return false;
        return true;
    }
    switch (fieldKey(d.field, sym, typed)) {
    case FieldKey::Confirm:
        confirmDialog();
        return true;
    case FieldKey::Cancel:
        closeDialog();
        return true;
    case FieldKey::Edited:
        d.error.clear();
        return true;
    case FieldKey::Ignored:
        return false;
    }
    return false;
}

bool Gui::presetFocus(const XEvent& ev) {
    if (ev.type != FocusOut || !presetUi.dialog.focused) return false;
    const XFocusChangeEvent& f = ev.xfocus;
    // Grabs (a menu, a window manager's switcher) lend the keyboard and give it back.
    if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyInferior || f.detail == NotifyPointer)
        return false;
    // Someone else took the keyboard: the dialog stays, a click in it takes the keys again.
    presetUi.dialog.focused = false;
    releaseKeyboard();
    return true;
}

} // namespace hgui

// Keyboard focus for the editor's text field. The editor is a child window in the host's
// window: it asks for key events only while its field is open, takes the X input focus on a
// click, and hands it back to the window that had it when the field closes.
#include <X11/Xlib.h>

#include "plugin/editor/gui.h"

namespace hgui {

namespace {

constexpr long KEY_EVENTS = KeyPressMask | KeyReleaseMask | FocusChangeMask;

void selectKeys(Display* d, Window w, bool on) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) return;
    XSelectInput(d, w, on ? (a.your_event_mask | KEY_EVENTS) : (a.your_event_mask & ~KEY_EVENTS));
}

} // namespace

void Gui::takeKeyboard(unsigned long time) {
    PresetUi& ui = presetUi;
    if (!display || !window || ui.dialog.focused) return;
    Window had = 0;
    int revert = RevertToParent;
    XGetInputFocus(display, &had, &revert);
    if (had != window) {
        ui.focusReturn = had;
        ui.focusRevert = revert;
    }
    if (!ui.keysSelected) {
        selectKeys(display, window, true);
        ui.keysSelected = true;
    }
    // The press's own time, so a focus change the window manager makes for the same click
    // does not count as later than ours.
    XSetInputFocus(display, window, RevertToParent, time ? Time(time) : CurrentTime);
    XFlush(display);
    ui.dialog.focused = true;
}

void Gui::releaseKeyboard() {
    PresetUi& ui = presetUi;
    const bool had = ui.dialog.focused;
    ui.dialog.focused = false;
    if (!display || !window) {
        ui.keysSelected = false;
        return;
    }
    if (had) {
        // Given back only while it is still ours: a window that took it meanwhile keeps it.
        Window now = 0;
        int revert = 0;
        XGetInputFocus(display, &now, &revert);
        if (now == window) {
            const Window back = ui.focusReturn ? Window(ui.focusReturn) : Window(parent);
            XSetInputFocus(display, back, back == PointerRoot ? RevertToPointerRoot : ui.focusRevert, CurrentTime);
        }
    }
    if (ui.keysSelected) selectKeys(display, window, false);
    ui.keysSelected = false;
    XFlush(display);
}

} // namespace hgui

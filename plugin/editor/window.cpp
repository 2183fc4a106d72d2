// The editor object's X side: presenting a paint, releasing the window, the photo.
#include <X11/Xlib.h>
#include <cairo-xlib.h>

#include <chrono>

#include "plugin/editor/cabinet_ui.h"
#include "plugin/editor/gui.h"
#include "plugin/editor/panel_photo.h"
#include "plugin/editor/widgets.h"

namespace hgui {

Gui::Gui() = default;

Gui::~Gui() {
    stopTuner();
    if (plotCache) cairo_surface_destroy(plotCache);
    if (panelCache) cairo_surface_destroy(panelCache);
    if (panel) cairo_surface_destroy(panel);
}

void Gui::dropWindow() noexcept {
    if (surface) {
        cairo_surface_destroy(surface);
        surface = nullptr;
    }
    if (panelCache) {
        cairo_surface_destroy(panelCache);
        panelCache = nullptr;
    }
    if (plotCache) {
        cairo_surface_destroy(plotCache);
        plotCache = nullptr;
    }
    if (window && display) XDestroyWindow(display, window);
    window = 0;
    // The keyboard went with the window; an unfinished name is dropped with it.
    presetUi.dialog.kind = DialogKind::Closed;
    presetUi.dialog.focused = false;
    presetUi.keysSelected = false;
}

bool Gui::loadPanel() noexcept {
    const PanelPhoto want = photoFor(width);
    if (panel && cairo_image_surface_get_width(panel) == photoWidth(want)) return true;
    cairo_surface_t* decoded = decodePanel(want);
    if (!decoded) return panel != nullptr;  // keep what there is; it only looks softer
    if (panel) cairo_surface_destroy(panel);
    panel = decoded;
    if (panelCache) cairo_surface_destroy(panelCache);  // made from the other photo
    panelCache = nullptr;
    panelCacheScale = 0.0;
    return true;
}

void Gui::present() {
    if (!surface) return;
    cairo_t* cr = cairo_create(surface);
    // Painted into a group first, so the window never shows a half-drawn frame.
    cairo_push_group(cr);
    try {
        drawTo(cr);
    } catch (...) {
        cairo_pattern_destroy(cairo_pop_group(cr));
        cairo_destroy(cr);
        throw;
    }
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (display && window) {
        // A fence behind the frame: copying one pixel onto itself makes the server send
        // NoExpose once it has drawn everything before it. Until then the timer does not
        // queue another frame, so the host's thread never blocks on a full connection.
        XCopyArea(display, window, window, DefaultGC(display, DefaultScreen(display)), 0, 0, 1, 1, 0, 0);
        frameInFlight = true;
        frameSentAt = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    if (display) XFlush(display);
    ++paints;
}

void Gui::repaint() {
    if (!surface) return;
    lastSignature = signature();
    present();
}

} // namespace hgui

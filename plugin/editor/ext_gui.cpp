// The "clap.gui" table: an embedded X11 child window, main thread only.
#include <X11/Xlib.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "plugin/editor/cabinet_ui.h"
#include "plugin/editor/editor_ext.h"
#include "plugin/editor/gui.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/response_curves.h"
#include "plugin/editor/screen_scale.h"
#include "plugin/editor/x_guard.h"
#include "plugin/editor/xdnd.h"
#include "plugin/events.h"
#include "plugin/hplugin.h"
#include "plugin/preset_apply.h"
#include "plugin/user_presets.h"

namespace {

using hgui::Gui;

const clap_host_timer_support* hostTimers(const Plugin& p) noexcept {
    if (!p.host || !p.host->get_extension) return nullptr;
    return static_cast<const clap_host_timer_support*>(p.host->get_extension(p.host, CLAP_EXT_TIMER_SUPPORT));
}

void unregisterTimer(Plugin& p) noexcept {
    const clap_host_timer_support* t = hostTimers(p);
    if (t && t->unregister_timer && p.timerId != CLAP_INVALID_ID) {
        t->unregister_timer(p.host, p.timerId);
        p.timerId = CLAP_INVALID_ID;
    }
}

// Destroys the editor and its window, then closes the connection: an instance whose
// editor is closed holds no X connection. Caller holds guard and guiLock.
void dropGui(Plugin& p) noexcept {
    if (p.gui) {
        p.gui->dropWindow();
        delete p.gui;  // joins the curve thread
        p.gui = nullptr;
    }
    if (p.display) {
        // Errors of our last requests arrive now, while the connection is still ours.
        XSync(p.display, False);
        try {
            qsx::remove(p.display);  // out of the registry before the connection dies
        } catch (...) {
        }
        XCloseDisplay(p.display);
        p.display = nullptr;
    }
}

// The setting the plot draws: the speaker model's response is left out while a loaded IR
// plays in its place (the plot shows the amp alone then).
q729::HSetting plotted(const Plugin& p) {
    q729::HSetting s = p.target();
    if (hgui::P_CABINET < PD_COUNT && p.params[hgui::P_CABINET].load() > 0.5 && cabinetInfo(p).loaded) s.speaker = false;
    return s;
}

void bindCallables(Gui& g, Plugin& p) {
    Plugin* pp = &p;
    g.getParam = [pp](int32_t id) { return pp->params[id].load(); };
    g.setParam = [pp](int32_t id, double v) { setFromEditor(*pp, id, v); };
    g.statusText = [pp]() { return pp->statusLine; };
    g.gesture = [pp](int32_t id, bool begin) { gestureFromEditor(*pp, id, begin); };
    g.resetPeak = [pp]() { resetPeakFromEditor(*pp); };
    g.loadPreset = [pp](int32_t index) { loadFactoryPreset(*pp, index); };
    g.currentPreset = [pp]() { return pp->presetIndex.load(); };
    g.presetModified = [pp]() { return ::presetModified(*pp); };
    g.userCalls.list = []() { return listUserPresets(); };
    g.userCalls.save = [pp](const std::string& name, bool overwrite, std::string& error) {
        return saveUserPreset(*pp, name, overwrite, error);
    };
    g.userCalls.rename = [pp](const std::string& path, const std::string& name, std::string& error) {
        return renameUserPreset(*pp, path, name, error);
    };
    g.userCalls.remove = [pp](const std::string& path, std::string& error) { return deleteUserPreset(*pp, path, error); };
    g.userCalls.load = [pp](const std::string& path, std::string& error) { return loadUserPreset(*pp, path, error); };
    g.userCalls.last = [pp]() { return lastUserPreset(*pp); };
    g.userCalls.modified = [pp]() { return userPresetModified(*pp); };
    g.computeCurves = [pp](std::vector<double>& cur, std::vector<double>& svc) {
        hgui::computeCurves(plotted(*pp), pp->sampleRate, cur, svc);
    };
    g.requestIr = [pp](const std::string& path) { return cabinetRequestLoad(*pp, path); };
    g.cabinetState = [pp]() { return cabinetInfo(*pp); };
    g.tunerLink = &pp->tuner;
    g.tunerStateChanged = [pp]() {
        if (!pp->host || !pp->host->get_extension) return;
        auto* st = static_cast<const clap_host_state*>(pp->host->get_extension(pp->host, CLAP_EXT_STATE));
        if (st && st->mark_dirty) st->mark_dirty(pp->host);
    };
    // The setting and rate are read here, on the main thread; the job runs elsewhere.
    g.curveJob = [pp]() -> hgui::CurveFill {
        const q729::HSetting setting = plotted(*pp);
        const double rate = pp->sampleRate;
        return [setting, rate](std::vector<double>& cur, std::vector<double>& svc) {
            hgui::computeCurves(setting, rate, cur, svc);
        };
    };
}

// The editor's scale: decided once per instance, by the host (set_scale) or, failing that,
// from the screen when the first editor is made.
double scaleOf(const Plugin& p) noexcept { return p.guiScale > 0.0 ? p.guiScale : 1.0; }

// Window widths the editor takes at a scale: 600 to 2600 pixels at 1x, k times that at k x,
// so that at every scale the layout (and the least text size, which scales too) is that of
// the 1x editor at width / k.
double minWidth(double scale) noexcept { return std::round(600.0 * scale); }
double maxWidth(double scale) noexcept { return std::round(2600.0 * scale); }

void setWidth(Plugin& p, double width) noexcept {
    p.guiWidth = std::clamp(std::round(width), minWidth(scaleOf(p)), maxWidth(scaleOf(p)));
    p.guiHeight = p.guiWidth * hgui::ASPECT_H / hgui::ASPECT_W;
}

const clap_host_gui* hostGui(const Plugin& p) noexcept {
    if (!p.host || !p.host->get_extension) return nullptr;
    return static_cast<const clap_host_gui*>(p.host->get_extension(p.host, CLAP_EXT_GUI));
}

// Repaints after a size or visibility change; a failed paint leaves the old picture.
void repaintQuietly(Gui& g) noexcept {
    try {
        g.repaint();
    } catch (...) {
    }
}

bool isX11(const char* api) noexcept { return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0; }

bool g_supported(const clap_plugin*, const char* api, bool floating) noexcept { return isX11(api) && !floating; }

bool g_preferred(const clap_plugin*, const char** api, bool* floating) noexcept {
    if (api) *api = CLAP_WINDOW_API_X11;
    if (floating) *floating = false;
    return true;
}

bool g_create(const clap_plugin* plugin, const char* api, bool floating) noexcept {
    Plugin* p = self(plugin);
    qsx::Guard guard;
    if (!p || !isX11(api) || floating) return false;
    {
        std::lock_guard<std::recursive_mutex> lk(p->guiLock);
        if (!p->display) {
            Display* d = nullptr;
            {
                qsx::Guard nested;
                // Xlib now and then refuses a connection the server accepted (seen on a
                // loaded machine with Xvfb); a refused server costs the retries nothing.
                for (int attempt = 0; attempt < 3 && !d; ++attempt) d = XOpenDisplay(nullptr);
            }
            if (!d) return false;
            try {
                qsx::add(d);
            } catch (...) {
                XCloseDisplay(d);
                return false;
            }
            p->display = d;
        }
        if (!p->gui) {
            try {
                Gui* g = new Gui;
                try {
                    bindCallables(*g, *p);
                } catch (...) {
                    delete g;
                    throw;
                }
                p->gui = g;
            } catch (...) {
                return false;
            }
        }
        if (p->guiScale <= 0.0) {
            // The first editor of this instance: its size suits the screen it opens on.
            p->guiScale = hgui::screenScale(p->display);
            setWidth(*p, hgui::openingWidth(p->display, p->guiScale, minWidth(p->guiScale)));
        }
        p->gui->uiScale = p->guiScale;
        p->guiHeight = p->guiWidth * hgui::ASPECT_H / hgui::ASPECT_W;
    }
    const clap_host_timer_support* t = hostTimers(*p);
    if (t && t->register_timer && p->timerId == CLAP_INVALID_ID) t->register_timer(p->host, 33, &p->timerId);
    return true;
}

void g_destroy(const clap_plugin* plugin) noexcept {
    Plugin* p = self(plugin);
    if (!p) return;
    qsx::Guard guard;
    closeGestureFromEditor(*p);
    unregisterTimer(*p);
    std::lock_guard<std::recursive_mutex> lk(p->guiLock);
    dropGui(*p);
}

// The host's scale replaces the one read from the screen; the window keeps its share of
// the default size (a 1.5x editor made 2x by the host grows by a third). X11 sizes are
// device pixels, so get_size and adjust_size answer in them. Scales outside 1-4 are left
// to the editor (false).
bool g_set_scale(const clap_plugin* plugin, double scale) noexcept {
    Plugin* p = self(plugin);
    if (!p || !std::isfinite(scale) || scale < hgui::MIN_SCALE || scale > hgui::MAX_SCALE) return false;
    uint32_t resizeW = 0, resizeH = 0;
    {
        std::lock_guard<std::recursive_mutex> lk(p->guiLock);
        const double old = scaleOf(*p);
        p->guiScale = scale;
        setWidth(*p, p->guiWidth * scale / old);
        if (p->gui) {
            p->gui->uiScale = scale;
            if (p->gui->window && (std::lround(p->guiWidth) != p->gui->width)) {
                resizeW = uint32_t(std::lround(p->guiWidth));
                resizeH = uint32_t(std::lround(p->guiHeight));
            }
        }
    }
    // A window already shown asks the host for its new size; before that the host reads it
    // with get_size.
    if (resizeW) {
        const clap_host_gui* hg = hostGui(*p);
        if (hg && hg->request_resize) hg->request_resize(p->host, resizeW, resizeH);
    }
    return true;
}

bool g_get_size(const clap_plugin* plugin, uint32_t* w, uint32_t* h) noexcept {
    Plugin* p = self(plugin);
    if (!p || !w || !h) return false;
    *w = uint32_t(std::lround(p->guiWidth));
    *h = uint32_t(std::lround(p->guiHeight));
    return true;
}

bool g_can_resize(const clap_plugin*) noexcept { return true; }

bool g_resize_hints(const clap_plugin*, clap_gui_resize_hints* hints) noexcept {
    if (!hints) return false;
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    hints->preserve_aspect_ratio = true;
    hints->aspect_ratio_width = 1800;
    hints->aspect_ratio_height = 902;
    return true;
}

bool g_adjust_size(const clap_plugin* plugin, uint32_t* w, uint32_t* h) noexcept {
    if (!w || !h) return false;
    const Plugin* p = self(plugin);
    const double scale = p ? scaleOf(*p) : 1.0;
    const uint32_t lo = uint32_t(minWidth(scale)), hi = uint32_t(maxWidth(scale));
    const uint32_t width = *w >= hi ? hi : (*w <= lo ? lo : *w);
    *w = width;
    *h = uint32_t(std::lround(width * hgui::ASPECT_H / hgui::ASPECT_W));
    return true;
}

bool g_set_size(const clap_plugin* plugin, uint32_t w, uint32_t h) noexcept {
    Plugin* p = self(plugin);
    if (!p) return false;
    qsx::Guard guard;
    std::lock_guard<std::recursive_mutex> lk(p->guiLock);
    guard.use(p->display);
    p->guiWidth = w;
    p->guiHeight = h;
    Gui* g = p->gui;
    if (g && g->window) {
        g->width = int32_t(w);
        g->height = int32_t(h);
        if (g->surface) {
            XResizeWindow(g->display, g->window, w, h);
            cairo_xlib_surface_set_size(g->surface, int(w), int(h));
            if (g->mapped) repaintQuietly(*g);  // a hidden window is painted on show
        }
    }
    return true;
}

bool g_set_parent(const clap_plugin* plugin, const clap_window* win) noexcept {
    Plugin* p = self(plugin);
    if (!p || !win) return false;
    qsx::Guard guard;
    std::lock_guard<std::recursive_mutex> lk(p->guiLock);
    guard.use(p->display);
    Gui* g = p->gui;
    if (!g) return false;
    if (g->window) g->dropWindow();  // re-parenting: a new window, the photo survives
    g->mapped = false;
    g->frameInFlight = false;
    Display* d = p->display;
    if (!d) return false;
    g->width = int32_t(std::lround(p->guiWidth));
    g->height = int32_t(std::lround(p->guiHeight));
    g->display = d;
    g->parent = win->x11 ? win->x11 : RootWindow(d, DefaultScreen(d));
    // The window takes the screen's default visual, depth and colormap, the ones the
    // cairo surface draws with, whatever the parent uses (a 32-bit ARGB host window
    // would otherwise give a window cairo cannot draw on). A depth other than the
    // parent's needs its own border pixel and colormap.
    const int screen = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, screen);
    XSetWindowAttributes attr{};
    attr.background_pixmap = None;
    attr.border_pixel = 0;
    attr.colormap = DefaultColormap(d, screen);
    attr.event_mask = ButtonPressMask | ButtonReleaseMask | LeaveWindowMask | PointerMotionMask |
                      ExposureMask | StructureNotifyMask;
    g->window = XCreateWindow(d, g->parent, 0, 0, unsigned(g->width), unsigned(g->height), 0,
                              DefaultDepth(d, screen), InputOutput, visual,
                              CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attr);
    g->surface = cairo_xlib_surface_create(d, g->window, visual, g->width, g->height);
    hgui::announceDrops(d, g->window);  // audio files dropped from a file manager load as IR
    g->loadPanel();
    return true;
}

bool g_set_transient(const clap_plugin*, const clap_window*) noexcept { return false; }

void g_suggest_title(const clap_plugin*, const char*) noexcept {}

bool g_show(const clap_plugin* plugin) noexcept {
    Plugin* p = self(plugin);
    if (!p) return false;
    qsx::Guard guard;
    std::lock_guard<std::recursive_mutex> lk(p->guiLock);
    guard.use(p->display);
    Gui* g = p->gui;
    if (!g) return false;
    if (g->window && g->surface) {
        XMapWindow(g->display, g->window);
        XFlush(g->display);
        g->mapped = true;
    }
    if (g->surface) {
        repaintQuietly(*g);  // the one paint a hidden editor owes
        // The Expose of mapping asks for the picture just painted after it: drop it.
        XSync(g->display, False);
        XEvent ev;
        while (XCheckTypedWindowEvent(g->display, g->window, Expose, &ev)) {
        }
    }
    return true;
}

bool g_hide(const clap_plugin* plugin) noexcept {
    Plugin* p = self(plugin);
    if (!p) return false;
    qsx::Guard guard;
    std::lock_guard<std::recursive_mutex> lk(p->guiLock);
    guard.use(p->display);
    Gui* g = p->gui;
    if (!g) return false;
    if (g->window) {
        XUnmapWindow(g->display, g->window);
        XFlush(g->display);
    }
    g->mapped = false;  // ticks now drain events and paint nothing
    return true;
}

} // namespace

extern const clap_plugin_gui EXT_GUI = {
    g_supported, g_preferred, g_create, g_destroy, g_set_scale, g_get_size, g_can_resize, g_resize_hints,
    g_adjust_size, g_set_size, g_set_parent, g_set_transient, g_suggest_title, g_show, g_hide,
};

void editorTeardown(Plugin& p) noexcept {
    qsx::Guard guard;
    std::lock_guard<std::recursive_mutex> lk(p.guiLock);
    dropGui(p);
}

// q729-preview: opens the plug-in's editor in a top-level X11 window.
//
//   q729-preview [--module FILE.clap] [--width N] [--set ID=VALUE]... [--click X,Y]...
//                [--screenshot FILE.png [--ticks N]]
//
// Without --screenshot it runs until the window is closed. With it, it runs N timer ticks
// (default 90, about three seconds of the synthetic bass line), writes the window to the
// PNG file and exits. --click presses button 1 at a point of the editor (window pixels) on
// the first tick, as a user would (the TUNER button, say).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "preview_host.h"

namespace {

struct Options {
    std::string module = Q729_DEFAULT_MODULE;
    uint32_t width = 1200;
    std::string screenshot;
    int ticks = 90;
    std::vector<std::pair<clap_id, double>> sets;
    std::vector<std::pair<int, int>> clicks;
};

int usage() {
    std::fprintf(stderr, "usage: q729-preview [--module FILE.clap] [--width N] [--set ID=VALUE]... "
                         "[--click X,Y]... [--screenshot FILE.png [--ticks N]]\n");
    return 2;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        char* end = nullptr;
        if (a == "--module") {
            o.module = v;
        } else if (a == "--width") {
            o.width = uint32_t(std::strtoul(v, &end, 10));
            if (*end) return false;
        } else if (a == "--screenshot") {
            o.screenshot = v;
        } else if (a == "--ticks") {
            o.ticks = int(std::strtol(v, &end, 10));
            if (*end || o.ticks < 1) return false;
        } else if (a == "--click") {
            const long x = std::strtol(v, &end, 10);
            if (*end != ',') return false;
            const long y = std::strtol(end + 1, &end, 10);
            if (*end) return false;
            o.clicks.emplace_back(int(x), int(y));
        } else if (a == "--set") {
            const unsigned long id = std::strtoul(v, &end, 10);
            if (*end != '=') return false;
            const double value = std::strtod(end + 1, &end);
            if (*end) return false;
            o.sets.emplace_back(clap_id(id), value);
        } else {
            return false;
        }
    }
    return true;
}

// A button-1 press and release at (x, y) of the editor, the child of our window.
void clickEditor(Display* dpy, Window win, int x, int y) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, win, &root, &parent, &children, &count)) return;
    const Window editor = count ? children[0] : 0;
    if (children) XFree(children);
    if (!editor) return;
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent ev{};
        ev.xbutton.type = type;
        ev.xbutton.display = dpy;
        ev.xbutton.window = editor;
        ev.xbutton.root = root;
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.button = Button1;
        ev.xbutton.same_screen = True;
        XSendEvent(dpy, editor, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
    }
    XFlush(dpy);
}

// The window's pixels (with the editor inside it) into a PNG file.
bool savePng(Display* dpy, Window win, uint32_t w, uint32_t h, const std::string& path) {
    XImage* img = XGetImage(dpy, win, 0, 0, w, h, AllPlanes, ZPixmap);
    if (!img) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(w), int(h));
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = uint32_t(XGetPixel(img, int(x), int(y))) & 0xffffff;
    XDestroyImage(img);
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return usage();
    Display* dpy = nullptr;
    for (int attempt = 0; attempt < 3 && !dpy; ++attempt) dpy = XOpenDisplay(nullptr);  // Xlib refuses now and then
    if (!dpy) {
        std::fprintf(stderr, "q729-preview: cannot open the X display\n");
        return 1;
    }
    preview::Host host;
    if (!host.load(o.module)) {
        std::fprintf(stderr, "q729-preview: %s\n", host.error().c_str());
        return 1;
    }
    const clap_plugin_gui* gui = host.gui();
    const clap_plugin* plug = host.plugin();
    if (!gui || !gui->create(plug, CLAP_WINDOW_API_X11, false)) {
        std::fprintf(stderr, "q729-preview: the plug-in cannot open an X11 editor\n");
        return 1;
    }
    uint32_t w = o.width, h = 0;
    gui->adjust_size(plug, &w, &h);
    gui->set_size(plug, w, h);

    const Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, w, h, 0, 0, 0);
    XStoreName(dpy, win, "Sorvane Q729-II Bass Amp (preview)");
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PAspect | PMinSize | PMaxSize;
    hints->min_aspect.x = hints->max_aspect.x = 1800;
    hints->min_aspect.y = hints->max_aspect.y = 902;
    hints->min_width = 600;
    hints->min_height = 301;
    hints->max_width = 2600;
    hints->max_height = 1303;
    XSetWMNormalHints(dpy, win, hints);
    XFree(hints);
    Atom wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, win, &wmDelete, 1);
    XSelectInput(dpy, win, StructureNotifyMask);
    XMapWindow(dpy, win);
    XSync(dpy, False);

    clap_window cw{};
    cw.api = CLAP_WINDOW_API_X11;
    cw.x11 = win;
    if (!gui->set_parent(plug, &cw) || !host.start()) {
        std::fprintf(stderr, "q729-preview: the editor could not be embedded or activated\n");
        return 1;
    }
    for (const auto& [id, v] : o.sets) host.set(id, v);
    gui->show(plug);

    const auto period = std::chrono::milliseconds(33);
    auto next = std::chrono::steady_clock::now();
    for (int tick = 0; o.screenshot.empty() || tick < o.ticks; ++tick) {
        bool quit = false;
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == ClientMessage && Atom(ev.xclient.data.l[0]) == wmDelete) quit = true;
            if (ev.type == ConfigureNotify && (uint32_t(ev.xconfigure.width) != w)) {
                w = uint32_t(ev.xconfigure.width);
                h = uint32_t(ev.xconfigure.height);
                gui->adjust_size(plug, &w, &h);
                gui->set_size(plug, w, h);
            }
        }
        if (quit) break;
        if (tick == 1)
            for (const auto& [x, y] : o.clicks) clickEditor(dpy, win, x, y);
        host.run(1584);  // 33 ms of audio at 48 kHz
        host.fireTimers();
        next += period;
        std::this_thread::sleep_until(next);
    }
    int rc = 0;
    if (!o.screenshot.empty()) {
        XSync(dpy, False);
        if (!savePng(dpy, win, w, h, o.screenshot)) {
            std::fprintf(stderr, "q729-preview: could not write %s\n", o.screenshot.c_str());
            rc = 1;
        }
    }
    gui->destroy(plug);
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
    return rc;
}

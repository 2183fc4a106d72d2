/*
 * Shows a fixed-size X11 message box, drawn with cairo, that states a problem, gives fixed advice
 * and offers a Retry button. The constructor opens its own display connection and maps the window,
 * but draws nothing. Drawing happens in paint(), reached from the last Expose of a series inside
 * pump() or directly from setStatus(). The caller has to keep calling pump(), which handles what
 * is queued and reports one Action without waiting for more.
 */
#include "tools/sorvane-q729/server_wait_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cctype>

#include "tools/hostkit/host_error.h"
#include "tools/hostkit/window_identity.h"

namespace {

constexpr int W = 560, H = 210;
// Used both to draw the button and to test clicks, so the two stay aligned. The right and bottom
// edges are exclusive: x 440 to 539, y 158 to 191.
constexpr int BX = 440, BY = 158, BW = 100, BH = 34;  // the Retry button

const char* const HELP[] = {
    "Start JACK (QjackCtl, or \"jackd -d alsa\" in a terminal), or log in to a",
    "PipeWire desktop with its JACK support (pipewire-jack). This window",
    "connects as soon as a server is there.",
};

}  // namespace

ServerWaitWindow::ServerWaitWindow(const std::string& title, const std::string& problem) : problem_(problem) {
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) throw HostError("cannot open the X display");
    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, W, H, 0, 0, 0);
    XStoreName(dpy_, win_, title.c_str());
    XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_NAME", False), XInternAtom(dpy_, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    setWindowIdentity(dpy_, win_);
    if (XSizeHints* hints = XAllocSizeHints()) {  // a message box: fixed size
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = W;
        hints->min_height = hints->max_height = H;
        XSetWMNormalHints(dpy_, win_, hints);
        XFree(hints);
    }
    // With this protocol set, the window manager sends a ClientMessage on close, which pump()
    // turns into Quit, instead of cutting the connection.
    Atom wmDelete = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    wmDelete_ = wmDelete;
    XSetWMProtocols(dpy_, win_, &wmDelete, 1);
    // Selected before mapping, so the first Expose, which triggers the first drawing, is not
    // missed.
    XSelectInput(dpy_, win_, ExposureMask | ButtonPressMask | KeyPressMask);
    surface_ = cairo_xlib_surface_create(dpy_, win_, DefaultVisual(dpy_, DefaultScreen(dpy_)), W, H);
    XMapWindow(dpy_, win_);
    XFlush(dpy_);
}

ServerWaitWindow::~ServerWaitWindow() {
    // The surface draws through the window and the display, so it goes first and the connection
    // last.
    if (surface_) cairo_surface_destroy(surface_);
    XDestroyWindow(dpy_, win_);
    XCloseDisplay(dpy_);
}

void ServerWaitWindow::setStatus(const std::string& status) {
    // Kept as well as drawn, because later Expose events repaint the whole window from it.
    status_ = status;
    paint();
}

ServerWaitWindow::Action ServerWaitWindow::pump() {
    // Quit outranks Retry in either order: Retry is set only over Wait, while Quit overwrites
    // anything.
    Action action = Action::Wait;
    while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type == Expose && ev.xexpose.count == 0) paint();
        else if (ev.type == ClientMessage && Atom(ev.xclient.data.l[0]) == wmDelete_) action = Action::Quit;
        else if (ev.type == ButtonPress && ev.xbutton.button == Button1 && ev.xbutton.x >= BX &&
                 ev.xbutton.x < BX + BW && ev.xbutton.y >= BY && ev.xbutton.y < BY + BH && action == Action::Wait)
            action = Action::Retry;
        else if (ev.type == KeyPress) {
            const KeySym key = XLookupKeysym(&ev.xkey, 0);
            if (key == XK_Escape) action = Action::Quit;
            else if ((key == XK_Return || key == XK_KP_Enter) && action == Action::Wait) action = Action::Retry;
        }
    }
    return action;
}

void ServerWaitWindow::paint() {
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, 25 / 255.0, 27 / 255.0, 31 / 255.0);  // the editor's strip colours
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 17.0);
    cairo_set_source_rgb(cr, 0.93, 0.93, 0.95);
    std::string headline = problem_;
    // Only the headline is shortened, at the first " (": "no server (code 1)" is shown as "No
    // server."
    if (const size_t paren = headline.find(" ("); paren != std::string::npos) headline.resize(paren);
    if (!headline.empty()) headline[0] = char(std::toupper(static_cast<unsigned char>(headline[0])));
    cairo_move_to(cr, 20, 38);
    cairo_show_text(cr, (headline + ".").c_str());
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13.0);
    cairo_set_source_rgb(cr, 0.75, 0.77, 0.80);
    double y = 70;
    for (const char* line : HELP) {
        cairo_move_to(cr, 20, y);
        cairo_show_text(cr, line);
        y += 20;
    }
    cairo_set_source_rgb(cr, 0.55, 0.57, 0.60);
    cairo_move_to(cr, 20, BY + 22);
    cairo_show_text(cr, status_.c_str());

    cairo_rectangle(cr, BX + 0.5, BY + 0.5, BW - 1, BH - 1);
    cairo_set_source_rgb(cr, 0.22, 0.24, 0.28);
    // Keeps the rectangle as the current path, so the stroke below outlines the same shape.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.55, 0.57, 0.60);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 14.0);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, "Retry", &ext);
    cairo_set_source_rgb(cr, 0.93, 0.93, 0.95);
    // Subtracting the bearings centres the inked text itself, since cairo places text by its
    // baseline origin.
    cairo_move_to(cr, BX + (BW - ext.width) / 2 - ext.x_bearing, BY + (BH - ext.height) / 2 - ext.y_bearing);
    cairo_show_text(cr, "Retry");
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    // Sends the drawing now; otherwise it could sit in Xlib's buffer until the next pump().
    XFlush(dpy_);
}

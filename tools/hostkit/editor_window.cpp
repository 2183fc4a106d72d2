/*
 * Opens a plug-in's CLAP editor inside an X11 window owned by the host and keeps the two in step.
 * Construction runs in a fixed order: display, editor, size, host window, embedding; show() then
 * makes the editor visible. pump() passes window resizes on to the editor and notices a close
 * request. click() and type() send synthetic events straight to the embedded child window, and
 * savePng() reads the pixels back from the X server.
 */
#include "tools/hostkit/editor_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>

#include "tools/hostkit/host_error.h"
#include "tools/hostkit/window_identity.h"

EditorWindow::EditorWindow(const clap_plugin_t* plugin, uint32_t width, const std::string& title) : plugin_(plugin) {
    for (int attempt = 0; attempt < 3 && !dpy_; ++attempt) dpy_ = XOpenDisplay(nullptr);  // Xlib refuses now and then
    if (!dpy_) throw HostError("cannot open the X display (use --no-gui to run without a window)");
    gui_ = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    if (!gui_ || !gui_->create(plugin, CLAP_WINDOW_API_X11, false)) {
        // A constructor that throws runs no destructor, so the display is closed here. created_ is
        // still false, so destroy is not called for an editor that never existed.
        close();
        throw HostError("the plug-in cannot open an X11 editor");
    }
    created_ = true;
    // Width 0: the size the editor picked for this screen (larger on a high-density one).
    w_ = width;
    if (w_ == 0 && !gui_->get_size(plugin, &w_, &h_)) w_ = 1200;
    // With a width from the caller, h_ is still 0 here and gets its value from adjust_size, so
    // set_size has to come after it.
    gui_->adjust_size(plugin, &w_, &h_);
    gui_->set_size(plugin, w_, h_);
    uint32_t minW = 1, minH = 1, maxW = 1u << 16, maxH = 1u << 16;
    // Offering 1 x 1 and 65536 x 65536 asks the editor for its smallest and largest sizes, which
    // become the window manager's limits below.
    gui_->adjust_size(plugin, &minW, &minH);
    gui_->adjust_size(plugin, &maxW, &maxH);

    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, w_, h_, 0, 0, 0);
    setTitle(title);
    setWindowIdentity(dpy_, win_);
    // The editor keeps its shape: the window may be scaled, not stretched.
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        hints->flags = PAspect | PMinSize | PMaxSize;
        // Equal minimum and maximum aspects leave one ratio, that of the opening size: 1200 x 600
        // would allow 800 x 400 but not 800 x 500.
        hints->min_aspect.x = hints->max_aspect.x = int(w_);
        hints->min_aspect.y = hints->max_aspect.y = int(h_);
        hints->min_width = int(minW);
        hints->min_height = int(minH);
        hints->max_width = int(maxW);
        hints->max_height = int(maxH);
        XSetWMNormalHints(dpy_, win_, hints);
        XFree(hints);
    }
    Atom wmDelete = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    wmDelete_ = wmDelete;
    // Without this protocol a window manager usually cuts the client's connection on close instead
    // of sending the message pump() looks for.
    XSetWMProtocols(dpy_, win_, &wmDelete, 1);
    XSelectInput(dpy_, win_, StructureNotifyMask);
    XMapWindow(dpy_, win_);
    // The server must know the window before the editor, which may use an X connection of its own,
    // is parented into it.
    XSync(dpy_, False);

    clap_window_t cw{};
    cw.api = CLAP_WINDOW_API_X11;
    cw.x11 = win_;
    if (!gui_->set_parent(plugin, &cw)) {
        close();
        throw HostError("the editor could not be embedded in its window");
    }
}

EditorWindow::~EditorWindow() { close(); }

void EditorWindow::close() noexcept {
    // The editor goes before the window that contains it, and the display last. Each handle is
    // cleared, so a second call does nothing.
    if (created_) gui_->destroy(plugin_);
    created_ = false;
    if (dpy_ && win_) XDestroyWindow(dpy_, win_);
    win_ = 0;
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
}

void EditorWindow::show() {
    gui_->show(plugin_);
    // Files dropped on the window go to the editor: sources that only look at top-level
    // windows (GTK's) find it through XdndProxy when the editor takes drops (XdndAware).
    Window root = 0;
    const Window editor = embeddedEditor(root);
    if (!editor) return;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom aware = XInternAtom(dpy_, "XdndAware", False);
    if (XGetWindowProperty(dpy_, editor, aware, 0, 1, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
        data && n == 1) {
        XChangeProperty(dpy_, win_, aware, XA_ATOM, 32, PropModeReplace, data, 1);
        // Xlib takes format-32 property data as an array of long, even where long has 64 bits, so
        // a uint32_t would not do here.
        const long proxy = long(editor);
        XChangeProperty(dpy_, win_, XInternAtom(dpy_, "XdndProxy", False), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&proxy), 1);
        XFlush(dpy_);
    }
    if (data) XFree(data);
}

void EditorWindow::setTitle(const std::string& title) {
    XStoreName(dpy_, win_, title.c_str());
    // The UTF-8 title for window managers that read it (the plain one is Latin-1).
    const Atom netName = XInternAtom(dpy_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
    XChangeProperty(dpy_, win_, netName, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    XFlush(dpy_);
}

bool EditorWindow::pump() {
    bool open = true;
    while (XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type == ClientMessage && Atom(ev.xclient.data.l[0]) == wmDelete_) open = false;
        if (ev.type == ConfigureNotify && uint32_t(ev.xconfigure.width) != w_) {
            w_ = uint32_t(ev.xconfigure.width);
            h_ = uint32_t(ev.xconfigure.height);
            // The window's new size is only a proposal: the editor may adjust it before it is told
            // to take it.
            gui_->adjust_size(plugin_, &w_, &h_);
            gui_->set_size(plugin_, w_, h_);
        }
    }
    return open;
}

unsigned long EditorWindow::embeddedEditor(unsigned long& root) const {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy_, Window(win_), &r, &parent, &children, &count)) return 0;
    root = r;
    const Window editor = count ? children[0] : 0; // the embedded editor is our only child
    if (children) XFree(children);
    return editor;
}

void EditorWindow::click(int x, int y) {
    Window root = 0;
    const Window editor = embeddedEditor(root);
    if (!editor) return;
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent ev{};
        ev.xbutton.type = type;
        ev.xbutton.display = dpy_;
        ev.xbutton.window = editor;
        ev.xbutton.root = root;
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.button = Button1;
        ev.xbutton.same_screen = True;
        XSendEvent(dpy_, editor, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
    }
    XFlush(dpy_);
}

void EditorWindow::type(const std::string& text) {
    Window root = 0;
    const Window editor = embeddedEditor(root);
    if (!editor) return;
    for (const char c : text) {
        // Latin-1 keysyms equal their character codes ('a' is 0x61 in both), but newline needs
        // XK_Return. The unsigned cast keeps bytes above 127 from being sign-extended.
        const KeySym sym = c == '\n' ? XK_Return : KeySym(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(dpy_, sym);
        // A character without a key in the current keyboard mapping is skipped.
        if (code == 0) continue;
        // The key's unshifted symbol decides: for 'A' it is 'a', which differs, so Shift is
        // reported as held.
        const bool shift = XkbKeycodeToKeysym(dpy_, code, 0, 0) != sym;
        for (int type : {KeyPress, KeyRelease}) {
            XEvent ev{};
            ev.xkey.type = type;
            ev.xkey.display = dpy_;
            ev.xkey.window = editor;
            ev.xkey.root = root;
            ev.xkey.keycode = code;
            ev.xkey.state = shift ? ShiftMask : 0;
            ev.xkey.same_screen = True;
            XSendEvent(dpy_, editor, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
        }
    }
    XFlush(dpy_);
}

bool EditorWindow::savePng(const std::string& path) {
    XSync(dpy_, False);
    XImage* img = XGetImage(dpy_, win_, 0, 0, w_, h_, AllPlanes, ZPixmap);
    if (!img) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(w_), int(h_));
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (uint32_t y = 0; y < h_; ++y)
        for (uint32_t x = 0; x < w_; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = uint32_t(XGetPixel(img, int(x), int(y))) & 0xffffff;
    XDestroyImage(img);
    // Cairo has to be told that its buffer was written directly, or it may use cached contents.
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

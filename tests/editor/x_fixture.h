// A host-side X11 fixture for the editor tests: a parent window, the module loaded through
// dlopen, real pointer input through XTest, pixels read back from the editor's window.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "plugin/editor/gui.h"
#include "plugin/hplugin.h"
#include "tests/editor/pixels.h"
#include "tests/host/clap_test_host.h"

// Xlib last: its macros (None, Bool, Status) collide with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace xt {

/// X errors that reach the host's own handler (the editor must keep its own errors away).
inline int& hostErrors() {
    static int n = 0;
    return n;
}
/// Set while the fixture itself reads the editor's connection (a host never does): errors
/// of the editor's earlier requests met there are not the editor's leak.
inline bool& fixtureReading() {
    static bool b = false;
    return b;
}
inline int countingHandler(Display*, XErrorEvent*) {
    if (!fixtureReading()) ++hostErrors();
    return 0;
}

/// One plug-in instance with its gui and timer tables.
struct Editor {
    th::TestHost host;
    std::unique_ptr<th::Instance> inst;
    const clap_plugin_gui* gui = nullptr;

    explicit Editor(const th::Module& mod) : inst(std::make_unique<th::Instance>(mod, host)) {
        gui = inst->ext<clap_plugin_gui>(CLAP_EXT_GUI);
    }
    const clap_plugin* plugin() const { return inst->plugin(); }
    Plugin& rec() const { return *static_cast<Plugin*>(plugin()->plugin_data); }
    hgui::Gui* obj() const { return rec().gui; }
    bool create() const { return gui->create(plugin(), CLAP_WINDOW_API_X11, false); }
    bool setParent(Window w) const {
        clap_window win{};
        win.api = CLAP_WINDOW_API_X11;
        win.x11 = w;
        return gui->set_parent(plugin(), &win);
    }
    /// Every live timer fires once.
    void tick() const { host.fireTimers(plugin()); }
    /// A host flush: what the editor's edits produced, as text ("begin 1, value 1=7, end 1").
    std::string flush() const {
        th::OutputEvents out;
        th::InputEvents in;
        inst->params()->flush(plugin(), in.list(), out.list());
        return out.describe();
    }
    /// Sets a parameter the way host automation does.
    void hostSet(clap_id id, double v) const {
        th::InputEvents in;
        in.addParam(id, v);
        th::OutputEvents out;
        inst->params()->flush(plugin(), in.list(), out.list());
    }
    /// The texts of a fresh paint, in paint order.
    std::vector<std::string> painted() const {
        std::vector<qsw::TextBox> log;
        obj()->textLog = &log;
        obj()->repaint();
        obj()->textLog = nullptr;
        std::vector<std::string> out;
        for (const qsw::TextBox& b : log) out.push_back(b.text);
        return out;
    }
    /// True when a fresh paint draws exactly the text s.
    bool shows(const std::string& s) const {
        const std::vector<std::string> t = painted();
        return std::find(t.begin(), t.end(), s) != t.end();
    }
};

/// Connection of the test (the "host"), its parent window, and the XTest pointer.
class XFixture : public ::testing::Test {
  protected:
    Display* dpy = nullptr;
    Window parent = 0;
    th::Module mod;

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: these tests need an X server";
        for (int attempt = 0; attempt < 3 && !dpy; ++attempt) dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr) << "cannot open the X display " << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(unset)");
        int ev, er, maj, min;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &er, &maj, &min)) << "XTest missing";
        hostErrors() = 0;
        XSetErrorHandler(&countingHandler);
        parent = makeParent(1200, 601);
    }
    void TearDown() override {
        if (!dpy) return;
        movePointer(1900, 1070);  // park the pointer away from any later window
        XSetErrorHandler(nullptr);
        XCloseDisplay(dpy);
    }

    Window makeParent(unsigned w, unsigned h) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
        const Window win = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, w, h, 0, CopyFromParent, InputOutput,
                                         CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(dpy, win);
        XSync(dpy, False);
        return win;
    }

    /// create + set_parent + show at the given size, then one tick.
    void open(Editor& e, Window under, unsigned w = 1200, unsigned h = 601) {
        ASSERT_TRUE(e.create());
        if (w != 1200) {
            ASSERT_TRUE(e.gui->set_size(e.plugin(), w, h));
        }
        ASSERT_TRUE(e.setParent(under));
        ASSERT_TRUE(e.gui->show(e.plugin()));
        settle(e);
    }

    /// Lets the server deliver everything sent so far to the editor, then ticks once.
    void settle(const Editor& e) {
        XSync(dpy, False);
        syncEditor(e);
        e.tick();
    }

    /// Waits until the server has done every request of the editor's connection. The
    /// editor does not wait for the server after a paint, so errors of a paint that raced
    /// the host (say, destroying our parent) may be met here; they are not a leak.
    void syncEditor(const Editor& e) {
        if (!e.rec().display) return;
        fixtureReading() = true;
        XSync(e.rec().display, False);
        fixtureReading() = false;
    }

    void movePointer(int x, int y) {
        if (parent) XRaiseWindow(dpy, parent);  // stay on top of any other test's windows
        XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
        XSync(dpy, False);
    }
    void button(unsigned b, bool down, unsigned long delayMs = CurrentTime) {
        XTestFakeButtonEvent(dpy, b, down ? True : False, delayMs);
        XSync(dpy, False);
    }
    void click(const Editor& e, int x, int y, unsigned b = Button1, unsigned long delayMs = CurrentTime) {
        movePointer(x, y);
        button(b, true, delayMs);
        button(b, false);
        settle(e);
    }

    /// A pixel of the editor's window, read back from the server.
    Rgb windowPixel(const Editor& e, int x, int y) {
        // Raised and repainted (Expose) if it was covered, so the server has its pixels.
        XRaiseWindow(dpy, e.obj()->parent);
        settle(e);
        syncEditor(e);  // the paint of that tick has reached the window
        XImage* img = XGetImage(dpy, e.obj()->window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return {-1, -1, -1};
        const unsigned long v = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return {int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff)};
    }
};

} // namespace xt

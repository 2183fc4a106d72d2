// The editor's window through the module's "clap.gui" table under a real X server: sizes,
// the connection and timer lifecycle, re-parenting, painting, the host destroying our
// parent, two editors in one process, and no X server at all.
#include "tests/editor/x_fixture.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using xt::Editor;

// A size offered to adjust_size and the size expected back. The height offered has no influence:
// the width is clamped first, then the height is width * 902 / 1800, rounded to the nearest pixel.
struct SizeCase {
    uint32_t w, h, expW, expH;
};

// A plain TEST without the X fixture: the only create calls here are ones that must be refused, so
// every answer has to come from the plug-in alone, before an editor exists.
TEST(GuiTable, AnswersWithoutAnEditor) {
    th::Module mod;
    Editor e(mod);
    const clap_plugin* p = e.plugin();
    const clap_plugin_gui* g = e.gui;
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->is_api_supported(p, "x11", false));
    EXPECT_FALSE(g->is_api_supported(p, "x11", true));
    EXPECT_FALSE(g->is_api_supported(p, "win32", false));
    EXPECT_FALSE(g->is_api_supported(p, nullptr, false));
    const char* api = nullptr;
    bool floating = true;
    EXPECT_TRUE(g->get_preferred_api(p, &api, &floating));
    EXPECT_STREQ(api, "x11");
    EXPECT_FALSE(floating);
    EXPECT_FALSE(g->create(p, "x11", true));
    EXPECT_FALSE(g->create(p, "win32", false));
    // NaN needs its own case because each comparison with it is false, so a check written as
    // "below the minimum or above the maximum" would let it through.
    for (double refused : {0.0, 0.75, 4.5, -2.0, std::nan("")}) EXPECT_FALSE(g->set_scale(p, refused)) << refused;
    EXPECT_TRUE(g->can_resize(p));

    uint32_t w = 0, h = 0;
    EXPECT_TRUE(g->get_size(p, &w, &h));
    EXPECT_EQ(w, 1200u);
    EXPECT_EQ(h, 0u);  // no editor made yet

    // At scale 1 the width limits are 600 and 2600. Asking for 500 x 100 gives 600, and 600 * 902
    // / 1800 = 300.67 becomes 301; 1200 x 9999 keeps its width and gets 601.33, so 601.
    const SizeCase cases[] = {{500, 100, 600, 301}, {3000, 10, 2600, 1303}, {1800, 1, 1800, 902},
                              {600, 0, 600, 301},   {2600, 5, 2600, 1303}, {1200, 9999, 1200, 601}};
    for (const SizeCase& c : cases) {
        // adjust_size writes its answer over its arguments, so it works on copies and the failure
        // message can still name the size asked for.
        uint32_t aw = c.w, ah = c.h;
        EXPECT_TRUE(g->adjust_size(p, &aw, &ah));
        EXPECT_EQ(aw, c.expW) << c.w << " x " << c.h;
        EXPECT_EQ(ah, c.expH) << c.w << " x " << c.h;
    }
    clap_gui_resize_hints hints{};
    EXPECT_TRUE(g->get_resize_hints(p, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width, 1800u);
    EXPECT_EQ(hints.aspect_ratio_height, 902u);

    // The window handle stays zero, but that is not why set_parent fails: with an editor made,
    // zero is accepted and means the root window. Here the refusal comes from there being no
    // editor.
    clap_window win{};
    win.api = "x11";
    EXPECT_FALSE(g->set_parent(p, &win));
    EXPECT_FALSE(g->show(p));
    EXPECT_FALSE(g->hide(p));
    EXPECT_FALSE(g->set_transient(p, &win));
    g->suggest_title(p, "ignored");
    g->destroy(p);  // nothing to destroy: harmless
}

// A host's scale: the sizes answered are device pixels, the limits scale with it, a later
// scale keeps the window's share of the default size, and a shown editor asks to be resized.
TEST(GuiTable, AHostScaleSetsTheSizesInDevicePixels) {
    th::Module mod;
    Editor e(mod);
    const clap_plugin* p = e.plugin();
    const clap_plugin_gui* g = e.gui;
    ASSERT_TRUE(g->set_scale(p, 2.0));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(g->get_size(p, &w, &h));
    EXPECT_EQ(w, 2400u);
    // Scale 2 doubles both limits, to 1200 and 5200. Width 500 is raised to 1200 (height 601),
    // 9000 is cut to 5200 (2605.78, so 2606), and 3000 lies between them and stays, with 1503.
    const SizeCase cases[] = {{500, 1, 1200, 601}, {9000, 1, 5200, 2606}, {3000, 1, 3000, 1503}};
    for (const SizeCase& c : cases) {
        uint32_t aw = c.w, ah = c.h;
        EXPECT_TRUE(g->adjust_size(p, &aw, &ah));
        EXPECT_EQ(aw, c.expW) << c.w;
        EXPECT_EQ(ah, c.expH) << c.w;
    }
    // At scale 2 the width was 2400, exactly the default 1200 * 2. Keeping that share of 1.0 at
    // the new scale gives 1200 * 1.5 = 1800.
    ASSERT_TRUE(g->set_scale(p, 1.5));
    ASSERT_TRUE(g->get_size(p, &w, &h));
    EXPECT_EQ(w, 1800u);
    EXPECT_TRUE(e.host.resizeRequests.empty()) << "no window yet: the host reads the size";
}

class EditorWindow : public xt::XFixture {};

TEST_F(EditorWindow, AHostScaleOnAShownEditorAsksForTheNewSizeAndKeepsTheHostScale) {
    Editor e(mod);
    ASSERT_TRUE(e.create());
    ASSERT_TRUE(e.gui->set_scale(e.plugin(), 1.0));  // this X server says nothing of its dpi
    open(e, parent);
    // Going from 1.0 to 1.5 with the window at its default size gives 1200 * 1.5 = 1800 wide and
    // 902 high. The editor asks the host for that size once and does not just resize itself.
    ASSERT_TRUE(e.gui->set_scale(e.plugin(), 1.5));
    ASSERT_EQ(e.host.resizeRequests.size(), 1u);
    EXPECT_EQ(e.host.resizeRequests[0], std::make_pair(1800u, 902u));
    EXPECT_DOUBLE_EQ(e.obj()->uiScale, 1.5);
    // Closed and opened again, the editor keeps the host's scale and the size it had.
    e.gui->destroy(e.plugin());
    ASSERT_TRUE(e.create());
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(e.gui->get_size(e.plugin(), &w, &h));
    EXPECT_EQ(w, 1800u);
    EXPECT_DOUBLE_EQ(e.obj()->uiScale, 1.5);
}

TEST_F(EditorWindow, CreateTwiceKeepsOneEditorOneTimerOneConnection) {
    Editor e(mod);
    ASSERT_TRUE(e.create());
    hgui::Gui* first = e.obj();
    ASSERT_NE(first, nullptr);
    // A second create has to succeed without making anything: the same object stays, and the host
    // has still seen a single timer call.
    ASSERT_TRUE(e.create());
    EXPECT_EQ(e.obj(), first);
    ASSERT_EQ(e.host.timerCalls.size(), 1u);
    EXPECT_TRUE(e.host.timerCalls[0].registered);
    EXPECT_EQ(e.host.timerCalls[0].periodMs, 33u);
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(e.gui->get_size(e.plugin(), &w, &h));
    EXPECT_EQ(w, 1200u);
    EXPECT_EQ(h, 601u);

    e.gui->destroy(e.plugin());
    EXPECT_EQ(e.obj(), nullptr);
    EXPECT_TRUE(e.host.timers.empty()) << "timer left registered";
    EXPECT_EQ(e.rec().display, nullptr) << "a closed editor keeps its X connection";
    ASSERT_TRUE(e.create());
    EXPECT_NE(e.rec().display, nullptr);
    EXPECT_EQ(e.host.timers.size(), 1u);
}

TEST_F(EditorWindow, RefusedTimerLeavesAWorkingStaticEditor) {
    Editor e(mod);
    // The extension is withheld before open, because create is where the timer gets registered.
    // The marker below must then come from the painting done on opening, not from a timer tick.
    e.host.withhold(CLAP_EXT_TIMER_SUPPORT);
    open(e, parent);
    EXPECT_TRUE(e.host.timerCalls.empty());
    EXPECT_TRUE(windowPixel(e, int((136 + 30) / 1.5), int(120 / 1.5)).near(224, 56, 42, 40));
}

TEST_F(EditorWindow, ParentZeroMeansTheRootWindow) {
    Editor e(mod);
    ASSERT_TRUE(e.create());
    ASSERT_TRUE(e.setParent(0));
    Window root = 0, par = 0, *kids = nullptr;
    unsigned n = 0;
    // XQueryTree allocates the child list and leaves the pointer null when there are no children,
    // hence the check before XFree.
    ASSERT_TRUE(XQueryTree(dpy, e.obj()->window, &root, &par, &kids, &n));
    if (kids) XFree(kids);
    EXPECT_EQ(par, DefaultRootWindow(dpy));
}

TEST_F(EditorWindow, ReparentingReplacesTheWindowAndKeepsThePhoto) {
    Editor e(mod);
    open(e, parent);
    const unsigned long firstWin = e.obj()->window;
    cairo_surface_t* photo = e.obj()->panel;
    ASSERT_NE(photo, nullptr);
    const Window other = makeParent(1200, 601);
    ASSERT_TRUE(e.setParent(other));
    EXPECT_NE(e.obj()->window, firstWin);
    EXPECT_EQ(e.obj()->panel, photo) << "photo decoded twice";
    Window root = 0, par = 0, *kids = nullptr;
    unsigned n = 0;
    // The old parent is asked for its children: a count of zero proves that the first window was
    // destroyed, where one merely unmapped would still be listed.
    ASSERT_TRUE(XQueryTree(dpy, parent, &root, &par, &kids, &n));
    if (kids) XFree(kids);
    EXPECT_EQ(n, 0u) << "the first window survived";
    XDestroyWindow(dpy, other);
    XSync(dpy, False);
    EXPECT_EQ(xt::hostErrors(), 0);
}

TEST_F(EditorWindow, ShowPaintsAndResizeRepaintsAtTheNewScale) {
    Editor e(mod);
    open(e, parent);
    // Photo coordinates are given at its full width of 1800, so s turns them into pixels of a 1200
    // wide window: the marker at x = 136 + 30 = 166 is read at int(110.67) = 110.
    const double s = 1200.0 / 1800.0;
    EXPECT_TRUE(windowPixel(e, int((136 + 30) * s), int(120 * s)).near(224, 56, 42, 40)) << "jack marker";
    // Jack value 1 moves the marker from photo x 136 to 217, so the same red is now looked for at
    // int(247 * 2 / 3) = 164.
    e.hostSet(P_INPUT_JACK, 1.0);
    settle(e);
    EXPECT_TRUE(windowPixel(e, int((217 + 30) * s), int(120 * s)).near(224, 56, 42, 40)) << "marker moved";

    // The parent belongs to the host, so the test resizes it itself; set_size answers for the
    // editor's own window inside it.
    XResizeWindow(dpy, parent, 1800, 902);
    ASSERT_TRUE(e.gui->set_size(e.plugin(), 1800, 902));
    XSync(dpy, False);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(dpy, e.obj()->window, &a));
    EXPECT_EQ(a.width, 1800);
    EXPECT_EQ(a.height, 902);
    EXPECT_DOUBLE_EQ(e.obj()->panelCacheScale, 1.0);
    EXPECT_TRUE(windowPixel(e, 217 + 30, 120).near(224, 56, 42, 40));
    // The lower area at t = 1.5: the meter trough under a silent, sleeping power amp.
    EXPECT_TRUE(windowPixel(e, int(500 * 1.5), int(227 + 62 * 1.5)).near(15, 17, 20, 3));

    EXPECT_TRUE(e.gui->hide(e.plugin()));
    XSync(dpy, False);
    ASSERT_TRUE(XGetWindowAttributes(dpy, e.obj()->window, &a));
    EXPECT_EQ(a.map_state, IsUnmapped);
    EXPECT_TRUE(e.gui->show(e.plugin()));
    XSync(dpy, False);
    ASSERT_TRUE(XGetWindowAttributes(dpy, e.obj()->window, &a));
    // IsViewable is stricter than mapped: all ancestors must be mapped too, so the window is
    // really on the screen again.
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_EQ(xt::hostErrors(), 0);
}

TEST_F(EditorWindow, SteadyStateDoesNotRepaint) {
    Editor e(mod);
    open(e, parent);
    // A few rounds let any painting left over from opening finish; otherwise it could wipe the
    // scribble and look like an idle repaint.
    for (int i = 0; i < 3; ++i) settle(e);
    // Scribble on the editor's window from the host's connection: only a repaint removes it.
    GC gc = XCreateGC(dpy, e.obj()->window, 0, nullptr);
    XSetForeground(dpy, gc, 0x00ff00);
    XFillRectangle(dpy, e.obj()->window, gc, 1100, 10, 20, 20);
    XFreeGC(dpy, gc);
    // The editor draws over a connection of its own, and the server keeps no order between
    // connections. The sync makes sure the green is in place before the editor's next tick.
    XSync(dpy, False);
    for (int i = 0; i < 5; ++i) settle(e);
    // Tolerance 0 asks for the exact green, so even a partial or blended repaint over this spot
    // would fail.
    EXPECT_TRUE(windowPixel(e, 1105, 15).near(0, 255, 0, 0)) << "an idle editor repainted";
    e.hostSet(P_OUTPUT_LEVEL, 6.0);
    settle(e);
    EXPECT_FALSE(windowPixel(e, 1105, 15).near(0, 255, 0, 0)) << "a parameter change was not painted";
}

TEST_F(EditorWindow, AHiddenEditorPaintsNothingAndPaintsOnceOnShow) {
    Editor e(mod);
    open(e, parent);
    Plugin& p = e.rec();
    hgui::Gui& g = *e.obj();
    ASSERT_TRUE(e.gui->hide(e.plugin()));
    const uint64_t before = g.paints;
    // Audio playing under a hidden editor: meters, status and automation all move.
    e.hostSet(P_POWER_AMP, 1.0);
    p.idle.store(false);
    for (int i = 0; i < 20; ++i) {
        // The values are stored straight into the plug-in's record, with no audio processed, and
        // differ on each round, so every tick has something new that a visible editor would have
        // to show.
        p.paMeter.store(5.0 + i);
        p.inPeak.store(0.01 * (i + 1));
        p.cpuLoad.store(0.02 * i);
        e.hostSet(P_OUTPUT_LEVEL, -i);
        settle(e);
    }
    // A resize while hidden must not paint either; the new size has to wait for show.
    ASSERT_TRUE(e.gui->set_size(e.plugin(), 1300, 651));
    EXPECT_EQ(g.paints, before) << "painted while hidden";
    ASSERT_TRUE(e.gui->show(e.plugin()));
    // No tick runs between show and this check, so the one paint must happen inside show itself.
    EXPECT_EQ(g.paints, before + 1);
    for (int i = 0; i < 3; ++i) settle(e);
    EXPECT_EQ(g.paints, before + 1) << "the state shown was painted again";
    EXPECT_TRUE(windowPixel(e, int((136 + 30) * 1300.0 / 1800.0), int(120 * 1300.0 / 1800.0)).near(224, 56, 42, 40));
}

TEST_F(EditorWindow, ArgbParentGetsAPaintedEditor) {
    XVisualInfo vi{};
    // A 32-bit window differs in visual and depth from an ordinary root window. X then refuses to
    // create it with BadMatch unless it brings its own colormap and border pixel, which is why
    // both are set below.
    if (!XMatchVisualInfo(dpy, DefaultScreen(dpy), 32, TrueColor, &vi)) GTEST_SKIP() << "no 32-bit visual";
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.colormap = XCreateColormap(dpy, DefaultRootWindow(dpy), vi.visual, AllocNone);
    a.border_pixel = 0;
    a.background_pixel = 0xff000000;
    const Window argb = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1200, 601, 0, 32, InputOutput, vi.visual,
                                      CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel, &a);
    XMapRaised(dpy, argb);
    XSync(dpy, False);
    {
        // The inner block ends the editor's life before its parent window and the colormap are
        // released.
        Editor e(mod);
        open(e, argb);
        const double s = 1200.0 / 1800.0;
        EXPECT_TRUE(windowPixel(e, int((136 + 30) * s), int(120 * s)).near(224, 56, 42, 40)) << "jack marker";
        // The meter lies in the lower area, which starts below the photo strip: y = 227 * 2 / 3 +
        // 62 = 213.33, read at 213, while lower-area units are whole pixels at this window size.
        EXPECT_TRUE(windowPixel(e, int(500 * 1200.0 / 1200.0), int(227 * s + 62)).near(15, 17, 20, 3)) << "meter";
    }
    XDestroyWindow(dpy, argb);
    XFreeColormap(dpy, a.colormap);
    XSync(dpy, False);
    EXPECT_EQ(xt::hostErrors(), 0);
}

TEST_F(EditorWindow, ClosedEditorsHoldNoConnectionAndEachSyncsOnlyItsOwn) {
    Editor a(mod), b(mod);
    const Window other = makeParent(1200, 601);
    open(a, parent);
    open(b, other);
    // An unanswered request on b's connection: a's entry points must not wait for it.
    Display* bd = b.rec().display;
    // XNoOp has no reply, so after the flush the request is sent but Xlib cannot know it was
    // processed until something reads from this connection. Any sync on it would raise the last
    // known serial.
    XNoOp(bd);
    XFlush(bd);
    const unsigned long known = XLastKnownRequestProcessed(bd);
    // XNextRequest - 1 is the serial of the last request sent. It must differ from the known one,
    // or the comparison further down would pass without proving anything.
    ASSERT_NE(XNextRequest(bd) - 1, known);
    a.hostSet(P_BASS, 7.0);
    a.tick();
    a.tick();
    EXPECT_TRUE(a.gui->set_size(a.plugin(), 1300, 651));
    EXPECT_TRUE(a.gui->hide(a.plugin()));
    EXPECT_TRUE(a.gui->show(a.plugin()));
    EXPECT_EQ(XLastKnownRequestProcessed(bd), known) << "a's calls synced b's connection";

    // Editors opened and closed many times leave no connections behind.
    std::vector<std::unique_ptr<Editor>> closed;
    // The instances stay alive in the vector, so it has to be the gui's destroy that closes each
    // connection, not the end of the plug-in instance.
    for (int i = 0; i < 5; ++i) {
        closed.push_back(std::make_unique<Editor>(mod));
        open(*closed.back(), other);
        closed.back()->gui->destroy(closed.back()->plugin());
        EXPECT_EQ(closed.back()->rec().display, nullptr) << i;
    }
    a.gui->destroy(a.plugin());
    EXPECT_EQ(a.rec().display, nullptr);
    EXPECT_NE(b.rec().display, nullptr);
    XDestroyWindow(dpy, other);
    XSync(dpy, False);
    EXPECT_EQ(xt::hostErrors(), 0);
}

TEST_F(EditorWindow, HostDestroyingTheParentKeepsErrorsAway) {
    Editor e(mod);
    open(e, parent);
    XDestroyWindow(dpy, parent);
    XSync(dpy, False);
    // Destroying a parent destroys its child windows too. The editor learns of it here, on its
    // tick, and drops its window and surface.
    settle(e);
    EXPECT_EQ(e.obj()->window, 0u);
    EXPECT_EQ(e.obj()->surface, nullptr);
    // Everything after the loss answers normally and paints nothing.
    for (int i = 0; i < 3; ++i) settle(e);
    EXPECT_TRUE(e.gui->set_size(e.plugin(), 1500, 752));
    EXPECT_TRUE(e.gui->show(e.plugin()));
    EXPECT_TRUE(e.gui->hide(e.plugin()));
    e.tick();
    e.gui->destroy(e.plugin());
    XSync(dpy, False);
    EXPECT_EQ(xt::hostErrors(), 0) << "an X error of the editor reached the host";
    // The window is gone already, so the fixture's handle must not go on naming it.
    parent = 0;
}

TEST_F(EditorWindow, ErrorsOnTheEditorsOwnWindowsStayWithTheEditor) {
    Editor e(mod);
    open(e, parent);
    // The host destroys the parent and, before any tick, re-parents and resizes: the
    // editor's requests on its dead window fail on its own connection.
    XDestroyWindow(dpy, parent);
    XSync(dpy, False);
    // No tick has run, so the editor does not yet know its window is dead. X requests are answered
    // late, so the call still succeeds and the error arrives afterwards on the editor's
    // connection.
    EXPECT_TRUE(e.gui->set_size(e.plugin(), 1300, 651));
    const Window other = makeParent(1300, 651);
    EXPECT_TRUE(e.setParent(other));
    settle(e);
    EXPECT_NE(e.obj()->window, 0u);
    XSync(dpy, False);
    EXPECT_EQ(xt::hostErrors(), 0);
    // A bad request of the host itself still reaches the host's handler.
    XMapWindow(dpy, 0x7fffff0);
    // The sync brings the error back before the count is read. Xlib's error handler is shared by
    // the whole process, so exactly 1 shows both that the host's own error got through and that
    // none of the editor's did.
    XSync(dpy, False);
    EXPECT_EQ(xt::hostErrors(), 1);
    parent = other;
}

TEST_F(EditorWindow, TwoInstancesEachWithAnEditor) {
    Editor a(mod), b(mod);
    const Window other = makeParent(1200, 601);
    open(a, parent);
    open(b, other);
    EXPECT_NE(a.rec().display, b.rec().display);
    // Only a's jack is changed: a must show the marker at 217 while b still shows it at 136, so
    // neither parameters nor painting leak between the instances.
    a.hostSet(P_INPUT_JACK, 1.0);
    settle(a);
    settle(b);
    const double s = 1200.0 / 1800.0;
    EXPECT_TRUE(windowPixel(a, int((217 + 30) * s), int(120 * s)).near(224, 56, 42, 40));
    EXPECT_TRUE(windowPixel(b, int((136 + 30) * s), int(120 * s)).near(224, 56, 42, 40));
    // The instance is destroyed with its editor still open, without a gui destroy first.
    a.inst->destroy();  // closes a's connection; b keeps working
    b.hostSet(P_INPUT_JACK, 1.0);
    settle(b);
    EXPECT_TRUE(windowPixel(b, int((217 + 30) * s), int(120 * s)).near(224, 56, 42, 40));
    EXPECT_EQ(xt::hostErrors(), 0);
    XDestroyWindow(dpy, other);
}

TEST(EditorWithoutX, CreateFailsAndLaterSucceeds) {
    const char* real = std::getenv("DISPLAY");
    // The value is copied because setenv may invalidate the pointer getenv returned.
    const std::string saved = real ? real : "";
    th::Module mod;
    Editor e(mod);
    setenv("DISPLAY", ":4093", 1);  // no server listens there
    EXPECT_FALSE(e.create());
    EXPECT_EQ(e.rec().display, nullptr);
    EXPECT_EQ(e.obj(), nullptr);
    // A failed create must leave nothing behind, and a timer would be left ticking for an editor
    // that does not exist.
    EXPECT_TRUE(e.host.timerCalls.empty());
    // Without a display to go back to, the second half cannot run. The variable is removed again,
    // so later tests don't inherit the dead address.
    if (saved.empty()) {
        unsetenv("DISPLAY");
        return;
    }
    setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_TRUE(e.create()) << "a later create tries the connection again";
    EXPECT_NE(e.rec().display, nullptr);
}

} // namespace

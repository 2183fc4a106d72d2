// The editor view a VST3 host gets from createView, driven through raw vtable slots with a host
// frame and run loop of the test's own: the real editor embedded and painted under X, its timer
// on the host's run loop and back on the idle thread, open/close without leaks (also after the
// host destroyed its window first), and the view's answers on a scriptable plug-in (sizes,
// refusals, resize requests from the plug-in, teardown orders).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/vst3/fake_plugin.h"
#include "tests/vst3host/vst3host.h"

// Xlib last: its macros (None, Bool, Status) collide with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace vst3host;
using namespace std::chrono_literals;

constexpr uint8_t kTrue = 1, kFalse = 0;

template <class F> bool waitFor(F done, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

/// One instance of a module's class, initialised, with its controller and processor.
struct Vst3Instance {
    HostApplication app{u"View Test Host"};
    Ref component, controller, processor;

    explicit Vst3Instance(Module& mod) {
        Ref factory = mod.factory();
        if (!factory) return;
        Record ci(layout::PClassInfo::size);
        if (factory.call<tresult>(slot::Factory::getClassInfo, 0, ci.data()) != kResultOk) return;
        void* obj = nullptr;
        const Iid cid = ci.id(layout::PClassInfo::cid);
        if (factory.call<tresult>(slot::Factory::createInstance, cid.data(), iid::IComponent.data(), &obj) != kResultOk)
            return;
        component = Ref(obj);
        if (component.call<tresult>(slot::PluginBase::initialize, app.unknown()) != kResultOk) return;
        controller = component.query(iid::IEditController);
        processor = component.query(iid::IAudioProcessor);
    }
    ~Vst3Instance() {
        if (!component) return;
        component.call<tresult>(slot::Component::setActive, kFalse);
        component.call<tresult>(slot::PluginBase::terminate);
    }
    /// A new view with the caller's reference, or an empty Ref.
    Ref createView() const { return Ref(controller.call<void*>(slot::EditController::createView, "editor")); }
    tresult setState(const std::string& text) const {
        HostStream s(text);
        return component.call<tresult>(slot::Component::setState, s.stream());
    }
    void activate() const {
        Record setup(layout::ProcessSetup::size);
        const int32_t fields[] = {0 /*realtime*/, 0 /*32-bit*/, 512};
        std::memcpy(setup.data(), fields, sizeof fields);
        const double rate = 48000;
        std::memcpy(setup.raw.data() + layout::ProcessSetup::sampleRate, &rate, 8);
        ASSERT_EQ(processor.call<tresult>(slot::AudioProcessor::setupProcessing, setup.data()), kResultOk);
        ASSERT_EQ(component.call<tresult>(slot::Component::setActive, kTrue), kResultOk);
    }
};

Rect sizeOf(const Ref& view) {
    Rect r;
    EXPECT_EQ(view.call<tresult>(slot::PlugView::getSize, &r), kResultOk);
    return r;
}

// ---------------------------------------------------------------- the real editor under X

int& hostErrors() {
    static int n = 0;
    return n;
}
int countingHandler(Display*, XErrorEvent*) {
    ++hostErrors();
    return 0;
}

class EditorInVst3Host : public ::testing::Test {
protected:
    Display* dpy = nullptr;
    Module mod{Q729_VST3_PATH};

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: these tests need an X server";
        for (int attempt = 0; attempt < 3 && !dpy; ++attempt) dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        hostErrors() = 0;
        XSetErrorHandler(&countingHandler);
        ASSERT_TRUE(mod.loaded()) << mod.error();
        ASSERT_TRUE(mod.entry());
    }
    void TearDown() override {
        if (mod.loaded()) mod.exit();
        if (!dpy) return;
        XSetErrorHandler(nullptr);
        XCloseDisplay(dpy);
    }

    /// The host's window for the editor, mapped on top at the screen's origin.
    Window makeParent(unsigned w = 1200, unsigned h = 601) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
        const Window win = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, w, h, 0, CopyFromParent, InputOutput,
                                         CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(dpy, win);
        XSync(dpy, False);
        return win;
    }
    std::vector<Window> children(Window w) {
        Window root = 0, par = 0, *kids = nullptr;
        unsigned n = 0;
        std::vector<Window> out;
        if (XQueryTree(dpy, w, &root, &par, &kids, &n)) out.assign(kids, kids + n);
        if (kids) XFree(kids);
        return out;
    }
    /// Every window on the screen, nested ones included.
    size_t countWindows(Window w) {
        size_t n = 1;
        for (Window c : children(w)) n += countWindows(c);
        return n;
    }
    /// A pixel of `win` as the server holds it; (-1, -1, -1) when unreadable.
    std::array<int, 3> pixel(Window win, int x, int y) {
        XSync(dpy, False);
        XImage* img = XGetImage(dpy, win, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return {-1, -1, -1};
        const unsigned long v = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return {int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff)};
    }
    /// The jack marker (red) is drawn at the selected input jack: HIGH at x 136, LOW at x 217
    /// on the 1800-wide photo, 30 units right of the jack, y 120; here at scale 1200 / 1800.
    bool markerAt(Window editor, int jackX) {
        const double s = 1200.0 / 1800.0;
        const auto c = pixel(editor, int((jackX + 30) * s), int(120 * s));
        return std::abs(c[0] - 224) <= 40 && std::abs(c[1] - 56) <= 40 && std::abs(c[2] - 42) <= 40;
    }
    /// Distinct colours along a row of the panel photo band: the photo, not a flat fill.
    size_t photoColours(Window editor) {
        XSync(dpy, False);
        XImage* img = XGetImage(dpy, editor, 0, 40, 1200, 1, AllPlanes, ZPixmap);
        if (!img) return 0;
        std::vector<unsigned long> seen;
        for (int x = 0; x < 1200; x += 4) {
            const unsigned long v = XGetPixel(img, x, 0) & 0xFFFFFF;
            if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
        }
        XDestroyImage(img);
        return seen.size();
    }
    /// Opens the editor as Ardour does: frame, size, attach.
    void open(const Ref& view, HostFrame& frame, Window parent) {
        ASSERT_EQ(view.call<tresult>(slot::PlugView::isPlatformTypeSupported, "X11EmbedWindowID"), kResultTrue);
        ASSERT_EQ(view.call<tresult>(slot::PlugView::setFrame, frame.frame()), kResultOk);
        const Rect r = sizeOf(view);
        ASSERT_EQ(view.call<tresult>(slot::PlugView::attached, reinterpret_cast<void*>(parent), "X11EmbedWindowID"),
                  kResultOk);
        (void)r;
    }
    /// The editor's window inside `parent`, waiting for it to be mapped and painted.
    Window editorIn(Window parent, HostFrame& frame) {
        Window editor = 0;
        const bool painted = waitFor([&] {
            frame.fire(33); // the editor's tick pumps its events (Expose) and repaints
            const auto kids = children(parent);
            if (kids.size() != 1) return false;
            editor = kids[0];
            XWindowAttributes a{};
            return XGetWindowAttributes(dpy, editor, &a) && a.map_state == IsViewable && markerAt(editor, 136);
        });
        return painted ? editor : 0;
    }
};

TEST_F(EditorInVst3Host, EmbeddedPaintedAndTickedByTheHostRunLoop) {
    Vst3Instance inst(mod);
    ASSERT_TRUE(inst.controller);
    HostFrame frame;
    const Window parent = makeParent();
    Ref view = inst.createView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view.call<tresult>(slot::PlugView::isPlatformTypeSupported, "HWND"), kResultFalse);
    EXPECT_EQ(view.call<tresult>(slot::PlugView::isPlatformTypeSupported, "NSView"), kResultFalse);

    ASSERT_EQ(view.call<tresult>(slot::PlugView::setFrame, frame.frame()), kResultOk);
    EXPECT_EQ(frame.count(30), 1u) << "the adapter's idle round on the host's run loop";
    EXPECT_EQ(frame.count(33), 0u) << "no editor yet, no editor timer";
    EXPECT_EQ(sizeOf(view), (Rect{0, 0, 1200, 601}));
    EXPECT_EQ(frame.count(33), 1u) << "creating the editor registers its 33 ms timer on the host's loop";
    EXPECT_EQ(sizeOf(view), (Rect{0, 0, 1200, 601}));
    EXPECT_EQ(frame.count(33), 1u) << "a second getSize created a second editor";
    ASSERT_EQ(view.call<tresult>(slot::PlugView::attached, reinterpret_cast<void*>(parent), "X11EmbedWindowID"),
              kResultOk);

    const Window editor = editorIn(parent, frame);
    ASSERT_NE(editor, 0u) << "no painted editor window inside the host's window";
    EXPECT_NE(editor >> 21, parent >> 21) << "the editor's window belongs to the host's own connection";
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(dpy, editor, &a));
    EXPECT_EQ(a.width, 1200);
    EXPECT_EQ(a.height, 601);
    EXPECT_GT(photoColours(editor), 40u) << "the panel photo is not painted";

    // A state load moves the jack switch: the editor shows it at its next tick, which only the
    // host's run loop gives (the idle thread does not serve an instance with a run loop).
    ASSERT_EQ(inst.setState("0=1\n"), kResultOk);
    std::this_thread::sleep_for(120ms);
    EXPECT_FALSE(markerAt(editor, 217)) << "repainted without a tick of the host's run loop";
    frame.fire(33);
    EXPECT_TRUE(waitFor([&] { return markerAt(editor, 217); })) << "the host's tick did not repaint";

    // Active, then the frame goes: the timer moves back to the adapter's idle thread.
    inst.activate();
    EXPECT_EQ(frame.count(33), 1u);
    ASSERT_EQ(view.call<tresult>(slot::PlugView::setFrame, nullptr), kResultOk);
    EXPECT_TRUE(frame.timers.empty()) << "timers left on the old run loop";
    ASSERT_EQ(inst.setState("0=0\n"), kResultOk);
    EXPECT_TRUE(waitFor([&] { return markerAt(editor, 136); })) << "the emulated timer did not tick";
    ASSERT_EQ(view.call<tresult>(slot::PlugView::setFrame, frame.frame()), kResultOk);
    EXPECT_EQ(frame.count(30), 1u);
    EXPECT_EQ(frame.count(33), 1u) << "the timer did not come back to the host's run loop";

    // The host's last release destroys the editor and takes its timers off the loop.
    ASSERT_EQ(view.call<tresult>(slot::PlugView::removed), kResultOk);
    view.reset();
    XSync(dpy, False);
    EXPECT_TRUE(children(parent).empty()) << "the editor's window outlived the view";
    EXPECT_TRUE(frame.timers.empty());
    XDestroyWindow(dpy, parent);
    XSync(dpy, False);
    EXPECT_EQ(hostErrors(), 0);
}

TEST_F(EditorInVst3Host, SizesScaleAndReattachAsTabled) {
    Vst3Instance inst(mod);
    HostFrame frame;
    const Window parent = makeParent();
    Ref view = inst.createView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view.call<tresult>(slot::PlugView::canResize), kResultTrue);
    Rect c{0, 0, 500, 100};
    EXPECT_EQ(view.call<tresult>(slot::PlugView::checkSizeConstraint, &c), kResultOk);
    EXPECT_EQ(c, (Rect{0, 0, 600, 301}));
    Ref scale = view.query(iid::IPlugViewContentScaleSupport);
    ASSERT_TRUE(scale);
    // A content scale is taken in device pixels: 2x doubles the size; outside 1-4 it is refused.
    EXPECT_EQ(scale.call<tresult>(slot::PlugViewContentScaleSupport::setContentScaleFactor, 2.0f), kResultOk);
    Rect scaled{};
    EXPECT_EQ(view.call<tresult>(slot::PlugView::getSize, &scaled), kResultOk);
    EXPECT_EQ(scaled, (Rect{0, 0, 2400, 1203}));
    EXPECT_EQ(scale.call<tresult>(slot::PlugViewContentScaleSupport::setContentScaleFactor, 0.5f), kResultFalse);
    EXPECT_EQ(scale.call<tresult>(slot::PlugViewContentScaleSupport::setContentScaleFactor, 1.0f), kResultOk);
    scale.reset();
    Rect early{0, 0, 800, 100};
    EXPECT_EQ(view.call<tresult>(slot::PlugView::onSize, &early), kResultOk) << "before attached: only stored";

    open(view, frame, parent);
    ASSERT_NE(editorIn(parent, frame), 0u);
    Rect big{0, 0, 1000, 100};
    EXPECT_EQ(view.call<tresult>(slot::PlugView::onSize, &big), kResultOk);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(dpy, children(parent).at(0), &a));
    EXPECT_EQ(a.width, 1000) << "set_size(1000, 501)";
    EXPECT_EQ(a.height, 501);
    EXPECT_EQ(sizeOf(view), (Rect{0, 0, 1000, 501}));

    // removed, then attached elsewhere: the same editor moves (still one timer, still 1000 wide).
    ASSERT_EQ(view.call<tresult>(slot::PlugView::removed), kResultOk);
    const Window second = makeParent();
    ASSERT_EQ(view.call<tresult>(slot::PlugView::attached, reinterpret_cast<void*>(second), "X11EmbedWindowID"),
              kResultOk);
    XSync(dpy, False);
    EXPECT_TRUE(children(parent).empty());
    ASSERT_EQ(children(second).size(), 1u);
    ASSERT_TRUE(XGetWindowAttributes(dpy, children(second)[0], &a));
    EXPECT_EQ(a.width, 1000);
    EXPECT_EQ(frame.count(33), 1u);
    view.reset();
    XDestroyWindow(dpy, parent);
    XDestroyWindow(dpy, second);
    XSync(dpy, False);
    EXPECT_EQ(hostErrors(), 0);
}

TEST_F(EditorInVst3Host, TwentyOpenCloseCyclesLeaveNoWindowsOrTimers) {
    Vst3Instance inst(mod);
    HostFrame frame;
    size_t baseline = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const bool hostDestroysFirst = round % 2 == 1;
        const Window parent = makeParent();
        Ref view = inst.createView();
        ASSERT_TRUE(view);
        open(view, frame, parent);
        ASSERT_NE(editorIn(parent, frame), 0u);
        EXPECT_EQ(frame.count(33), 1u);
        if (hostDestroysFirst) {
            XDestroyWindow(dpy, parent); // the editor's window goes with it
            XSync(dpy, False);
            frame.fire(33);              // the editor sees its window destroyed
        }
        view.call<tresult>(slot::PlugView::removed);
        view.call<tresult>(slot::PlugView::setFrame, nullptr);
        view.reset();
        if (!hostDestroysFirst) XDestroyWindow(dpy, parent);
        XSync(dpy, False);
        EXPECT_TRUE(frame.timers.empty());
        const size_t now = countWindows(DefaultRootWindow(dpy));
        if (round == 0) baseline = now;
        EXPECT_EQ(now, baseline) << "X windows grew";
    }
    EXPECT_EQ(hostErrors(), 0);
}

// Xlib has one error handler for the whole process. One editor ticks on the adapter's idle
// thread (no run loop) while the host's main thread keeps another editor busy under its own
// guard and provokes BadWindow on its own connection: every error must reach the host's handler,
// and none may meet Xlib's default handler, which would end the host.
TEST_F(EditorInVst3Host, TheHostsErrorHandlerSurvivesEditorsOnTwoThreads) {
    Vst3Instance idle(mod), busy(mod);
    ASSERT_TRUE(idle.controller && busy.controller);
    idle.activate(); // listed with the idle thread, which fires the editor's 33 ms timer
    const Window idleParent = makeParent(), busyParent = makeParent();
    Ref idleView = idle.createView(), busyView = busy.createView();
    ASSERT_TRUE(idleView && busyView);
    sizeOf(idleView);
    ASSERT_EQ(idleView.call<tresult>(slot::PlugView::attached, reinterpret_cast<void*>(idleParent), "X11EmbedWindowID"),
              kResultOk);
    HostFrame frame;
    open(busyView, frame, busyParent);

    Rect sizes[2] = {{0, 0, 1000, 501}, {0, 0, 1200, 601}};
    int provoked = 0;
    const auto end = std::chrono::steady_clock::now() + 2500ms;
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
        // A resize repaints under the editor's guard on this thread, for some milliseconds.
        busyView.call<tresult>(slot::PlugView::onSize, &sizes[round % 2]);
        XMapWindow(dpy, 0x7fffff0);
        XSync(dpy, False);
        ASSERT_EQ(hostErrors(), ++provoked) << "round " << round << ": the host's error went elsewhere";
    }
    EXPECT_GT(provoked, 20);
    EXPECT_EQ(XSetErrorHandler(&countingHandler), &countingHandler) << "the host's handler was not restored";
    idleView.reset();
    busyView.reset();
    XDestroyWindow(dpy, idleParent);
    XDestroyWindow(dpy, busyParent);
    XSync(dpy, False);
    EXPECT_EQ(hostErrors(), provoked);
}

// ---------------------------------------------------------------- a scriptable plug-in

class ViewOnFakePlugin : public ::testing::Test {
protected:
    Module mod{FAKE_VST3_PATH};
    fake::Control* c = nullptr;

    void SetUp() override {
        ASSERT_TRUE(mod.loaded()) << mod.error();
        ASSERT_TRUE(mod.entry());
        reinterpret_cast<void (*)()>(mod.symbol("fake_reset"))();
        c = reinterpret_cast<fake::Control* (*)()>(mod.symbol("fake_control"))();
        c->gui = true;
        c->timerPeriod = 33;
    }
    void TearDown() override {
        if (mod.loaded()) mod.exit();
    }
    std::vector<std::string> guiCalls() {
        std::lock_guard<std::mutex> g(c->lock);
        return c->guiCalls;
    }
    size_t creates() {
        size_t n = 0;
        for (const std::string& s : guiCalls()) n += s.rfind("create", 0) == 0;
        return n;
    }
    bool requestResize(uint32_t w, uint32_t h) {
        const auto* g = static_cast<const clap_host_gui_t*>(c->host->get_extension(c->host, CLAP_EXT_GUI));
        return g && g->request_resize(c->host, w, h);
    }
};

TEST_F(ViewOnFakePlugin, NoViewWithoutEmbeddedX11) {
    c->gui = false;
    {
        Vst3Instance inst(mod);
        EXPECT_FALSE(inst.createView());
    }
    c->gui = true;
    c->guiX11 = false; // only win32: the adapter keeps no gui at all
    Vst3Instance inst(mod);
    EXPECT_FALSE(inst.createView());
}

TEST_F(ViewOnFakePlugin, EditorCreatedOnceAndReusedAcrossAttachments) {
    Vst3Instance inst(mod);
    Ref view = inst.createView();
    ASSERT_TRUE(view);
    {
        Ref again = inst.createView();
        EXPECT_EQ(again.get(), view.get()) << "one view per instance";
    }
    EXPECT_EQ(creates(), 0u) << "createView made the editor";
    EXPECT_EQ(sizeOf(view), (Rect{0, 0, 400, 200}));
    EXPECT_EQ(sizeOf(view), (Rect{0, 0, 400, 200}));
    EXPECT_EQ(guiCalls(), (std::vector<std::string>{"create x11"}));

    Rect stored{0, 0, 900, 10};
    EXPECT_EQ(view.call<tresult>(slot::PlugView::onSize, &stored), kResultOk);
    EXPECT_EQ(guiCalls().size(), 1u) << "onSize before attached reached the plug-in";
    ASSERT_EQ(view.call<tresult>(slot::PlugView::attached, reinterpret_cast<void*>(uintptr_t(42)), "X11EmbedWindowID"),
              kResultOk);
    EXPECT_EQ(guiCalls(), (std::vector<std::string>{"create x11", "set_parent 42", "set_size 900x450", "show"}));
    EXPECT_EQ(sizeOf(view), (Rect{0, 0, 900, 450}));
    ASSERT_EQ(view.call<tresult>(slot::PlugView::removed), kResultOk);
    ASSERT_EQ(view.call<tresult>(slot::PlugView::attached, reinterpret_cast<void*>(uintptr_t(43)), "X11EmbedWindowID"),
              kResultOk);
    EXPECT_EQ(creates(), 1u);
    EXPECT_EQ(guiCalls().back(), "show");
    EXPECT_EQ(guiCalls()[guiCalls().size() - 3], "set_parent 43");
    EXPECT_EQ(view.call<tresult>(slot::PlugView::onWheel, 1.0f), kResultFalse);
    EXPECT_EQ(view.call<tresult>(slot::PlugView::onFocus, kFalse), kResultOk);
    view.reset();
    EXPECT_EQ(guiCalls().back(), "destroy");
}

TEST_F(ViewOnFakePlugin, PluginThatCannotResizeRefusesOnSize) {
    c->guiCanResize = false;
    Vst3Instance inst(mod);
    Ref view = inst.createView();
    EXPECT_EQ(view.call<tresult>(slot::PlugView::canResize), kResultFalse);
    Rect r{0, 0, 500, 100};
    EXPECT_EQ(view.call<tresult>(slot::PlugView::checkSizeConstraint, &r), kResultFalse);
    ASSERT_EQ(view.call<tresult>(slot::PlugView::attached, reinterpret_cast<void*>(uintptr_t(7)), "X11EmbedWindowID"),
              kResultOk);
    EXPECT_EQ(guiCalls(), (std::vector<std::string>{"create x11", "set_parent 7", "show"})) << "no sizing";
    Rect big{0, 0, 1000, 100};
    EXPECT_EQ(view.call<tresult>(slot::PlugView::onSize, &big), kResultFalse);
    EXPECT_EQ(view.call<tresult>(slot::PlugView::onSize, nullptr), kResultFalse);
    EXPECT_EQ(view.call<tresult>(slot::PlugView::getSize, nullptr), kInvalidArgument);
}

TEST_F(ViewOnFakePlugin, ResizeRequestsReachTheFrameAtTheNextHostRound) {
    Vst3Instance inst(mod);
    HostFrame frame;
    Ref view = inst.createView();
    ASSERT_EQ(view.call<tresult>(slot::PlugView::setFrame, frame.frame()), kResultOk);
    Rect at{10, 20, 410, 220};
    ASSERT_EQ(view.call<tresult>(slot::PlugView::onSize, &at), kResultOk);
    ASSERT_EQ(view.call<tresult>(slot::PlugView::attached, reinterpret_cast<void*>(uintptr_t(9)), "X11EmbedWindowID"),
              kResultOk);
    EXPECT_EQ(frame.count(30), 1u);
    EXPECT_EQ(frame.count(33), 1u);

    struct Case {
        uint32_t w, h;
        bool accepted;
        Rect reaches; // what resizeView gets at the next round; left/top stay
    };
    const Case cases[] = {
        {1200, 600, true, {10, 20, 1210, 620}},
        {65535, 65535, true, {10, 20, 65545, 65555}}, // packs to no "none" value: kept
        {0, 0, true, {10, 20, 10, 20}},
        {65536, 10, false, {}},
        {10, 70000, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h));
        frame.resizes.clear();
        EXPECT_EQ(requestResize(k.w, k.h), k.accepted);
        EXPECT_TRUE(frame.resizes.empty()) << "served before the next round";
        frame.fire(30);
        if (k.accepted) {
            ASSERT_EQ(frame.resizes.size(), 1u);
            EXPECT_EQ(frame.resizes[0], k.reaches);
        } else {
            EXPECT_TRUE(frame.resizes.empty());
        }
    }
    // A later request replaces an unserved one.
    frame.resizes.clear();
    EXPECT_TRUE(requestResize(500, 250));
    EXPECT_TRUE(requestResize(600, 300));
    frame.fire(30);
    frame.fire(30);
    ASSERT_EQ(frame.resizes.size(), 1u);
    EXPECT_EQ(frame.resizes[0], (Rect{10, 20, 610, 320}));
}

TEST_F(ViewOnFakePlugin, IdleThreadNeverCallsTheFrame) {
    Vst3Instance inst(mod);
    inst.activate();
    HostFrame noLoop(false), withLoop;
    Ref view = inst.createView();
    ASSERT_EQ(view.call<tresult>(slot::PlugView::setFrame, noLoop.frame()), kResultOk);
    EXPECT_EQ(sizeOf(view).width(), 400);
    const int before = c->timerFires.load();
    EXPECT_TRUE(requestResize(800, 400));
    EXPECT_TRUE(waitFor([&] { return c->timerFires.load() >= before + 3; })) << "no emulated timer without a run loop";
    EXPECT_TRUE(noLoop.resizes.empty()) << "the idle thread called the host's frame";
    ASSERT_EQ(view.call<tresult>(slot::PlugView::setFrame, withLoop.frame()), kResultOk);
    withLoop.fire(30);
    ASSERT_EQ(withLoop.resizes.size(), 1u) << "the request was lost";
    EXPECT_EQ(withLoop.resizes[0], (Rect{0, 0, 800, 400}));
}

TEST_F(ViewOnFakePlugin, ViewOutlivingTerminateAnswersWithoutThePlugin) {
    auto inst = std::make_unique<Vst3Instance>(mod);
    HostFrame frame;
    Ref view = inst->createView();
    ASSERT_EQ(view.call<tresult>(slot::PlugView::setFrame, frame.frame()), kResultOk);
    EXPECT_EQ(sizeOf(view).width(), 400);
    inst.reset(); // terminate and the host's release of the component, view still held
    EXPECT_EQ(guiCalls().back(), "destroy");
    EXPECT_TRUE(frame.timers.empty());
    Rect r;
    EXPECT_EQ(view.call<tresult>(slot::PlugView::getSize, &r), kResultFalse);
    EXPECT_EQ(view.call<tresult>(slot::PlugView::canResize), kResultFalse);
    EXPECT_EQ(view.call<tresult>(slot::PlugView::isPlatformTypeSupported, "X11EmbedWindowID"), kResultFalse);
    EXPECT_EQ(view.call<tresult>(slot::PlugView::attached, reinterpret_cast<void*>(uintptr_t(5)), "X11EmbedWindowID"),
              kResultOk);
    view.reset();
    EXPECT_EQ(creates(), 1u);
    const std::vector<std::string> calls = guiCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("destroy")), 1);
}

} // namespace

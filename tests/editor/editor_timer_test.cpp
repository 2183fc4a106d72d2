// The editor's timer tick through the module: status line rules, meter copies, the busy
// lock, and the X error guard on its own (nesting, foreign errors, restoring the handler).
#include "tests/editor/x_fixture.h"

#include <cmath>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "plugin/dsp/control_laws.h"
#include "plugin/editor/painters.h"
#include "plugin/editor/response_curves.h"
#include "plugin/editor/x_guard.h"

namespace {

using xt::Editor;

class EditorTimer : public xt::XFixture {};

TEST_F(EditorTimer, StatusLineRefreshesTheLoadEveryFifteenTicksAndTheRestAtOnce) {
    Editor e(mod);
    open(e, parent);
    Plugin& p = e.rec();
    p.cpuLoad.store(0.124);
    p.idle.store(false);
    p.statusLine.clear();  // an empty line is rebuilt at the next tick
    e.tick();
    EXPECT_EQ(p.statusLine, "CPU 12 % of one core \u00b7 48000 Hz \u00b7 stereo");

    p.cpuLoad.store(0.5);
    for (int i = 1; i <= 14; ++i) {
        e.tick();
        EXPECT_EQ(p.statusLine, "CPU 12 % of one core \u00b7 48000 Hz \u00b7 stereo") << "tick " << i;
    }
    e.tick();
    EXPECT_EQ(p.statusLine, "CPU 50 % of one core \u00b7 48000 Hz \u00b7 stereo");

    p.cpuLoad.store(0.25);
    p.idle.store(true);
    e.tick();  // the idle state shows at once, with the load of that moment
    EXPECT_EQ(p.statusLine, "CPU 25 % of one core \u00b7 48000 Hz \u00b7 stereo \u00b7 idle (silent input)");
}

TEST_F(EditorTimer, MetersAreCopiedAndThePeakDecays) {
    Editor e(mod);
    open(e, parent);
    Plugin& p = e.rec();
    hgui::Gui& g = *e.obj();

    p.inPeak.store(0.0);
    e.tick();
    EXPECT_EQ(g.inputPeakDb, -999.0);
    p.inPeak.store(0.5);
    e.tick();
    EXPECT_NEAR(g.inputPeakDb, -6.0206, 1e-4);

    e.hostSet(P_POWER_AMP, 1.0);
    p.idle.store(false);
    p.paMeter.store(30.0);
    e.tick();
    EXPECT_TRUE(g.paActive);
    EXPECT_DOUBLE_EQ(g.paPeakVolts, 30.0);
    p.paMeter.store(0.0);
    for (int n = 1; n <= 5; ++n) {
        e.tick();
        EXPECT_NEAR(g.paPeakVolts, 30.0 * std::pow(0.85, n), 1e-9) << n;
    }
    p.idle.store(true);  // power amp on but asleep: the meter says "silent"
    e.tick();
    EXPECT_FALSE(g.paActive);

    // Any timer id counts as the editor's tick.
    p.paMeter.store(12.0);
    e.inst->ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT)->on_timer(e.plugin(), 4242);
    EXPECT_DOUBLE_EQ(g.paPeakVolts, 12.0);
}

TEST_F(EditorTimer, ATickSkipsWhileTheEditorLockIsHeldElsewhere) {
    Editor e(mod);
    open(e, parent);
    Plugin& p = e.rec();
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread other([&] {
        std::lock_guard<std::recursive_mutex> lk(p.guiLock);
        std::unique_lock<std::mutex> l(m);
        held = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return held; });
    }
    p.paMeter.store(20.0);
    e.tick();
    EXPECT_EQ(e.obj()->paPeakVolts, 0.0) << "the tick ran without the lock";
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    other.join();
    e.tick();
    EXPECT_EQ(e.obj()->paPeakVolts, 20.0);
}

int otherHandler(Display*, XErrorEvent*) { return 0; }

class XGuard : public xt::XFixture {};

TEST_F(XGuard, SwallowsOwnErrorsPassesForeignOnesAndRestoresOnce) {
    Display* mine = nullptr;
    for (int attempt = 0; attempt < 3 && !mine; ++attempt) mine = XOpenDisplay(nullptr);
    ASSERT_NE(mine, nullptr);
    qsx::add(mine);
    {
        qsx::Guard outer;
        {
            qsx::Guard inner;
            EXPECT_EQ(qsx::depth(), 1) << "nested guards of one thread count once";
            inner.use(mine);  // named in a nested scope, synced at the outermost exit
        }
        // The inner exit restored nothing: our errors are still swallowed.
        XMapWindow(mine, 0x7ffff01);
        XSync(mine, False);
        EXPECT_EQ(xt::hostErrors(), 0);
        // An error on another connection goes to the handler installed before.
        XMapWindow(dpy, 0x7ffff02);
        XSync(dpy, False);
        EXPECT_EQ(xt::hostErrors(), 1);
        XMapWindow(mine, 0x7ffff03);  // not synced here: the guard's exit syncs it
    }
    EXPECT_EQ(xt::hostErrors(), 1);
    EXPECT_EQ(XNextRequest(mine) - 1, XLastKnownRequestProcessed(mine)) << "not synced";
    EXPECT_EQ(qsx::depth(), 0);
    EXPECT_EQ(XSetErrorHandler(&xt::countingHandler), &xt::countingHandler) << "handler not restored";

    {
        qsx::Guard g;
        XSetErrorHandler(&otherHandler);  // someone else takes over meanwhile
    }
    EXPECT_EQ(XSetErrorHandler(&xt::countingHandler), &otherHandler) << "the foreign handler was dropped";

    qsx::remove(mine);
    XCloseDisplay(mine);
}

// Xlib's handler is one for the process: guards on two threads that overlap, in either
// order of leaving, keep onError until the last one ends and then give the host's back.
TEST_F(XGuard, GuardsOnTwoThreadsShareOneHandler) {
    for (const bool otherLeavesFirst : {true, false}) {
        SCOPED_TRACE(otherLeavesFirst ? "other thread leaves first" : "this thread leaves first");
        std::mutex m;
        std::condition_variable cv;
        int step = 0;  // 1: other inside; 2: other may leave; 3: other left
        const auto waitStep = [&](int s) {
            std::unique_lock<std::mutex> l(m);
            cv.wait(l, [&] { return step >= s; });
        };
        const auto setStep = [&](int s) {
            {
                std::lock_guard<std::mutex> l(m);
                step = s;
            }
            cv.notify_all();
        };
        std::thread other([&] {
            qsx::Guard g;
            setStep(1);
            waitStep(2);
        });
        waitStep(1);
        {
            qsx::Guard mine;
            EXPECT_EQ(qsx::depth(), 2);
            if (otherLeavesFirst) {
                setStep(2);
                other.join();
            }
            // Whoever left, onError is still ours and passes the host's errors on.
            XMapWindow(dpy, 0x7ffff04);
            XSync(dpy, False);
            EXPECT_EQ(XSetErrorHandler(&qsx::onError), &qsx::onError);
        }
        if (!otherLeavesFirst) {
            EXPECT_EQ(XSetErrorHandler(&qsx::onError), &qsx::onError) << "removed while the other thread is inside";
            setStep(2);
            other.join();
        }
        EXPECT_EQ(qsx::depth(), 0);
        EXPECT_EQ(XSetErrorHandler(&xt::countingHandler), &xt::countingHandler) << "host handler not restored";
    }
    EXPECT_EQ(xt::hostErrors(), 2) << "a host error was lost";
}


TEST_F(EditorTimer, TheFinalSettingIsPlottedWithinATenthOfASecond) {
    Editor e(mod);
    open(e, parent);
    hgui::Gui& g = *e.obj();
    const auto keyNow = [&] {
        double p[16];
        for (int i = 0; i < 16; ++i) p[i] = e.inst->value(clap_id(i));
        return hgui::plotKeyOf(p);
    };
    ASSERT_EQ(g.plotKey, keyNow());
    // As if the curves had just been computed for the previous step of a knob turn.
    g.plotTime = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() + 0.05;
    e.hostSet(P_BASS, 8.0);
    settle(e);
    EXPECT_TRUE(g.plotStale);
    EXPECT_NE(g.plotKey, keyNow());
    // Nothing else moves; the stale tick in the signature brings the repaint, which hands
    // the curves to the editor's thread; a later tick shows them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    settle(e);
    EXPECT_FALSE(g.plotStale);
    for (int i = 0; i < 100 && g.plotKey != keyNow(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        settle(e);
    }
    EXPECT_EQ(g.plotKey, keyNow());
    ASSERT_EQ(g.curveCurrent.size(), 120u);
}

TEST_F(EditorTimer, ToneChangesAreComputedAwayFromTheMainThread) {
    Editor e(mod);
    open(e, parent);
    hgui::Gui& g = *e.obj();
    int onMain = 0;
    const hgui::CurveFill inPlace = g.computeCurves;
    g.computeCurves = [&](std::vector<double>& a, std::vector<double>& b) {
        ++onMain;
        inPlace(a, b);
    };
    double values[16];
    const auto keyNow = [&] {
        for (int i = 0; i < 16; ++i) values[i] = e.inst->value(clap_id(i));
        return hgui::plotKeyOf(values);
    };
    // A knob turned across ticks, each step past the tenth-of-a-second throttle.
    for (int i = 1; i <= 6; ++i) {
        e.hostSet(P_BASS, 2.0 + i);
        g.plotTime = 0.0;
        settle(e);
    }
    for (int i = 0; i < 100 && g.plotKey != keyNow(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        settle(e);
    }
    EXPECT_EQ(onMain, 0) << "curves computed on the host's main thread";
    ASSERT_EQ(g.plotKey, keyNow());
    std::vector<double> cur, svc;
    hgui::computeCurves(q729::controlSetting(values), e.rec().sampleRate, cur, svc);
    EXPECT_EQ(g.curveCurrent, cur);
    EXPECT_EQ(g.curveService, svc);
}

} // namespace

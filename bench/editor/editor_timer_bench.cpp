// Cost of the editor's timer tick on the host's main thread, through the built module
// under a real X server (DISPLAY), at the default size:
//   DISPLAY=:N build/bench/editor_timer_bench [ticks [MODULE.clap]]
// A knob drag: button 1 pressed on BASS, the pointer moved 3 pixels per tick (a new
// value every tick, so every tick repaints and asks for new curves), ticks 33 ms apart as
// a host timer delivers them. Then the same number of ticks with the editor idle. Prints
// the CPU time of the calling thread per on_timer call (mean and worst) and wall time.
// Another build of the plug-in can be measured by giving its module file; the paint count
// is then left out (it reads this build's editor object).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "plugin/editor/gui.h"
#include "plugin/hplugin.h"
#include "tests/host/clap_test_host.h"

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Figures {
    std::vector<double> cpu, wall;
    void print(const char* what) const {
        const auto mean = [](const std::vector<double>& v) {
            double s = 0.0;
            for (double x : v) s += x;
            return v.empty() ? 0.0 : s / double(v.size());
        };
        const auto worst = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
        std::printf("%-34s calls %4zu  CPU mean %6.3f ms  worst %6.3f ms  |  wall mean %6.3f ms  worst %6.3f ms\n",
                    what, cpu.size(), mean(cpu), worst(cpu), mean(wall), worst(wall));
    }
};

} // namespace

int main(int argc, char** argv) {
    const int ticks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 150;
    Display* dpy = nullptr;
    for (int attempt = 0; attempt < 3 && !dpy; ++attempt) dpy = XOpenDisplay(nullptr);  // a loaded server may refuse once
    int ev = 0, er = 0, maj = 0, min = 0;
    if (!dpy || !XTestQueryExtension(dpy, &ev, &er, &maj, &min)) {
        std::fprintf(stderr, "editor_timer_bench: needs an X server with XTest (DISPLAY)\n");
        return 1;
    }
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
    const Window parent = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1200, 601, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(dpy, parent);
    XSync(dpy, False);

    const bool ownModule = argc <= 2;
    th::Module mod(ownModule ? th::defaultModulePath() : argv[2]);
    th::TestHost host;
    th::Instance inst(mod, host);
    const clap_plugin* plug = inst.plugin();
    const auto* gui = inst.ext<clap_plugin_gui>(CLAP_EXT_GUI);
    clap_window win{CLAP_WINDOW_API_X11, {}};
    win.x11 = parent;
    if (!gui || !gui->create(plug, CLAP_WINDOW_API_X11, false) || !gui->set_parent(plug, &win) || !gui->show(plug)) {
        std::fprintf(stderr, "editor_timer_bench: the editor did not open\n");
        return 1;
    }
    Plugin& rec = *static_cast<Plugin*>(plug->plugin_data);
    rec.params[11].store(1.0);  // power amp on, meter moving as if audio played
    rec.idle.store(false);

    const auto tick = [&](Figures& f) {
        const double c0 = threadCpuMs(), w0 = wallMs();
        host.fireTimers(plug);
        f.cpu.push_back(threadCpuMs() - c0);
        f.wall.push_back(wallMs() - w0);
    };
    Figures warmup;
    for (int i = 0; i < 5; ++i) {
        tick(warmup);  // first paints, photo cache
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }

    // BASS at panel (722, 119.3), s = 2/3: window (481, 80). 3 px per tick is 0.18
    // positions, a new value every tick; the drag turns round at the ends.
    Figures drag, idle;
    const uint64_t paints0 = ownModule ? rec.gui->paints : 0;
    int y = 80, dir = -1;
    XTestFakeMotionEvent(dpy, -1, 481, y, CurrentTime);
    XTestFakeButtonEvent(dpy, Button1, True, CurrentTime);
    XSync(dpy, False);
    for (int i = 0; i < ticks; ++i) {
        y += 3 * dir;
        if (y < 10 || y > 140) dir = -dir;
        XTestFakeMotionEvent(dpy, -1, 481, y, CurrentTime);
        XSync(dpy, False);
        rec.paMeter.store(10.0 + 10.0 * (i % 7));
        tick(drag);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    XTestFakeButtonEvent(dpy, Button1, False, CurrentTime);
    XSync(dpy, False);
    const uint64_t dragPaints = ownModule ? rec.gui->paints - paints0 : 0;
    rec.paMeter.store(0.0);
    rec.idle.store(true);
    for (int i = 0; i < 30; ++i) host.fireTimers(plug);  // meter decays to rest
    for (int i = 0; i < ticks; ++i) {
        tick(idle);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }

    std::printf("editor timer ticks at 1200 x 601, 33 ms apart (%d per phase)\n", ticks);
    drag.print("on_timer while dragging BASS:");
    idle.print("on_timer idle:");
    if (ownModule) std::printf("paints during the drag: %llu\n", static_cast<unsigned long long>(dragPaints));
    gui->destroy(plug);
    XDestroyWindow(dpy, parent);
    XCloseDisplay(dpy);
    return 0;
}

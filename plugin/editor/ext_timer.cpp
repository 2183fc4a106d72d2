// The "clap.timer-support" table: the editor's 33 ms tick (meters, status line, pump).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "plugin/editor/editor_ext.h"
#include "plugin/editor/gui.h"
#include "plugin/editor/status_line.h"
#include "plugin/editor/x_guard.h"
#include "plugin/hplugin.h"

namespace hgui {

std::string formatStatus(double cpuLoad, double sampleRate, bool idle) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "CPU %.0f %% of one core \u00b7 %.0f Hz \u00b7 stereo%s", cpuLoad * 100.0,
                  sampleRate, idle ? " \u00b7 idle (silent input)" : "");
    return buf;
}

void refreshStatus(Plugin& p) {
    const std::string text = formatStatus(p.cpuLoad.load(), p.sampleRate, p.idle.load());
    // Everything after the CPU figure: a change there shows at once, the figure only
    // every 15 ticks so a jittery load does not repaint the editor 30 times a second.
    const size_t dot = text.find(" \u00b7 ");
    const std::string tail = dot == std::string::npos ? std::string() : text.substr(dot);
    ++p.statusTicks;
    if (p.statusTicks > 14 || tail != p.statusTail || p.statusLine.empty()) {
        p.statusTicks = 0;
        p.statusTail = tail;
        p.statusLine = text;
    }
}

} // namespace hgui

namespace {

constexpr double PA_PEAK_DECAY = 0.85;  // per tick: about -43 dB/s at 33 ms

void on_timer(const clap_plugin* plugin, clap_id) noexcept {
    Plugin* p = self(plugin);
    if (!p) return;
    qsx::Guard guard;
    std::unique_lock<std::recursive_mutex> lk(p->guiLock, std::try_to_lock);
    if (!lk.owns_lock()) return;  // busy elsewhere: skip this tick
    hgui::Gui* g = p->gui;
    if (!g) return;
    try {
        const double peak = p->inPeak.load();
        g->inputPeakDb = peak > 0.0 ? 20.0 * std::log10(peak) : -999.0;
        hgui::refreshStatus(*p);
        g->paActive = p->params[11].load() > 0.5 && !p->idle.load();
        g->paPeakVolts = std::max(PA_PEAK_DECAY * g->paPeakVolts, p->paMeter.load());
        const uint64_t paints = g->paints;
        g->pump();
        // After a paint the guard does not wait for the server to draw it: that would
        // stall the host's main thread on every tick of a knob drag. Errors of the paint
        // wait in the connection until the next tick reads it, under its guard. Other
        // ticks send few requests (none when idle) and are synced as usual.
        if (g->paints == paints) guard.use(p->display);
    } catch (...) {
        guard.use(p->display);
        // The next tick tries again.
    }
}

} // namespace

extern const clap_plugin_timer_support EXT_TIMER = {on_timer};

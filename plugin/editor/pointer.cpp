// Pointer interaction: draining X events, hit tests, knob and switch edits, repaint decision.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "plugin/editor/gui.h"
#include "plugin/editor/layout.h"

namespace hgui {

namespace {

constexpr double DOUBLE_CLICK_S = 0.35;
constexpr double WHEEL_STEP = 0.2;
// Double-click targets: mid-scale, 100 mV for INPUT, the default +17 dB for OUTPUT (the level
// a fresh instance plays at, so a reset does not jump in loudness).
constexpr double INPUT_HOME = 5.406910566064481;
constexpr double OUTPUT_HOME = (17.0 + 36.0) / 60.0 * 10.0;

double homePosition(int32_t k) {
    if (k == KNOB_INPUT) return INPUT_HOME;
    if (k == KNOB_OUTPUT) return OUTPUT_HOME;
    if (k == KNOB_BLEND) return 10.0; // all amp
    return 5.0;
}

} // namespace

int32_t Gui::hitKnob(double x, double y) const {
    const double s = panelScale(), t = lowerScale();
    if (s <= 0.0) return -1;
    const double px = x / s, py = y / s;
    for (int32_t i = 0; i < PANEL_KNOBS; ++i) {
        const double dx = px - HKG[i].x, dy = py - HKG[i].y, r = 1.3 * HKG[i].radius;
        if (dx * dx + dy * dy <= r * r) return i;
    }
    const double lx = x / t, ly = (y - PANEL_H * s) / t;
    for (int32_t i = 0; i < LOWER_KNOBS; ++i) {
        const double dx = lx - KN_X[i], dy = ly - KN_Y;
        if (dx * dx + dy * dy <= 1024.0) return KNOB_INPUT + i;
    }
    return -1;
}

int32_t Gui::hitSwitch(double x, double y, int32_t* half) const {
    if (half) *half = -1;
    const double s = panelScale(), t = lowerScale();
    if (t <= 0.0) return -1;
    const double lx = x / t, ly = (y - PANEL_H * s) / t;
    if (ly < 26.0 || ly > 148.0) return -1;
    int32_t p = -1;
    if (lx >= 32.0 && lx <= 120.0) p = SW_P[0];
    else if (lx >= 154.0 && lx <= 242.0) p = SW_P[1];
    else if (lx >= 274.0 && lx <= 394.0) p = SW_P[2];
    if (p >= 0 && half) *half = ly < 88.0 ? 0 : 1;
    return p;
}

double Gui::knobVal(int32_t k) const { return knobPosition(k, getParam(knobParam(k))); }

void Gui::setKnob(int32_t k, double position) {
    const double pos = std::clamp(position, 0.0, 10.0);
    double v;
    if (k <= 3) v = std::round(pos * 10.0) / 10.0;
    else if (k < PANEL_KNOBS) v = std::round(pos * 10.0) / 10.0 - 5.0;
    else if (k == KNOB_INPUT) v = std::round(std::pow(5000.0, pos / 10.0));
    else if (k == KNOB_BLEND) v = std::round(pos * 10.0); // whole percent
    else v = std::round(2.0 * (pos / 10.0 * 60.0 - 36.0)) / 2.0;
    setParam(knobParam(k), v);
}

void Gui::wheelKnob(int32_t k, bool up) {
    const double pos = knobVal(k) + (up ? WHEEL_STEP : -WHEEL_STEP);
    if (k != KNOB_INPUT) {
        setKnob(k, pos);  // 0.2 positions is at least one step of these knobs
        return;
    }
    // Whole millivolts on a logarithmic scale: near 1 mV a notch is less than one of
    // them, so it moves by at least one millivolt in its direction.
    const double cur = getParam(12);
    double v = std::round(std::pow(5000.0, std::clamp(pos, 0.0, 10.0) / 10.0));
    if (up && v <= cur) v = std::floor(cur) + 1.0;
    if (!up && v >= cur) v = std::ceil(cur) - 1.0;
    setParam(12, std::clamp(v, 1.0, 5000.0));
}

void Gui::moveSwitch(int32_t param, int32_t delta) {
    const double cur = getParam(param);
    if (param == 10) {
        const long n = std::lround(cur) + (delta == 0 ? 1 : delta);
        setParam(param, double(std::clamp(n, 0L, 2L)));
        return;
    }
    double v;
    if (delta == 0) v = cur <= 0.5 ? 1.0 : 0.0;
    else v = delta < 0 ? 1.0 : 0.0;  // up is the switch's upper position: on
    setParam(param, v);
}

// Returns true when the event asks for a repaint.
bool Gui::handle(const XEvent& ev) {
    if (ev.type == DestroyNotify && ev.xdestroywindow.window == window) {
        // The host destroyed our parent and with it our window: only the surface is left.
        if (surface) cairo_surface_destroy(surface);
        surface = nullptr;
        window = 0;
        return false;
    }
    if (ev.type == MappingNotify) {
        // The keyboard's layout changed: the text field's keys are looked up in the new one.
        XMappingEvent m = ev.xmapping;
        XRefreshKeyboardMapping(&m);
        return false;
    }
    // Client messages come to our window only, but those of a drop through a proxy name
    // the window we stand in for.
    if (window == 0 || (ev.xany.window != window && ev.type != ClientMessage)) return false;
    if (ev.type == NoExpose || (ev.type == GraphicsExpose && ev.xgraphicsexpose.count == 0)) {
        frameInFlight = false;  // the fence behind the last frame: the server has drawn it
        return false;
    }
    if (width <= 0) return ev.type == Expose;  // no geometry to hit-test against
    if (bool repaint = false; cabinetEvent(ev, repaint)) return repaint;
    const double s = panelScale(), t = lowerScale();
    switch (ev.type) {
    case Expose:
        return true;
    case ButtonPress: {
        const XButtonEvent& b = ev.xbutton;
        const double x = b.x, y = b.y;
        if (presetPress(b.button, x, y, b.time)) return true; // its list and dialog lie over the rest
        if (b.button == Button1 && tunerPress(x, y)) return true;
        if ((b.button == Button4 || b.button == Button5) && tunerPress(x, y, b.button == Button4, b.button == Button5))
            return true;
        if (b.button == Button1) {
            const double ly = (y - PANEL_H * s) / t;
            if (std::fabs(x / t - KN_X[0]) < 85.0 && ly > 136.0 && ly < 154.0) {
                // The input-reference line: back to automatic, or forget the tracked peak.
                if (getParam(15) > 0.5) setParam(15, 0.0);
                else if (resetPeak) resetPeak();
                return true;
            }
            if (const int32_t k = hitKnob(x, y); k >= 0) {
                const double now = double(b.time) / 1000.0;
                if (k == lastClickKnob && now - lastClickTime < DOUBLE_CLICK_S) {
                    setKnob(k, homePosition(k));
                } else {
                    dragKnob = k;
                    dragStartY = y;
                    dragStartPos = knobVal(k);
                    if (gesture) gesture(knobParam(k), true);
                }
                showReadout = true;
                lastClickTime = now;
                lastClickKnob = k;
                return true;
            }
            const double px = x / s, py = y / s;
            const auto nearJack = [&](int i) {
                const double dx = px - JACK_X[i], dy = py - JACK_Y;
                return dx * dx + dy * dy <= 1600.0;
            };
            if (nearJack(0)) {
                setParam(0, 0.0);
                return true;
            }
            if (nearJack(1)) {
                setParam(0, 1.0);
                return true;
            }
            int32_t half = -1;
            if (const int32_t p = hitSwitch(x, y, &half); p >= 0) {
                if (p == 10) moveSwitch(10, half == 0 ? -1 : 1);
                else moveSwitch(p, 0);
                return true;
            }
            return false;
        }
        if (b.button == Button4 || b.button == Button5) {
            const bool up = b.button == Button4;
            if (const int32_t k = hitKnob(x, y); k >= 0) {
                wheelKnob(k, up);
            } else {
                int32_t half = -1;
                if (const int32_t p = hitSwitch(x, y, &half); p >= 0) moveSwitch(p, up ? -1 : 1);
            }
            return true;
        }
        return false;
    }
    case ButtonRelease:
        if (ev.xbutton.button == Button1 && dragKnob >= 0) {
            if (gesture) gesture(knobParam(dragKnob), false);
            dragKnob = -1;
            return true;
        }
        return false;
    case MotionNotify: {
        const double x = ev.xmotion.x, y = ev.xmotion.y;
        if (dragKnob >= 0) {
            const double sens = dragKnob < PANEL_KNOBS ? 0.04 / s : 0.05 / t;
            setKnob(dragKnob, dragStartPos + (dragStartY - y) * sens);
            return true;
        }
        if (presetListOpen) return presetMotion(x, y);
        const int32_t old = hoverKnob;
        hoverKnob = hitKnob(x, y);
        showReadout = hoverKnob >= 0;
        return hoverKnob != old;
    }
    case KeyPress:
        return presetKey(ev);
    case FocusOut:
        return presetFocus(ev);
    case LeaveNotify: {
        const int32_t old = hoverKnob;
        hoverKnob = -1;
        if (dragKnob < 0) showReadout = false;
        return old >= 0;
    }
    default:
        return false;
    }
}

std::string Gui::signature() const {
    std::string sig;
    char buf[160];
    const auto append = [&](const char* part) {
        if (sig.size() <= 510) sig += part;
    };
    for (int32_t i = 0; i < PARAMS_SHOWN; ++i) {
        std::snprintf(buf, sizeof buf, "%.4g|", getParam(i));
        append(buf);
    }
    std::snprintf(buf, sizeof buf, "%.1f|", inputPeakDb);
    append(buf);
    double q = 100.0;
    if (paPeakVolts < 0.0) q = 1.0;
    else if (paPeakVolts <= 99.0) q = 1.0 + paPeakVolts;
    const long peak = std::lround(60.0 * std::log10(q));
    long stale = 0;
    if (plotStale)
        stale = long(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() * 10.0);
    std::snprintf(buf, sizeof buf, "%ld|%d|%d|%d|%d|%d|%g|%ld", peak, paActive ? 1 : 0, int(dragKnob),
                  int(hoverKnob), showReadout ? 1 : 0, int(width), uiScale, stale);
    append(buf);
    append(tunerSignature().c_str());
    if (statusText) append(statusText().c_str());
    // Before the cut: a preset loaded by the host must move the bar on the next tick.
    std::snprintf(buf, sizeof buf, "|%d|%d|%d|%d|%s", currentPreset ? int(currentPreset()) : -1,
                  presetModified && presetModified() ? 1 : 0, presetListOpen ? 1 : 0, int(presetHover),
                  presetUi.signature().c_str());
    if (sig.size() > 460) sig.resize(460);
    sig += buf;
    if (sig.size() > 511) sig.resize(511);
    sig += cabinetSignature();
    return sig;
}

void Gui::pump() {
    if (!display) return;
    bool repaint = false;
    while (XPending(display) > 0) {
        XEvent ev;
        XNextEvent(display, &ev);
        if (handle(ev)) repaint = true;
    }
    syncTuner();  // a hidden tuner stops listening
    syncUserPresets();
    if (window == 0 || !mapped) return;  // hidden: g_show repaints
    if (worker && worker->ready()) repaint = true;  // new curves to show
    constexpr double LOST_FENCE_S = 0.25;            // a fence never answered is not waited for
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (frameInFlight && now - frameSentAt < LOST_FENCE_S) {
        // The server is still drawing the last frame: this one waits for a later tick.
        repaintDue = repaintDue || repaint;
        return;
    }
    repaint = repaint || repaintDue;
    repaintDue = false;
    std::string sig = signature();
    if (repaint || sig != lastSignature) {
        lastSignature = std::move(sig);
        present();
    }
}

} // namespace hgui

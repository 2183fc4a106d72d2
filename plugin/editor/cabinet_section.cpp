// The cabinet band at the top of the response plot: OFF / MODEL / IR, the loaded IR with
// previous and next, the browse button, and the IR's level and cuts as drag fields.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "plugin/editor/cabinet_ui.h"
#include "plugin/editor/gui.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/painters.h"
#include "plugin/editor/widgets.h"

namespace hgui {

using qsw::rgb;
using qsw::text;

namespace {

// Draws a row of controls with cairo and turns X events on it into parameter changes and IR loads.
// paintCabinet gathers a CabinetPaint from the snapshot, the cabinet's state and the pointer
// state, and paintCabinetBand returns the boxes it drew. cabinetEvent looks clicks up in those
// stored boxes, so what can be hit is what the last paint showed. CabinetUi carries the hover,
// drag, click and message state between the two paths. cabinetSignature condenses the band's state
// into a string and also picks up load errors.
constexpr double DOUBLE_CLICK_S = 0.35;
constexpr double MESSAGE_S = 6.0;
constexpr double BAND_X0 = 16.0, BAND_X1 = 1184.0, GAP = 8.0;

// Seconds on the monotonic clock, used for errorUntil. Click times come from the X server instead,
// so the two must not be compared.
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double width(cairo_t* cr, const std::string& s, double size, bool bold) {
    return qsw::measure(cr, s.c_str(), size, bold).x_advance;
}

std::string fitted(cairo_t* cr, const std::string& s, double room, double size, bool bold) {
    return fittedText(cr, s, room, size, bold);
}

void box(cairo_t* cr, double x0, double y0, double x1, double y1, bool lit, bool filled) {
    // The half-unit inset keeps the one-unit outline inside the box, and the fill preserves the
    // path so that the stroke can reuse it.
    cairo_rectangle(cr, x0 + 0.5, y0 + 0.5, x1 - x0 - 1.0, y1 - y0 - 1.0);
    if (filled) rgb(cr, 255, 211, 77);
    else rgb(cr, 14, 15, 18);
    cairo_fill_preserve(cr);
    if (lit) rgb(cr, 255, 211, 77);
    else rgb(cr, 70, 74, 82);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

// Value fields: position 0-1 along each control's law, and back to a value on its grid.
double fieldPos(int32_t part, double v) {
    // Level is linear over -24 to +12 dB, so 0 dB sits at 24/36 = 0.667. The cuts are logarithmic:
    // 100 Hz on the low cut is log 5 / log 25 = 0.5.
    if (part == CAB_LEVEL) return (v + 24.0) / 36.0;
    if (part == CAB_LOW_CUT) return std::log(std::clamp(v, 20.0, 500.0) / 20.0) / std::log(25.0);
    return std::log(std::clamp(v, 1000.0, 20000.0) / 1000.0) / std::log(20.0);
}
double fieldValue(int32_t part, double pos) {
    // Callers may pass a position beyond the ends, as a long drag or a wheel step at the limit
    // does; the clamp holds the value in range.
    pos = std::clamp(pos, 0.0, 1.0);
    if (part == CAB_LEVEL) return std::round((pos * 36.0 - 24.0) * 10.0) / 10.0;
    if (part == CAB_LOW_CUT) return std::round(20.0 * std::pow(25.0, pos));
    // Rounds to 10 Hz: position 0.5 gives 447.2, then 447, then 4470 Hz. The level's grid is 0.1
    // dB and the low cut's 1 Hz.
    return std::round(100.0 * std::pow(20.0, pos)) * 10.0;
}
int32_t fieldParam(int32_t part) {
    return part == CAB_LEVEL ? P_IR_LEVEL : part == CAB_LOW_CUT ? P_IR_LOW_CUT : P_IR_HIGH_CUT;
}
// The double-click value: 0 dB, or the end of the range where a cut reads "off".
double fieldHome(int32_t part) { return part == CAB_LEVEL ? 0.0 : part == CAB_LOW_CUT ? 20.0 : 20000.0; }
bool isField(int32_t part) { return part == CAB_LEVEL || part == CAB_LOW_CUT || part == CAB_HIGH_CUT; }

} // namespace

std::string fittedText(cairo_t* cr, std::string s, double room, double size, bool bold) {
    if (width(cr, s, size, bold) <= room) return s;
    // Measures with the ellipsis included, dropping one character per round. If even the ellipsis
    // is too wide, s runs empty and the ellipsis is returned alone.
    while (!s.empty() && width(cr, s + "\u2026", size, bold) > room) {
        // One whole UTF-8 character: its continuation bytes, then its first byte.
        while (!s.empty()) {
            const unsigned char c = static_cast<unsigned char>(s.back());
            s.pop_back();
            // Continuation bytes have the form 10xxxxxx. For a two-byte C3 A9, A9 keeps the loop
            // going and C3 ends it, so no half character is left.
            if ((c & 0xC0) != 0x80) break;
        }
    }
    return s + "\u2026";
}

int32_t hitOf(const std::vector<HitBox>& boxes, double x, double y) noexcept {
    // Later boxes lie over earlier ones.
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        if (it->contains(x, y)) return it->id;
    return -1;
}

double cabinetBandTop(cairo_t* cr) { return std::max(150.0, stripRows(cr).referenceBottom); }

std::string irLevelText(double db) {
    char buf[32];
    // Values that would round to zero are printed as a plain zero, so -0.04 reads "+0.0 dB" and
    // not "-0.0 dB".
    std::snprintf(buf, sizeof buf, "%+.1f dB", std::fabs(db) < 0.05 ? 0.0 : db);
    return buf;
}

std::string lowCutText(double hz) {
    // Half a grid step above the 20 Hz end: 20 reads "off" and 21 is the first value shown in Hz.
    if (hz <= 20.5) return "off";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f Hz", hz);
    return buf;
}

std::string highCutText(double hz) {
    if (hz >= 19995.0) return "off";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f kHz", hz / 1000.0);
    return buf;
}

std::string irDetailsText(const CabinetInfo& info) {
    char buf[96];
    // A rate of zero gives a length of 0 ms instead of a division by zero. 96000 frames at 48000
    // Hz are 2000 ms, printed as "2.00 s".
    const double ms = info.rate > 0.0 ? 1000.0 * double(info.frames) / info.rate : 0.0;
    char len[32];
    if (ms < 1000.0) std::snprintf(len, sizeof len, "%.0f ms", ms);
    else std::snprintf(len, sizeof len, "%.2f s", ms / 1000.0);
    std::snprintf(buf, sizeof buf, "%g kHz \u00b7 %s \u00b7 %s", info.rate / 1000.0, len,
                  info.channels >= 2 ? "stereo" : "mono");
    return buf;
}

std::vector<HitBox> paintCabinetBand(cairo_t* cr, double top, const CabinetPaint& c) {
    std::vector<HitBox> hits;
    cairo_rectangle(cr, 0.0, top, LOWER_W, CAB_BAND_H);
    rgb(cr, 20, 22, 26);
    cairo_fill(cr);
    cairo_rectangle(cr, BAND_X0, top + CAB_BAND_H - 1.0, BAND_X1 - BAND_X0, 1.0);
    rgb(cr, 42, 45, 51);
    cairo_fill(cr);

    const double y0 = top + 6.0, y1 = top + 30.0;
    const double capH = qsw::measure(cr, "H", 12.0, false).height;
    // Centres the text by the height of a capital H, so the labels share one baseline whatever
    // letters they hold.
    const double base = (y0 + y1) / 2.0 + capH / 2.0;
    double x = BAND_X0;

    rgb(cr, 200, 204, 212);
    text(cr, "CABINET", x, base, 13.0, true, 0);
    x += width(cr, "CABINET", 13.0, true) + 10.0;

    // OFF / MODEL / IR: the speaker switch and the cabinet choice in one control.
    const int32_t selected = c.speaker < 0.5 ? CAB_OFF : (c.choice > 0.5 ? CAB_IR : CAB_MODEL);
    static const char* const SEG[3] = {"OFF", "MODEL", "IR"};
    // The index doubles as the CabPart id in the hover test, the selection and the hit box, so SEG
    // must keep the order of CAB_OFF, CAB_MODEL and CAB_IR.
    for (int32_t i = 0; i < 3; ++i) {
        const double w = std::max(40.0, width(cr, SEG[i], 11.0, true) + 14.0);
        box(cr, x, y0, x + w, y1, c.hover == i, selected == i);
        if (selected == i) rgb(cr, 20, 22, 26);
        else rgb(cr, 200, 203, 210);
        text(cr, SEG[i], x + w / 2.0, base, 11.0, true, 1);
        hits.push_back({i, x, y0, x + w, y1});
        // Neighbouring segments overlap by one unit to share a border line. In that strip hitOf
        // picks the later segment.
        x += w - 1.0;
    }
    x += 1.0 + 2.0 * GAP;

    // The value fields from the right end; short labels where the full ones leave the
    // name too little room (large texts at small sizes).
    struct Field {
        int32_t part;
        const char* label;
        const char* shortLabel;
        // The box is sized for `widest`, not for the current value, so the layout stays still
        // while a value is dragged.
        std::string value, widest;
        // The value differs from its home; it is drawn in yellow just while the IR is selected.
        bool set;
    };
    Field fields[3] = {
        {CAB_LEVEL, "LEVEL", "LVL", irLevelText(c.level), "-24.0 dB", std::fabs(c.level) >= 0.05},
        {CAB_LOW_CUT, "LOW CUT", "LO", lowCutText(c.lowCut), "500 Hz", c.lowCut > 20.5},
        {CAB_HIGH_CUT, "HIGH CUT", "HI", highCutText(c.highCut), "20.0 kHz", c.highCut < 19995.0},
    };
    // Each field counts 22 units of padding (7 at either end, 8 between label and value) and a
    // trailing gap. The drawing loop below must use the same sum, or the last field no longer ends
    // at BAND_X1.
    const auto fieldsWidth = [&](bool shortLabels) {
        double w = 0.0;
        for (const Field& f : fields)
            w += width(cr, shortLabels ? f.shortLabel : f.label, 11.0, true) + width(cr, f.widest, 12.0, false) +
                 22.0 + GAP;
        return w;
    };
    const std::string browse = "BROWSE\u2026";
    const double browseW = width(cr, browse, 11.0, true) + 16.0;
    const double nameMin = 180.0;
    // What is left here equals `room` further down: 44 plus three gaps is 68, the same as two gaps
    // beside the browse button and two text insets of 26. Below 180 units the labels are
    // shortened.
    const bool shortLabels = BAND_X1 - x - fieldsWidth(false) - browseW - 44.0 - 3.0 * GAP < nameMin;
    // Adds back the gap that fieldsWidth counts after the last field.
    double fx = BAND_X1 - fieldsWidth(shortLabels) + GAP;
    const double fieldsX = fx;
    for (const Field& f : fields) {
        const char* label = shortLabels ? f.shortLabel : f.label;
        const double w = width(cr, label, 11.0, true) + width(cr, f.widest, 12.0, false) + 22.0;
        box(cr, fx, y0, fx + w, y1, c.hover == f.part, false);
        rgb(cr, 141, 145, 154);
        text(cr, label, fx + 7.0, base, 11.0, true, 0);
        if (f.set && selected == CAB_IR) rgb(cr, 255, 211, 77);
        else rgb(cr, 220, 222, 226);
        text(cr, f.value.c_str(), fx + w - 7.0, base, 12.0, false, 2);
        hits.push_back({f.part, fx, y0, fx + w, y1});
        fx += w + GAP;
    }

    // Previous, the IR's name and details, next, then the browse button.
    const double bx1 = fieldsX - 2.0 * GAP, bx0 = bx1 - browseW;
    box(cr, bx0, y0, bx1, y1, c.hover == CAB_BROWSE, false);
    rgb(cr, 200, 203, 210);
    text(cr, browse.c_str(), (bx0 + bx1) / 2.0, base, 11.0, true, 1);
    hits.push_back({CAB_BROWSE, bx0, y0, bx1, y1});

    const double nx0 = x, nx1 = bx0 - GAP;
    box(cr, nx0, y0, nx1, y1, c.hover == CAB_NAME, false);
    rgb(cr, 200, 203, 210);
    qsw::arrow(cr, nx0 + 11.0, (y0 + y1) / 2.0, true);
    qsw::arrow(cr, nx1 - 11.0, (y0 + y1) / 2.0, false);
    // The three boxes tile the name box without overlap: 22 units for each arrow and the middle
    // for the name, which opens the browser.
    hits.push_back({CAB_PREV, nx0, y0, nx0 + 22.0, y1});
    hits.push_back({CAB_NAME, nx0 + 22.0, y0, nx1 - 22.0, y1});
    hits.push_back({CAB_NEXT, nx1 - 22.0, y0, nx1, y1});
    const double tx0 = nx0 + 26.0, tx1 = nx1 - 26.0, room = tx1 - tx0;
    cairo_save(cr);
    cairo_rectangle(cr, tx0, y0, room, y1 - y0);
    // Keeps text off the arrows. The cairo_restore at the end lifts the clip, so a branch that
    // returned early would leave it set for later drawing.
    cairo_clip(cr);
    if (!c.error.empty()) {
        rgb(cr, 255, 120, 100);
        text(cr, fitted(cr, c.error, room, 12.0, false).c_str(), tx0, base, 12.0, false, 0);
    } else if (c.info.loaded || c.info.loading) {
        std::string detail = c.info.loading ? "loading\u2026" : irDetailsText(c.info);
        // Replaces the details when the file is gone but its stored copy is loaded; while a load
        // runs, the loading text stays.
        if (c.info.fileMissing && !c.info.loading) detail = "file missing \u2014 the stored copy plays";
        double dw = width(cr, detail, 12.0, false);
        std::string name = c.info.name.empty() ? std::string("(stored IR)") : c.info.name;
        // With a room of 300 and details 180 wide, 112 units remain for the name, less than 40%
        // (120), so the details go. The missing-file notice is exempt and stays even when it
        // squeezes the name.
        if (room - dw - GAP < 0.4 * room && !c.info.fileMissing) {
            detail.clear();  // the name first where both do not fit
            // Cancels the gap in the next sum, so the name gets the whole room.
            dw = -GAP;
        }
        name = fitted(cr, name, std::max(0.0, room - dw - GAP), 12.0, true);
        rgb(cr, 255, 211, 77);
        text(cr, name.c_str(), tx0, base, 12.0, true, 0);
        if (!detail.empty()) {
            if (c.info.fileMissing) rgb(cr, 240, 160, 70);
            else rgb(cr, 141, 145, 154);
            text(cr, fitted(cr, detail, room, 12.0, false).c_str(), tx1, base, 12.0, false, 2);
        }
    } else {
        rgb(cr, 141, 145, 154);
        text(cr, fitted(cr, "no IR loaded \u2014 browse, or drop a file here", room, 12.0, false).c_str(), tx0,
             base, 12.0, false, 0);
    }
    cairo_restore(cr);
    return hits;
}

// Creates the state on first use. cabinetSignature tests the pointer itself, since as a const
// method it cannot call this.
CabinetUi& Gui::cabinet() {
    if (!cabinetUi) cabinetUi = std::make_unique<CabinetUi>();
    return *cabinetUi;
}

void Gui::cabinetMessage(const std::string& message) {
    cabinet().error = message;
    cabinet().errorUntil = steadyNow() + MESSAGE_S;
}

bool Gui::loadIr(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
    // name.
    const std::string name = path.substr(path.rfind('/') + 1);
    // True means that the request was accepted, not that the file has loaded; an error reported
    // later in CabinetInfo reaches the band through cabinetSignature.
    if (!requestIr || !requestIr(path)) {
        cabinetMessage("cannot load " + name);
        return false;
    }
    cabinet().error.clear();
    cabinet().browser.chosen = path;
    rememberIrFolder(folderOf(path));
    // Switches the speaker on and selects the IR, so a load made while OFF or MODEL is chosen
    // changes the selection too.
    setParam(P_SPEAKER_ON, 1.0);
    if (P_CABINET < PARAMS_SHOWN) setParam(P_CABINET, 1.0);
    return true;
}

void Gui::paintCabinet(cairo_t* cr, const PaintSnapshot& snap) {
    CabinetUi& ui = cabinet();
    if (tunerShown) {
        // Without boxes, clicks where the band used to be fall through to the other handlers.
        ui.bandHits.clear();  // the tuner takes the plot's whole place
        return;
    }
    CabinetPaint c;
    c.speaker = snap.p[P_SPEAKER_ON];
    if constexpr (P_IR_HIGH_CUT < PARAMS_SHOWN) {
        c.hasChoice = true;
        c.choice = snap.p[P_CABINET];
        c.level = snap.p[P_IR_LEVEL];
        c.lowCut = snap.p[P_IR_LOW_CUT];
        c.highCut = snap.p[P_IR_HIGH_CUT];
    }
    if (cabinetState) c.info = cabinetState();
    if (steadyNow() < ui.errorUntil) c.error = ui.error;
    // A dragged field stays lit even when the pointer has left its box.
    c.hover = ui.dragPart >= 0 ? ui.dragPart : ui.hover;
    ui.bandHits = paintCabinetBand(cr, cabinetBandTop(cr), c);
}

std::string Gui::cabinetSignature() const {
    char buf[160];
    CabinetInfo info;
    if (cabinetState) info = cabinetState();
    bool showing = false, open = false;
    int hover = -1;
    // Although the method is const, it updates the state behind the pointer: looking at the
    // signature is also what moves a new load error into the message.
    if (CabinetUi* ui = cabinetUi.get()) {
        // A refusal met since the last look is shown for a few seconds.
        if (info.serial != ui->seenSerial) {
            // The initial seenSerial marks the first look: an error already present then is
            // recorded as seen but not shown.
            if (!info.error.empty() && ui->seenSerial != ~uint64_t(0)) {
                ui->error = info.error;
                ui->errorUntil = steadyNow() + MESSAGE_S;
            }
            ui->seenSerial = info.serial;
        }
        // Part of the string, so the signature changes once more when the message runs out and can
        // trigger the paint that removes it.
        showing = steadyNow() < ui->errorUntil;
        open = ui->browser.open;
        hover = ui->dragPart >= 0 ? ui->dragPart : ui->hover;
    }
    double extra[4] = {};
    for (int32_t i = 0; i < 4; ++i)
        if (P_CABINET + i < PARAMS_SHOWN) extra[i] = getParam(P_CABINET + i);
    // Four significant digits tell neighbouring grid values apart: 19990 prints as 1.999e+04 and
    // 20000 as 2e+04.
    std::snprintf(buf, sizeof buf, "|c%llu|%d|%d|%d|%.4g|%.4g|%.4g|%.4g", static_cast<unsigned long long>(info.serial),
                  showing ? 1 : 0, open ? 1 : 0, hover, extra[0], extra[1], extra[2], extra[3]);
    return buf;
}

// Returns true when the event is used up here and false when other handlers should see it;
// `repaint` is separate and may be set in either case.
bool Gui::cabinetEvent(const XEvent& ev, bool& repaint) {
    repaint = false;
    if (ev.type == ClientMessage || ev.type == SelectionNotify) {
        repaint = dropEvent(ev);
        return true;
    }
    CabinetUi& ui = cabinet();
    const double t = lowerScale(), top = PANEL_H * panelScale();
    // The pointer positions below are divided by this scale.
    if (t <= 0.0) return false;
    switch (ev.type) {
    case KeyPress: {
        if (!ui.browser.open) return false;
        XKeyEvent key = ev.xkey;
        // While the browser is open, keys other than Escape are swallowed here.
        if (XLookupKeysym(&key, 0) != XK_Escape) return true;
        closeBrowser();
        repaint = true;
        return true;
    }
    case ButtonPress: {
        const XButtonEvent& b = ev.xbutton;
        const double lx = b.x / t, ly = (b.y - top) / t;
        if (ui.browser.open) {
            repaint = browserPress(lx, ly, int(b.button), double(b.time) / 1000.0);
            return true;
        }
        if (presetListOpen) return false;  // the open list takes the click
        const int32_t part = hitOf(ui.bandHits, lx, ly);
        if (part < 0) return false;
        repaint = true;
        // X11 reports the wheel as buttons 4 (up) and 5 (down).
        if (b.button == Button4 || b.button == Button5) {
            if (isField(part)) {
                // One notch is 0.5 dB, or a fortieth of a cut's logarithmic range: from 100 Hz the
                // position goes from 0.5 to 0.525, which gives 108 Hz.
                const double step = part == CAB_LEVEL ? 0.5 / 36.0 : 1.0 / 40.0;
                const int32_t id = fieldParam(part);
                if (id < PARAMS_SHOWN)
                    setParam(id, fieldValue(part, fieldPos(part, getParam(id)) + (b.button == Button4 ? step : -step)));
            }
            return true;
        }
        if (b.button != Button1) return true;
        const double now = double(b.time) / 1000.0;
        // Both presses must hit the same part within 0.35 s of X server time, so delays in
        // handling events do not matter.
        const bool twice = part == ui.lastClickPart && now - ui.lastClickTime < DOUBLE_CLICK_S;
        ui.lastClickPart = part;
        ui.lastClickTime = now;
        const CabinetInfo info = cabinetState ? cabinetState() : CabinetInfo{};
        switch (part) {
        case CAB_OFF:
            setParam(P_SPEAKER_ON, 0.0);
            break;
        case CAB_MODEL:
            setParam(P_SPEAKER_ON, 1.0);
            if (P_CABINET < PARAMS_SHOWN) setParam(P_CABINET, 0.0);
            break;
        case CAB_IR:
            // The parameters stay as they are until a file is chosen; loadIr then makes the
            // switch.
            if (!info.loaded && !info.loading) {
                openBrowser();  // nothing to play yet: choose a file first
                break;
            }
            setParam(P_SPEAKER_ON, 1.0);
            if (P_CABINET < PARAMS_SHOWN) setParam(P_CABINET, 1.0);
            break;
        case CAB_PREV:
        case CAB_NEXT: {
            // From the loaded IR's place in its folder, else from the last folder used.
            std::string from = info.path;
            // The added slash turns the folder into a path with an empty file name, the same form
            // as a loaded IR's path.
            if (from.empty() && !lastIrFolder().empty()) from = lastIrFolder() + "/";
            const std::string next = from.empty() ? std::string() : steppedIrFile(from, part == CAB_NEXT ? 1 : -1);
            // Three outcomes: a neighbour is loaded, no starting point opens the browser, and a
            // known folder without a result gives a message.
            if (!next.empty()) loadIr(next);
            else if (from.empty()) openBrowser();
            else cabinetMessage("no IR files in " + folderOf(from));
            break;
        }
        case CAB_NAME:
        case CAB_BROWSE:
            openBrowser();
            break;
        // The three value fields, the parts left over from the cases above.
        default: {
            const int32_t id = fieldParam(part);
            if (id >= PARAMS_SHOWN) break;
            if (twice) {
                setParam(id, fieldHome(part));
                break;
            }
            ui.dragPart = part;
            ui.dragStartY = b.y;
            ui.dragStartPos = fieldPos(part, getParam(id));
            // Opens a gesture that the button's release closes, so the drag's changes lie between
            // the two calls.
            if (gesture) gesture(id, true);
            break;
        }
        }
        return true;
    }
    case ButtonRelease:
        if (ev.xbutton.button != Button1 || ui.dragPart < 0) return ui.browser.open;
        // Must come before dragPart is cleared: fieldParam(-1) would name the high cut and end the
        // wrong gesture.
        if (gesture) gesture(fieldParam(ui.dragPart), false);
        ui.dragPart = -1;
        repaint = true;
        return true;
    case MotionNotify: {
        if (ui.dragPart >= 0) {
            // A field moves its whole range over 200 units of drag (the level: 360).
            const double span = ui.dragPart == CAB_LEVEL ? 360.0 : 200.0;
            // Measured from the press, not from the last motion, so rounding does not build up. At
            // scale 1, dragging the level 30 units up from 0 dB adds 30/360 to 0.667, giving 0.75
            // or +3 dB.
            const double pos = ui.dragStartPos + (ui.dragStartY - ev.xmotion.y) / t / span;
            setParam(fieldParam(ui.dragPart), fieldValue(ui.dragPart, pos));
            repaint = true;
            return true;
        }
        if (ui.browser.open) {
            const int32_t was = ui.browser.hover;
            ui.browser.hover = hitOf(ui.browserHits, ev.xmotion.x / t, (ev.xmotion.y - top) / t);
            // Motion within one part costs no repaint.
            repaint = ui.browser.hover != was;
            return true;
        }
        const int32_t old = ui.hover;
        ui.hover = hitOf(ui.bandHits, ev.xmotion.x / t, (ev.xmotion.y - top) / t);
        repaint = ui.hover != old;
        return false;  // the knobs' hover sees it too
    }
    case LeaveNotify:
        // A drag is left running here; it ends with the button's release.
        repaint = ui.hover >= 0;
        ui.hover = -1;
        return false;
    default:
        return false;
    }
}

} // namespace hgui

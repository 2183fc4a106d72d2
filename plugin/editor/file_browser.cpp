// The file browser drawn over the editor: places, the current folder's subfolders and IR
// files, scrolling, and loading by click (double click: load and close).
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "plugin/editor/cabinet_ui.h"
#include "plugin/editor/gui.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/preset_bar.h"
#include "plugin/editor/widgets.h"

namespace hgui {

using qsw::rgb;
using qsw::text;

namespace {

// The panel's corners in the units of the lower editor, which is 1200 wide at any window size;
// lowerScale() maps them to pixels. The box is therefore 1120 by 438 units.
constexpr double X0 = 40.0, X1 = 1160.0, Y0 = 6.0, Y1 = 444.0;
// Compared with the difference of two press times in seconds; a gap of exactly 0.35 no longer
// counts as a double click.
constexpr double DOUBLE_CLICK_S = 0.35;
constexpr int32_t WHEEL_ROWS = 3;

double width(cairo_t* cr, const std::string& s, double size, bool bold) {
    return qsw::measure(cr, s.c_str(), size, bold).x_advance;
}

std::string fitted(cairo_t* cr, const std::string& s, double room, double size, bool bold) {
    return fittedText(cr, s, room, size, bold);
}

// A long path keeps its end, the part that tells folders apart.
std::string fittedPath(cairo_t* cr, const std::string& s, double room, double size) {
    if (width(cr, s, size, false) <= room) return s;
    for (size_t cut = 1; cut < s.size(); ++cut) {
        // Never cut in front of a UTF-8 continuation byte (10xxxxxx): the rest would begin inside
        // a character and be invalid text. For "é", bytes C3 A9, the cut at A9 is skipped.
        if ((static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) continue;
        const std::string t = "\u2026" + s.substr(cut);
        if (width(cr, t, size, false) <= room) return t;
    }
    // Reached when not even the last character fits behind the ellipsis; returned without checking
    // that it fits itself.
    return "\u2026";
}

// A folder under home as "~/...", as file managers show it.
std::string shownPath(const std::string& dir) {
    const char* home = std::getenv("HOME");
    // With a home of "/" the root folder would otherwise be shown as "~".
    if (!home || !*home || std::string(home) == "/") return dir;
    const std::string h = home;
    if (dir == h) return "~";
    // The slash test keeps a sibling with the same beginning apart: with home /home/me,
    // /home/me/ir becomes ~/ir but /home/men/ir stays whole.
    if (dir.size() > h.size() && dir.compare(0, h.size(), h) == 0 && dir[h.size()] == '/') return "~" + dir.substr(h.size());
    return dir;
}

// The root already ends in a slash, so adding another would give "//name". The spelling matters
// because the result is compared with b.chosen as plain text.
std::string joined(const std::string& dir, const std::string& name) {
    return dir == "/" ? dir + name : dir + "/" + name;
}

// The highest first row that still fills the page: 64 rows with 16 visible give 48. The size is
// made signed before subtracting, so a short list goes negative and ends at 0 instead of wrapping.
int32_t maxScroll(const FileBrowser& b) { return std::max<int32_t>(0, int32_t(b.rows.size()) - b.visible); }

// Opens dir in the browser; a folder that cannot be read leaves the listing as it was.
bool enterFolder(FileBrowser& b, std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Read into a local list first, so a failure touches nothing in the browser but its error
    // text.
    std::vector<FolderEntry> entries;
    std::string error;
    if (!listFolder(dir, entries, error)) {
        b.error = "cannot open " + dir + ": " + error;
        return false;
    }
    // Rows hold bare names that are later joined to b.dir, so the folder and its rows have to
    // change together.
    b.dir = dir;
    b.rows.clear();
    if (dir != "/") b.rows.push_back({"..", true});
    b.rows.insert(b.rows.end(), entries.begin(), entries.end());
    b.scroll = 0;
    b.error.clear();
    return true;
}

} // namespace

// Paints the panel and returns its clickable parts in the same coordinates. g stretches heights
// and baselines but not widths. It also writes b.visible and b.scroll, which the wheel and paging
// in browserPress rely on, so a layout must have run before those are used.
std::vector<HitBox> paintFileBrowser(cairo_t* cr, FileBrowser& b, double g) {
    std::vector<HitBox> hits;
    // The whole panel is a hit box, so a press on a bare part of it is not taken for a click
    // outside, which would close the browser.
    hits.push_back({BR_BOX, X0, Y0, X1, Y1});
    cairo_rectangle(cr, X0, Y0, X1 - X0, Y1 - Y0);
    rgb(cr, 20, 22, 26);
    cairo_fill_preserve(cr);
    rgb(cr, 255, 211, 77);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    // Header: title and close button, then the folder (or why another could not open).
    const std::string close = "CLOSE";
    const double cw = width(cr, close, 11.0, true) + 18.0, ch = 22.0 * g;
    const double cx1 = X1 - 16.0, cx0 = cx1 - cw, cy0 = Y0 + 8.0;
    cairo_rectangle(cr, cx0 + 0.5, cy0 + 0.5, cw - 1.0, ch - 1.0);
    rgb(cr, 14, 15, 18);
    cairo_fill_preserve(cr);
    rgb(cr, 70, 74, 82);
    cairo_stroke(cr);
    rgb(cr, 200, 203, 210);
    text(cr, close.c_str(), (cx0 + cx1) / 2.0, cy0 + ch - 6.0 * g, 11.0, true, 1);
    hits.push_back({BR_CLOSE, cx0, cy0, cx1, cy0 + ch});
    rgb(cr, 200, 204, 212);
    text(cr, fitted(cr, "CHOOSE A CABINET IMPULSE RESPONSE", cx0 - 16.0 - (X0 + 16.0), 13.0, true).c_str(),
         X0 + 16.0, Y0 + 24.0 * g, 13.0, true, 0);
    const double pathBase = Y0 + 48.0 * g, room = X1 - X0 - 32.0;
    if (!b.error.empty()) {
        rgb(cr, 255, 120, 100);
        text(cr, fitted(cr, b.error, room, 12.0, false).c_str(), X0 + 16.0, pathBase, 12.0, false, 0);
    } else {
        rgb(cr, 141, 145, 154);
        text(cr, fittedPath(cr, shownPath(b.dir), room, 12.0).c_str(), X0 + 16.0, pathBase, 12.0, false, 0);
    }

    // With g = 1 the body runs from 66 to 418, 352 units high; a larger g takes more for the
    // header and the hint and leaves less for the rows.
    const double bodyTop = Y0 + 60.0 * g, bodyBottom = Y1 - 26.0 * g;
    // Places on the left.
    double pw = 150.0;
    // The column widens to its longest label, and the listing starts to the right of it, so long
    // labels cost the listing width.
    for (const Place& p : b.places) pw = std::max(pw, width(cr, p.label, 12.0, false) + 24.0);
    const double px0 = X0 + 16.0, px1 = px0 + pw;
    double py = bodyTop;
    for (size_t i = 0; i < b.places.size(); ++i) {
        const double h = 24.0 * g;
        const bool here = b.places[i].path == b.dir;
        cairo_rectangle(cr, px0 + 0.5, py + 0.5, pw - 1.0, h - 1.0);
        if (b.hover == BR_PLACE + int32_t(i)) rgb(cr, 60, 64, 74);
        else if (here) rgb(cr, 44, 47, 54);
        else rgb(cr, 14, 15, 18);
        cairo_fill_preserve(cr);
        rgb(cr, 70, 74, 82);
        cairo_stroke(cr);
        if (here) rgb(cr, 255, 211, 77);
        else rgb(cr, 220, 222, 226);
        text(cr, fitted(cr, b.places[i].label, pw - 20.0, 12.0, false).c_str(), px0 + 10.0, py + h - 7.0 * g, 12.0,
             false, 0);
        hits.push_back({BR_PLACE + int32_t(i), px0, py, px1, py + h});
        py += h + 4.0 * g;
    }

    // The listing, with its scrollbar at the right.
    const double lx0 = px1 + 16.0, sx1 = X1 - 16.0, sx0 = sx1 - 12.0, lx1 = sx0 - 6.0;
    const double rowH = 22.0 * g;
    // Whole rows only: 352 / 22 gives 16 at g = 1, and 309 / 33 gives 9 at g = 1.5. At least one,
    // so that a page step still moves.
    b.visible = std::max<int32_t>(1, int32_t((bodyBottom - bodyTop) / rowH));
    // Clamped after visible is known, since maxScroll depends on it: when the page grows, an old
    // scroll position may lie past the new end.
    b.scroll = std::clamp(b.scroll, 0, maxScroll(b));
    cairo_rectangle(cr, lx0, bodyTop, lx1 - lx0, bodyBottom - bodyTop);
    rgb(cr, 14, 15, 18);
    cairo_fill(cr);
    // At the root there is no ".." row, so the note takes the first line; elsewhere it goes on the
    // second, below "..".
    if (b.rows.empty() || (b.rows.size() == 1 && b.rows[0].name == "..")) {
        rgb(cr, 141, 145, 154);
        text(cr, "(no folders or IR files here)", lx0 + 10.0, bodyTop + rowH * (b.rows.empty() ? 1.0 : 2.0) - 7.0 * g,
             12.0, false, 0);
    }
    for (int32_t i = 0; i < b.visible && b.scroll + i < int32_t(b.rows.size()); ++i) {
        // The index in the whole list, not on the screen: hover and double click then keep meaning
        // the same entry after scrolling.
        const int32_t at = b.scroll + i;
        const FolderEntry& e = b.rows[size_t(at)];
        const double y = bodyTop + i * rowH;
        const bool chosen = !e.folder && joined(b.dir, e.name) == b.chosen;
        const bool hover = b.hover == BR_ROW + at;
        if (chosen || hover) {
            cairo_rectangle(cr, lx0, y, lx1 - lx0, rowH);
            rgb(cr, hover ? 60 : 44, hover ? 64 : 47, hover ? 74 : 54);
            cairo_fill(cr);
        }
        std::string label = e.name == ".." ? std::string("..  (up)") : e.folder ? e.name + "/" : e.name;
        if (e.folder) rgb(cr, 130, 180, 255);
        else if (chosen) rgb(cr, 255, 211, 77);
        else rgb(cr, 220, 222, 226);
        text(cr, fitted(cr, label, lx1 - lx0 - 20.0, 12.0, e.folder).c_str(), lx0 + 10.0, y + rowH - 7.0 * g, 12.0,
             e.folder, 0);
        hits.push_back({BR_ROW + at, lx0, y, lx1, y + rowH});
    }
    cairo_rectangle(cr, sx0, bodyTop, sx1 - sx0, bodyBottom - bodyTop);
    rgb(cr, 30, 32, 37);
    cairo_fill(cr);
    // At least 1, so an empty list does not divide by zero and gets a full-height thumb.
    const double n = double(std::max<size_t>(b.rows.size(), 1));
    // The thumb's share of the track is the visible share of the rows: 16 of 64 gives 88 of 352
    // units. At scroll 24 of 48 it starts halfway through the remaining 264, at 198.
    const double th = std::max(12.0, (bodyBottom - bodyTop) * std::min(1.0, b.visible / n));
    const double ty0 = bodyTop + (bodyBottom - bodyTop - th) * (maxScroll(b) > 0 ? double(b.scroll) / maxScroll(b) : 0.0);
    cairo_rectangle(cr, sx0 + 2.0, ty0, sx1 - sx0 - 4.0, th);
    rgb(cr, 90, 94, 102);
    cairo_fill(cr);
    // The track above and below the thumb pages the list. At either end of the scroll range the
    // box on that side has no height.
    hits.push_back({BR_PAGE_UP, sx0, bodyTop, sx1, ty0});
    hits.push_back({BR_PAGE_DOWN, sx0, ty0 + th, sx1, bodyBottom});

    rgb(cr, 141, 145, 154);
    text(cr,
         fitted(cr, "click: load  \u00b7  double click: load and close  \u00b7  Esc or a click outside: close", room,
                11.0, false)
             .c_str(),
         X0 + 16.0, Y1 - 9.0 * g, 11.0, false, 0);
    return hits;
}

void Gui::openBrowser() {
    FileBrowser& b = cabinet().browser;
    const CabinetInfo info = cabinetState ? cabinetState() : CabinetInfo{};
    b.places = places();
    b.error.clear();
    // The loaded IR's folder may have been removed since, so it is checked before use; the
    // fallbacks are the last IR folder, home and finally the root.
    std::string start = isFolder(folderOf(info.path)) ? folderOf(info.path) : std::string();
    if (start.empty()) start = lastIrFolder();
    const char* home = std::getenv("HOME");
    if (start.empty() && home && isFolder(home)) start = home;
    // A start folder that exists may still be unreadable; the root is then tried, and if it opens,
    // the first error is cleared.
    if (!enterFolder(b, start.empty() ? "/" : start)) enterFolder(b, "/");
    if (!info.path.empty()) b.chosen = info.path;
    // No part has this number, so the first press cannot pair with one from an earlier opening.
    b.lastClickRow = -1;
    b.hover = -1;
    b.open = true;
    presetListOpen = false;
    // Builds the hit boxes now, so clicks work before the first paint.
    layoutBrowser();
    // Escape closes it: the keyboard comes to the editor while it is open, and goes back
    // where it was on closing.
    // Keys are asked for only meanwhile: at other times they pass on to the host's window
    // (its shortcuts) even where a host gives our window the focus.
    if (display && window) {
        int revert = 0;
        Window had = 0;
        XGetInputFocus(display, &had, &revert);
        // If the editor already had the focus, 0 is stored and closing leaves the focus alone.
        b.focusBefore = had == window ? 0 : had;
        keyEvents(true);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
}

void Gui::keyEvents(bool on) {
    XWindowAttributes a{};
    if (!display || !window || !XGetWindowAttributes(display, window, &a)) return;
    // XSelectInput replaces this client's whole mask, so the new one is built from the current
    // selection; otherwise pointer and exposure events could be lost.
    const long mask = on ? (a.your_event_mask | KeyPressMask) : (a.your_event_mask & ~KeyPressMask);
    if (mask != a.your_event_mask) XSelectInput(display, window, mask);
}

void Gui::closeBrowser() {
    FileBrowser& b = cabinet().browser;
    // A second close must not touch the key selection or the focus again.
    if (!b.open) return;
    b.open = false;
    cabinet().browserHits.clear();
    if (!display || !window) return;
    keyEvents(false);
    int revert = 0;
    Window has = 0;
    XGetInputFocus(display, &has, &revert);
    // Given back only if nobody took it meanwhile; a window that is gone is the server's
    // error, which the editor's error guard keeps away from the host.
    if (has == window && b.focusBefore > PointerRoot) XSetInputFocus(display, b.focusBefore, RevertToParent, CurrentTime);
    b.focusBefore = 0;
}

void Gui::layoutBrowser() {
    CabinetUi& ui = cabinet();
    if (!ui.browser.open || width <= 0) {
        ui.browserHits.clear();
        return;
    }
    // Laid out on a scratch surface with the transform and least text size of a paint, so
    // a click that comes before the next paint hits what that paint will show.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    // One pixel is enough: only the transform and the text measurements affect the hit boxes, and
    // the drawing itself is thrown away.
    cairo_t* cr = cairo_create(scratch);
    cairo_translate(cr, 0.0, PANEL_H * panelScale());
    cairo_scale(cr, lowerScale(), lowerScale());
    // Both settings are shared with real paints, so they are put back afterwards. The log is off
    // meanwhile, or this pass would list texts that never reach the window.
    const double savedMin = qsw::minTextPx();
    std::vector<qsw::TextBox>* savedLog = qsw::textLog();
    qsw::minTextPx() = qsw::MIN_TEXT_PX * uiScale;
    qsw::textLog() = nullptr;
    paintBrowser(cr);
    qsw::minTextPx() = savedMin;
    qsw::textLog() = savedLog;
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
}

// Handles a press at lx, ly in the panel's units and returns whether it was used. Steps that move
// or replace rows end in layoutBrowser, so the next press is tested against the new positions.
bool Gui::browserPress(double lx, double ly, int button, double timeS) {
    CabinetUi& ui = cabinet();
    FileBrowser& b = ui.browser;
    const int32_t part = hitOf(ui.browserHits, lx, ly);
    if (part < 0) {
        if (button == 1) closeBrowser();  // a click outside closes it
        return button == 1;
    }
    // X reports the wheel as presses of button 4 (up) and 5 (down).
    if (button == 4 || button == 5) {
        b.scroll = std::clamp(b.scroll + (button == 4 ? -WHEEL_ROWS : WHEEL_ROWS), 0, maxScroll(b));
        layoutBrowser();
        return true;
    }
    if (button != 1) return false;
    const bool twice = part == b.lastClickRow && timeS - b.lastClickTime < DOUBLE_CLICK_S;
    // -2 is left behind by a click on a folder row; a row press within 0.35 s of it is dropped
    // below.
    const bool settling = b.lastClickRow == -2 && timeS - b.lastClickTime < DOUBLE_CLICK_S;
    b.lastClickRow = part;
    b.lastClickTime = timeS;
    if (part == BR_CLOSE) {
        closeBrowser();
    } else if (part == BR_PAGE_UP || part == BR_PAGE_DOWN) {
        b.scroll = std::clamp(b.scroll + (part == BR_PAGE_UP ? -b.visible : b.visible), 0, maxScroll(b));
    } else if (part >= BR_ROW && part - BR_ROW < int32_t(b.rows.size())) {
        if (settling) return false;  // the second click of a double click that opened a folder
        // A copy, because enterFolder replaces the rows.
        const FolderEntry e = b.rows[size_t(part - BR_ROW)];
        if (e.folder) {
            enterFolder(b, e.name == ".." ? parentFolder(b.dir) : joined(b.dir, e.name));
            b.lastClickRow = -2;  // its second click must not land on the new listing
        } else if (loadIr(joined(b.dir, e.name)) && twice) {
            closeBrowser();
        }
    } else if (part >= BR_PLACE && part < BR_ROW && part - BR_PLACE < int32_t(b.places.size())) {
        enterFolder(b, b.places[size_t(part - BR_PLACE)].path);
    } else {
        // Bare parts of the panel end here, with nothing changed.
        return false;
    }
    // After a close this only clears the hit boxes.
    layoutBrowser();
    return true;
}

void Gui::paintBrowser(cairo_t* cr) {
    CabinetUi& ui = cabinet();
    if (!ui.browser.open) {
        ui.browserHits.clear();
        return;
    }
    // The length of one unit in device pixels, taken from the current transform, so that the row
    // growth matches the least text size in both a paint and the scratch layout.
    double dx = 1.0, dy = 0.0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    ui.browserHits = paintFileBrowser(cr, ui.browser, presetListGrowth(std::hypot(dx, dy), qsw::minTextPx()));
}

} // namespace hgui

// The preset bar and its list: layout, hit tests and painting.
#include "plugin/editor/preset_bar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "plugin/editor/gui.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/preset_dialog.h"
#include "plugin/editor/widgets.h"
#include "plugin/factory_presets.h"

namespace hgui {

using qsw::rgb;
using qsw::text;

namespace {

// Lengths are in lower-area units, the space hit tests reach by dividing pixels by the lower
// scale. Row height grows with the text, while PAD stays fixed.
constexpr double LIST_X = PB_X0, LIST_Y = PB_Y1 + 4.0, COLUMN_W = 270.0, ROW_H = 17.0, PAD = 8.0;
constexpr double BUTTON_W = 68.0, BUTTON_GAP = 4.0;
constexpr const char* NO_USER_PRESETS = "(none yet: SAVE keeps a sound)";
constexpr const char* MORE_ABOVE = "\u25b2 more";
constexpr const char* MORE_BELOW = "\u25bc more";

// Three columns fit the lower area's width (a small margin left at its edges); the list moves
// left where grown texts need it.
constexpr double EDGE = 4.0;
// Growth stops at a third of the usable width; beyond that, long names are shortened by fitted()
// instead of widening the list.
double columnWidth(double grow) { return std::min(COLUMN_W * grow, (LOWER_W - 2.0 * EDGE) / 3.0); }
// As the width is capped first, the second operand never drops below EDGE: at the cap it is
// LOWER_W - 4 - (LOWER_W - 8) = 4.
double listLeft(double grow) { return std::min(LIST_X, LOWER_W - EDGE - 3.0 * columnWidth(grow)); }
// Lines a column holds above the lower area's bottom edge.
int32_t columnLines(double grow) {
    // The floor of four leaves a line each for the heading, the two "more" lines and one preset,
    // so userRowsShown() is at least 1 and paging always has a window.
    return std::max(4, int32_t(std::floor((LOWER_H - 4.0 - LIST_Y - 2.0 * PAD) / (ROW_H * grow))));
}

// The one layout that painting, the box and hit tests share. A row's preset is an ordered index
// (factory i, or factory count + j for user j), a scroll code, or -1 for headings and notes. User
// rows are made from the names' c_str(), so callers keep that vector alive while they use the
// rows.
std::vector<PresetListRow> buildRows(double grow, const std::vector<std::string>& user, int32_t scroll) {
    const double columnW = columnWidth(grow), rowH = ROW_H * grow, left = listLeft(grow);
    // Categories in the order they first appear; each with its presets, in bank order.
    std::vector<std::vector<PresetListRow>> groups;
    std::vector<const char*> names;
    for (int32_t i = 0; i < factoryPresetCount(); ++i) {
        const FactoryPreset& p = *factoryPreset(i);
        size_t g = 0;
        while (g < names.size() && std::strcmp(names[g], p.category) != 0) ++g;
        if (g == names.size()) {
            // names and groups grow together, so one g indexes both. The heading is the group's
            // first row and is therefore counted in its size.
            names.push_back(p.category);
            groups.push_back({{-1, p.category, 0, 0, 0, 0}});
        }
        groups[g].push_back({i, p.name, 0, 0, 0, 0});
    }
    size_t total = 0;
    for (const auto& g : groups) total += g.size();
    std::vector<PresetListRow> rows;
    const auto place = [&](PresetListRow r, size_t column, size_t line) {
        r.x = left + PAD + double(column) * columnW;
        r.y = LIST_Y + PAD + double(line) * rowH;
        r.w = columnW - 2.0 * PAD;
        r.h = rowH;
        rows.push_back(r);
    };
    // The first column takes whole groups up to about half of the lines.
    size_t line = 0, column = 0, inColumn = 0;
    for (const auto& g : groups) {
        // The test reduces to 2 * line + size > total: a group moves over once its middle lies
        // past half. For sizes 5, 4 and 6 (total 15), the second stays (14) and the third moves
        // (24). inColumn > 0 keeps an oversized first group in column 0; column 2 is left to the
        // user group.
        if (column == 0 && inColumn > 0 && 2 * (line + g.size()) > total + g.size()) {
            column = 1;
            inColumn = 0;
        }
        for (const PresetListRow& r : g) {
            place(r, column, inColumn);
            ++inColumn;
            ++line;
        }
    }

    // The user group: all of it where it fits the column, else a window that scrolls.
    const int32_t n = factoryPresetCount(), m = int32_t(user.size()), lines = columnLines(grow);
    size_t at = 0;
    place({-1, USER_GROUP, 0, 0, 0, 0}, 2, at++);
    if (m == 0) {
        place({-1, NO_USER_PRESETS, 0, 0, 0, 0, true}, 2, at++);
        return rows;
    }
    int32_t first = 0, shown = m;
    // The heading uses one line, so lines - 1 names still fit. With 20 lines, 19 names show in
    // full; 20 names give a window of 17 and a first index from 0 to 3.
    if (m > lines - 1) {
        shown = lines - 3;
        // Clamped again here because scroll may be out of range: the folder can shrink, and
        // opening the list centres the current preset without an upper limit.
        first = std::clamp(scroll, 0, m - shown);
        // At the top this stays as an inert note instead of vanishing, so rows keep their places
        // while the list scrolls.
        place({first > 0 ? LIST_SCROLL_UP : -1, MORE_ABOVE, 0, 0, 0, 0, first == 0}, 2, at++);
    }
    for (int32_t j = first; j < first + shown; ++j) place({n + j, user[size_t(j)].c_str(), 0, 0, 0, 0}, 2, at++);
    if (shown < m) {
        const bool end = first + shown >= m;
        place({end ? -1 : LIST_SCROLL_DOWN, MORE_BELOW, 0, 0, 0, 0, end}, 2, at++);
    }
    return rows;
}

// Fits s into width at size 12: shortened with an ellipsis where it does not.
std::string fitted(cairo_t* cr, std::string s, double width, bool bold) {
    // Always measured at size 12, so labels and notes drawn at 11 are fitted with a little room to
    // spare.
    if (qsw::measure(cr, s.c_str(), 12.0, bold).x_advance <= width) return s;
    while (!s.empty() && qsw::measure(cr, (s + "...").c_str(), 12.0, bold).x_advance > width) s.pop_back();
    return s + "...";
}

} // namespace

// At grow 1 this is 220 left of PB_BUTTONS_X1, while SAVE begins at 212, leaving a gap of 8.
double presetBarRight(double grow) noexcept {
    return PB_BUTTONS_X1 - 3.0 * BUTTON_W * grow - 3.0 * BUTTON_GAP * grow - 4.0 * grow;
}

// Boxes are laid out from the right: at grow 1, button 2 ends at PB_BUTTONS_X1, button 1 ends 72
// before it and button 0 ends 144 before it.
void presetButtonBox(int32_t b, double grow, double& x0, double& x1) noexcept {
    x1 = PB_BUTTONS_X1 - double(2 - b) * (BUTTON_W + BUTTON_GAP) * grow;
    x0 = x1 - BUTTON_W * grow;
}

// Gaps between the buttons count as Outside. grow must be the value used for painting, or clicks
// miss the drawn boxes.
BarPart hitPresetBar(double lx, double ly, double grow) noexcept {
    if (ly < PB_Y0 || ly > PB_Y1 || lx < PB_X0 || lx > PB_BUTTONS_X1) return BarPart::Outside;
    const double right = presetBarRight(grow);
    if (lx <= right) {
        if (lx < PB_X0 + PB_ARROW) return BarPart::Prev;
        if (lx > right - PB_ARROW) return BarPart::Next;
        return BarPart::Name;
    }
    static constexpr BarPart BUTTONS[3] = {BarPart::Save, BarPart::Rename, BarPart::Delete};
    for (int32_t b = 0; b < 3; ++b) {
        double x0, x1;
        presetButtonBox(b, grow, x0, x1);
        if (lx >= x0 && lx <= x1) return BUTTONS[b];
    }
    return BarPart::Outside;
}

double presetListGrowth(double t, double minPx) noexcept {
    // Size 12 at scale 0.5 gives 6 pixels, so a minimum of 9 needs growth 1.5; at scale 1 the
    // result stays 1. A scale of zero or less skips the division.
    return t > 0.0 ? std::max(1.0, minPx / (12.0 * t)) : 1.0;
}

std::vector<PresetListRow> presetListRows(double grow, const std::vector<std::string>& user, int32_t scroll) {
    return buildRows(grow, user, scroll);
}

// The window's size when the names overflow. When they all fit, buildRows() ignores scroll, so
// limits derived from this have no effect.
int32_t userRowsShown(double grow) noexcept { return columnLines(grow) - 3; }

void presetListBox(double grow, const std::vector<std::string>& user, int32_t scroll, double& x0, double& y0,
                   double& x1, double& y1) {
    x0 = listLeft(grow);
    y0 = LIST_Y;
    x1 = x0;
    y1 = LIST_Y;
    // The user heading always sits in column 2, so the box spans all three columns; its height
    // follows the tallest one.
    for (const PresetListRow& r : presetListRows(grow, user, scroll)) {
        x1 = std::max(x1, r.x + r.w + PAD);
        y1 = std::max(y1, r.y + r.h + PAD);
    }
}

// Answers -2 outside the box, where the wheel passes through to the knobs, and -1 on a heading,
// note or margin, where a click leaves the list open. Otherwise it gives the row's index or scroll
// code.
int32_t hitPresetList(double grow, double lx, double ly, const std::vector<std::string>& user, int32_t scroll) {
    double x0, y0, x1, y1;
    presetListBox(grow, user, scroll, x0, y0, x1, y1);
    if (lx < x0 || lx > x1 || ly < y0 || ly > y1) return -2;
    for (const PresetListRow& r : presetListRows(grow, user, scroll))
        if (lx >= r.x && lx < r.x + r.w && ly >= r.y && ly < r.y + r.h) return r.preset;
    return -1;
}

// A negative total means factory presets only. With no current preset, forward starts at the first
// and back at the last. The added n keeps the remainder positive: from 0 back one of 5, (-1 + 5) %
// 5 = 4. An empty list gives -1, which loadOrdered() ignores.
int32_t presetStep(int32_t current, int32_t delta, int32_t total) noexcept {
    const int32_t n = total < 0 ? factoryPresetCount() : total;
    if (n <= 0) return -1;
    if (current < 0 || current >= n) return delta > 0 ? 0 : n - 1;
    return ((current + delta) % n + n) % n;
}

void paintPresetBar(cairo_t* cr, const PaintSnapshot& snap) {
    // The scale is read back from cairo's matrix, as the length of a unit step in device pixels,
    // to derive the growth the hit tests compute from lowerScale().
    double dx = 1.0, dy = 0.0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    const double grow = presetListGrowth(std::hypot(dx, dy), qsw::minTextPx());
    const double right = presetBarRight(grow);
    const UserPresetView& user = snap.user;
    // The bar: a dark field with the arrows at its ends and the name between them.
    cairo_rectangle(cr, PB_X0, PB_Y0, right - PB_X0, PB_Y1 - PB_Y0);
    rgb(cr, 14, 15, 18);
    cairo_fill_preserve(cr);
    rgb(cr, snap.presetListOpen ? 255 : 70, snap.presetListOpen ? 211 : 74, snap.presetListOpen ? 77 : 82);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    const double cy = (PB_Y0 + PB_Y1) / 2.0, base = PB_Y1 - 5.0;
    rgb(cr, 200, 203, 210);
    qsw::arrow(cr, PB_X0 + PB_ARROW / 2.0, cy, true);
    qsw::arrow(cr, right - PB_ARROW / 2.0, cy, false);
    const FactoryPreset* preset = factoryPreset(snap.preset);
    // A factory preset takes precedence over a user one, as in orderedCurrent().
    const bool isUser = !preset && !user.currentName.empty();
    const bool named = preset || isUser;
    std::string name = preset ? preset->name : isUser ? user.currentName : "(no preset)";
    const bool modified = preset ? snap.presetModified : isUser && user.modified;
    const double room = right - PB_X0 - 2.0 * PB_ARROW - 8.0;
    const std::string mark = modified ? " *" : "";
    // The mark's width is set aside before fitting, so a long name is shortened but its asterisk
    // survives.
    name = fitted(cr, name, room - qsw::measure(cr, mark.c_str(), 12.0, true).x_advance, named) + mark;
    if (named) rgb(cr, 255, 211, 77);
    else rgb(cr, 141, 145, 154);
    text(cr, name.c_str(), (PB_X0 + right) / 2.0, base, 12.0, named, 1);

    // Save, rename, delete: the last two act on the user preset on the bar.
    static const char* const LABELS[3] = {"SAVE", "RENAME", "DELETE"};
    for (int32_t b = 0; b < 3; ++b) {
        double x0, x1;
        presetButtonBox(b, grow, x0, x1);
        // A user preset whose file is gone keeps its name on the bar but has no index, so these
        // two go grey, matching the check in presetPress().
        const bool enabled = b == 0 || (isUser && user.current >= 0);
        const bool open = (b == 0 && (user.dialog.kind == DialogKind::Save || user.dialog.kind == DialogKind::Overwrite)) ||
                          (b == 1 && user.dialog.kind == DialogKind::Rename) ||
                          (b == 2 && user.dialog.kind == DialogKind::Delete);
        cairo_rectangle(cr, x0, PB_Y0, x1 - x0, PB_Y1 - PB_Y0);
        rgb(cr, 30, 32, 37);
        cairo_fill_preserve(cr);
        if (open) rgb(cr, 255, 211, 77);
        else rgb(cr, 70, 74, 82);
        cairo_stroke(cr);
        if (enabled) rgb(cr, 214, 217, 222);
        else rgb(cr, 84, 88, 97);
        text(cr, fitted(cr, LABELS[b], x1 - x0 - 6.0, true).c_str(), (x0 + x1) / 2.0, base, 11.0, true, 1);
    }
    // Comes before the early return so that a dialog shows while the list is closed.
    paintPresetDialog(cr, user.dialog, grow);
    if (!snap.presetListOpen) return;

    // The list, over the strip and the plot, in the editor's own window.
    double x0, y0, x1, y1;
    presetListBox(grow, user.names, user.scroll, x0, y0, x1, y1);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    rgb(cr, 20, 22, 26);
    cairo_fill_preserve(cr);
    rgb(cr, 255, 211, 77);
    cairo_stroke(cr);
    const int32_t currentRow = preset ? snap.preset : user.current >= 0 ? factoryPresetCount() + user.current : -1;
    for (const PresetListRow& r : presetListRows(grow, user.names, user.scroll)) {
        const double rowBase = r.y + r.h - 4.0 * grow;
        if (r.note) {
            rgb(cr, 96, 100, 110);
            text(cr, fitted(cr, r.text, r.w - 12.0 * grow, false).c_str(), r.x + 10.0 * grow, rowBase, 11.0, false, 0);
            continue;
        }
        // Scroll codes are matched ahead of the heading test so they cannot be drawn as headings.
        // An exhausted "more" line is a note and was handled above.
        if (r.preset == LIST_SCROLL_UP || r.preset == LIST_SCROLL_DOWN) {
            if (r.preset == snap.presetHover) {
                cairo_rectangle(cr, r.x - 3.0, r.y, r.w + 6.0, r.h);
                rgb(cr, 60, 64, 74);
                cairo_fill(cr);
            }
            rgb(cr, 170, 174, 184);
            text(cr, r.text, r.x + 10.0 * grow, rowBase, 11.0, false, 0);
            continue;
        }
        if (r.preset < 0) {
            rgb(cr, 120, 126, 138);
            text(cr, r.text, r.x, rowBase, 11.0, true, 0);
            continue;
        }
        // Only real presets get here, so a currentRow or presetHover of -1 lights nothing.
        const bool current = r.preset == currentRow, hover = r.preset == snap.presetHover;
        if (current || hover) {
            cairo_rectangle(cr, r.x - 3.0, r.y, r.w + 6.0, r.h);
            // Hover decides the fill when both apply; the current preset is still told by its
            // yellow text.
            rgb(cr, hover ? 60 : 44, hover ? 64 : 47, hover ? 74 : 54);
            cairo_fill(cr);
        }
        if (current) rgb(cr, 255, 211, 77);
        else rgb(cr, 220, 222, 226);
        text(cr, fitted(cr, r.text, r.w - 12.0 * grow, false).c_str(), r.x + 10.0 * grow, rowBase, 12.0, false, 0);
    }
}

} // namespace hgui

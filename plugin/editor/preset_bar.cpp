// The preset bar and its list: layout, hit tests and painting.
#include "plugin/editor/preset_bar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "plugin/editor/gui.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/widgets.h"
#include "plugin/factory_presets.h"

namespace hgui {

using qsw::rgb;
using qsw::text;

namespace {

constexpr double LIST_X = PB_X0, LIST_Y = PB_Y1 + 4.0, COLUMN_W = 270.0, ROW_H = 17.0, PAD = 8.0;

std::vector<PresetListRow> buildRows(double grow) {
    const double columnW = COLUMN_W * grow, rowH = ROW_H * grow;
    // Categories in the order they first appear; each with its presets, in bank order.
    std::vector<std::vector<PresetListRow>> groups;
    std::vector<const char*> names;
    for (int32_t i = 0; i < factoryPresetCount(); ++i) {
        const FactoryPreset& p = *factoryPreset(i);
        size_t g = 0;
        while (g < names.size() && std::strcmp(names[g], p.category) != 0) ++g;
        if (g == names.size()) {
            names.push_back(p.category);
            groups.push_back({{-1, p.category, 0, 0, 0, 0}});
        }
        groups[g].push_back({i, p.name, 0, 0, 0, 0});
    }
    size_t total = 0;
    for (const auto& g : groups) total += g.size();
    // The first column takes whole groups up to about half of the lines.
    std::vector<PresetListRow> rows;
    size_t line = 0, column = 0, inColumn = 0;
    for (const auto& g : groups) {
        if (column == 0 && inColumn > 0 && 2 * (line + g.size()) > total + g.size()) {
            column = 1;
            inColumn = 0;
        }
        for (PresetListRow r : g) {
            r.x = LIST_X + PAD + double(column) * columnW;
            r.y = LIST_Y + PAD + double(inColumn) * rowH;
            r.w = columnW - 2.0 * PAD;
            r.h = rowH;
            rows.push_back(r);
            ++inColumn;
            ++line;
        }
    }
    return rows;
}

// Fits s into width at size 12: shortened with an ellipsis where it does not.
std::string fitted(cairo_t* cr, std::string s, double width, bool bold) {
    if (qsw::measure(cr, s.c_str(), 12.0, bold).x_advance <= width) return s;
    while (!s.empty() && qsw::measure(cr, (s + "...").c_str(), 12.0, bold).x_advance > width) s.pop_back();
    return s + "...";
}

void arrow(cairo_t* cr, double cx, double cy, bool left) {
    const double d = left ? -1.0 : 1.0;
    cairo_move_to(cr, cx + 4.0 * d, cy);
    cairo_line_to(cr, cx - 3.0 * d, cy - 5.0);
    cairo_line_to(cr, cx - 3.0 * d, cy + 5.0);
    cairo_close_path(cr);
    cairo_fill(cr);
}

} // namespace

BarPart hitPresetBar(double lx, double ly) noexcept {
    if (ly < PB_Y0 || ly > PB_Y1 || lx < PB_X0 || lx > PB_X1) return BarPart::Outside;
    if (lx < PB_X0 + PB_ARROW) return BarPart::Prev;
    if (lx > PB_X1 - PB_ARROW) return BarPart::Next;
    return BarPart::Name;
}

double presetListGrowth(double t, double minPx) noexcept {
    return t > 0.0 ? std::max(1.0, minPx / (12.0 * t)) : 1.0;
}

std::vector<PresetListRow> presetListRows(double grow) { return buildRows(grow); }

void presetListBox(double grow, double& x0, double& y0, double& x1, double& y1) {
    x0 = LIST_X;
    y0 = LIST_Y;
    x1 = LIST_X;
    y1 = LIST_Y;
    for (const PresetListRow& r : presetListRows(grow)) {
        x1 = std::max(x1, r.x + r.w + PAD);
        y1 = std::max(y1, r.y + r.h + PAD);
    }
}

int32_t hitPresetList(double grow, double lx, double ly) {
    double x0, y0, x1, y1;
    presetListBox(grow, x0, y0, x1, y1);
    if (lx < x0 || lx > x1 || ly < y0 || ly > y1) return -2;
    for (const PresetListRow& r : presetListRows(grow))
        if (lx >= r.x && lx < r.x + r.w && ly >= r.y && ly < r.y + r.h) return r.preset;
    return -1;
}

int32_t presetStep(int32_t current, int32_t delta) noexcept {
    const int32_t n = factoryPresetCount();
    if (n <= 0) return -1;
    if (current < 0 || current >= n) return delta > 0 ? 0 : n - 1;
    return ((current + delta) % n + n) % n;
}

void paintPresetBar(cairo_t* cr, const PaintSnapshot& snap) {
    // The bar: a dark field with the arrows at its ends and the name between them.
    cairo_rectangle(cr, PB_X0, PB_Y0, PB_X1 - PB_X0, PB_Y1 - PB_Y0);
    rgb(cr, 14, 15, 18);
    cairo_fill_preserve(cr);
    rgb(cr, snap.presetListOpen ? 255 : 70, snap.presetListOpen ? 211 : 74, snap.presetListOpen ? 77 : 82);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    const double cy = (PB_Y0 + PB_Y1) / 2.0, base = PB_Y1 - 5.0;
    rgb(cr, 200, 203, 210);
    arrow(cr, PB_X0 + PB_ARROW / 2.0, cy, true);
    arrow(cr, PB_X1 - PB_ARROW / 2.0, cy, false);
    const FactoryPreset* preset = factoryPreset(snap.preset);
    std::string name = preset ? preset->name : "(no preset)";
    const double room = PB_X1 - PB_X0 - 2.0 * PB_ARROW - 8.0;
    const std::string mark = preset && snap.presetModified ? " *" : "";
    name = fitted(cr, name, room - qsw::measure(cr, mark.c_str(), 12.0, true).x_advance, preset != nullptr) + mark;
    if (preset) rgb(cr, 255, 211, 77);
    else rgb(cr, 141, 145, 154);
    text(cr, name.c_str(), (PB_X0 + PB_X1) / 2.0, base, 12.0, preset != nullptr, 1);
    if (!snap.presetListOpen) return;

    // The list, over the strip and the plot, in the editor's own window.
    double dx = 1.0, dy = 0.0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    const double grow = presetListGrowth(std::hypot(dx, dy), qsw::minTextPx());
    double x0, y0, x1, y1;
    presetListBox(grow, x0, y0, x1, y1);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    rgb(cr, 20, 22, 26);
    cairo_fill_preserve(cr);
    rgb(cr, 255, 211, 77);
    cairo_stroke(cr);
    for (const PresetListRow& r : presetListRows(grow)) {
        const double rowBase = r.y + r.h - 4.0 * grow;
        if (r.preset < 0) {
            rgb(cr, 120, 126, 138);
            text(cr, r.text, r.x, rowBase, 11.0, true, 0);
            continue;
        }
        const bool current = r.preset == snap.preset, hover = r.preset == snap.presetHover;
        if (current || hover) {
            cairo_rectangle(cr, r.x - 3.0, r.y, r.w + 6.0, r.h);
            rgb(cr, hover ? 60 : 44, hover ? 64 : 47, hover ? 74 : 54);
            cairo_fill(cr);
        }
        if (current) rgb(cr, 255, 211, 77);
        else rgb(cr, 220, 222, 226);
        text(cr, fitted(cr, r.text, r.w - 12.0 * grow, false).c_str(), r.x + 10.0 * grow, rowBase, 12.0, false, 0);
    }
}

} // namespace hgui

namespace hgui {

bool Gui::presetClick(double x, double y) {
    const double t = lowerScale();
    if (t <= 0.0) return false;
    const double lx = x / t, ly = (y - PANEL_H * panelScale()) / t;
    if (presetListOpen) {
        // An open list takes the click: a preset loads, anything else just closes it.
        const int32_t hit = hitPresetList(presetListGrowth(t, qsw::MIN_TEXT_PX * uiScale), lx, ly);
        if (hit == -1) return true; // a category title or the list's margin: stays open
        presetListOpen = false;
        presetHover = -1;
        if (hit >= 0 && loadPreset) loadPreset(hit);
        return true;
    }
    const int32_t current = currentPreset ? currentPreset() : -1;
    switch (hitPresetBar(lx, ly)) {
    case BarPart::Prev:
        if (loadPreset) loadPreset(presetStep(current, -1));
        return true;
    case BarPart::Next:
        if (loadPreset) loadPreset(presetStep(current, 1));
        return true;
    case BarPart::Name:
        presetListOpen = true;
        presetHover = -1;
        return true;
    case BarPart::Outside:
        break;
    }
    return false;
}

bool Gui::presetMotion(double x, double y) {
    const double t = lowerScale();
    if (t <= 0.0) return false;
    const double grow = presetListGrowth(t, qsw::MIN_TEXT_PX * uiScale);
    const int32_t hit = hitPresetList(grow, x / t, (y - PANEL_H * panelScale()) / t);
    const int32_t old = presetHover;
    presetHover = hit >= 0 ? hit : -1;
    return presetHover != old;
}

} // namespace hgui

// The preset bar in the strip's header row (previous, name with a changed mark, list,
// next) and the list of presets grouped by category that opens under it. Lower-area units.
#pragma once

#include <cairo.h>

#include "plugin/editor/widgets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hgui {

struct PaintSnapshot;

/// The bar's box in the header row at text growth 1, and its three parts. Its buttons (save,
/// rename, delete) sit right of it, up to PB_BUTTONS_X1; grown texts widen them and the
/// name part gives up that room.
inline constexpr double PB_X0 = 224.0, PB_X1 = 540.0, PB_Y0 = 4.0, PB_Y1 = 24.0, PB_ARROW = 22.0;
inline constexpr double PB_BUTTONS_X1 = 760.0;

enum class BarPart { Outside, Prev, Name, Next, Save, Rename, Delete };
/// The part at (lx, ly) with the texts grown by grow.
BarPart hitPresetBar(double lx, double ly, double grow = 1.0) noexcept;
/// Right edge of the bar's name part at growth grow.
double presetBarRight(double grow) noexcept;
/// The box of button b (0 save, 1 rename, 2 delete) at growth grow.
void presetButtonBox(int32_t b, double grow, double& x0, double& x1) noexcept;

/// One line of the open list: a category title or note (preset -1), a preset (its place in
/// the ordered list: factory presets first, then the user presets), or a scroll row of the
/// user group (-3 up, -4 down).
struct PresetListRow {
    int32_t preset;
    const char* text;
    double x, y, w, h;
    bool note = false;  // a hint in place of presets, drawn dim
};
inline constexpr int32_t LIST_SCROLL_UP = -3, LIST_SCROLL_DOWN = -4;
inline constexpr const char* USER_GROUP = "User";

/// How much the list's texts grow at lower-area scale t to stay readable (1: not at all)
/// with texts of at least minPx device pixels; its lines and columns grow with them.
double presetListGrowth(double t, double minPx = qsw::MIN_TEXT_PX) noexcept;
/// The list's lines: the factory categories in two columns, in bank order, never split over
/// columns; the user presets (names as listed, sorted) in a third column under "User",
/// from the `scroll`-th on where they do not all fit.
std::vector<PresetListRow> presetListRows(double grow, const std::vector<std::string>& user = {},
                                          int32_t scroll = 0);
/// The list's box (background) around all rows.
void presetListBox(double grow, const std::vector<std::string>& user, int32_t scroll, double& x0, double& y0,
                   double& x1, double& y1);
inline void presetListBox(double grow, double& x0, double& y0, double& x1, double& y1) {
    presetListBox(grow, {}, 0, x0, y0, x1, y1);
}
/// The row's preset under (lx, ly) in the open list: a preset, LIST_SCROLL_UP/DOWN, -1 on a
/// title or the background, -2 outside.
int32_t hitPresetList(double grow, double lx, double ly, const std::vector<std::string>& user = {},
                      int32_t scroll = 0);
/// How many user presets the list shows at once at growth grow.
int32_t userRowsShown(double grow) noexcept;

/// Position before / after `current` in a list of `total` presets (wrapping; from none: the
/// last / the first); -1 for an empty list. total defaults to the factory bank.
int32_t presetStep(int32_t current, int32_t delta, int32_t total = -1) noexcept;

/// The bar, and the list when open, drawn over everything else (lower-area units).
void paintPresetBar(cairo_t* cr, const PaintSnapshot& snap);

} // namespace hgui

// The preset bar in the strip's header row (previous, name with a changed mark, list,
// next) and the list of presets grouped by category that opens under it. Lower-area units.
#pragma once

#include <cairo.h>

#include "plugin/editor/widgets.h"

#include <cstdint>
#include <vector>

namespace hgui {

struct PaintSnapshot;

/// The bar's box in the header row, and its three parts.
inline constexpr double PB_X0 = 224.0, PB_X1 = 540.0, PB_Y0 = 4.0, PB_Y1 = 24.0, PB_ARROW = 22.0;

enum class BarPart { Outside, Prev, Name, Next };
BarPart hitPresetBar(double lx, double ly) noexcept;

/// One line of the open list: a category title (preset -1) or a preset.
struct PresetListRow {
    int32_t preset;
    const char* text;
    double x, y, w, h;
};
/// How much the list's texts grow at lower-area scale t to stay readable (1: not at all)
/// with texts of at least minPx device pixels; its lines and columns grow with them.
double presetListGrowth(double t, double minPx = qsw::MIN_TEXT_PX) noexcept;
/// The list's lines in two columns, categories in bank order, never split over columns.
std::vector<PresetListRow> presetListRows(double grow);
/// The list's box (background) around all rows.
void presetListBox(double grow, double& x0, double& y0, double& x1, double& y1);
/// The preset under (lx, ly) in the open list; -1 on a title or the background; -2 outside.
int32_t hitPresetList(double grow, double lx, double ly);

/// Bank position before / after `current` (wrapping; from none: the last / the first).
int32_t presetStep(int32_t current, int32_t delta) noexcept;

/// The bar, and the list when open, drawn over everything else (lower-area units).
void paintPresetBar(cairo_t* cr, const PaintSnapshot& snap);

} // namespace hgui

// The box under the preset bar that asks for a preset's name or for a confirmation: layout,
// hit test and painting (lower-area units, grown with the texts like the preset list).
#pragma once

#include <cairo.h>

#include "plugin/editor/preset_actions.h"

namespace hgui {

enum class DialogPart { Outside, Inside, Field, Confirm, Cancel };

/// The box; the field (Save and Rename only); the confirm and cancel buttons.
struct DialogLayout {
    double x0, y0, x1, y1;
    double fieldX0, fieldY0, fieldX1, fieldY1;
    double confirmX0, cancelX0, buttonW, buttonY0, buttonY1;
};
DialogLayout presetDialogLayout(double grow) noexcept;
DialogPart hitPresetDialog(const PresetDialog& d, double grow, double lx, double ly) noexcept;
bool dialogHasField(DialogKind k) noexcept;

/// Nothing while closed.
void paintPresetDialog(cairo_t* cr, const PresetDialog& d, double grow);

} // namespace hgui

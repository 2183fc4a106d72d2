// The editor's painters: pure functions of a cairo context and a snapshot of values.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "plugin/editor/gui.h"

namespace hgui {

/// Jack marker and the nine knob pointers, drawn in panel units.
void paintPanelMarks(cairo_t* cr, const PaintSnapshot& snap);
/// Header band, switches, power-amp meter, BLEND/INPUT/OUTPUT knobs and the reference line,
/// drawn in lower-area units.
void paintStrip(cairo_t* cr, const PaintSnapshot& snap);

/// Baselines under the INPUT and OUTPUT knobs (lower-area units), from measured text:
/// the knobs' sub texts, the input-reference line, and the lowest ink of that line.
struct StripRows {
    double knobSub, reference, referenceBottom;
};
StripRows stripRows(cairo_t* cr);

/// The input-reference line under INPUT, drawn over the top of the plot region.
void paintReferenceLine(cairo_t* cr, const PaintSnapshot& snap);

/// Level axis of the response plot, dB.
struct PlotRange {
    double lo, hi, step;
};
PlotRange plotRange(const std::vector<double>& current, const std::vector<double>& service);
/// Plot region (lower-area units; it translates itself below the strip).
void paintResponse(cairo_t* cr, bool speaker, const std::vector<double>& current,
                   const std::vector<double>& service);
/// The parameters the curves depend on, as text (jack, tone, EQ, taper, speaker).
std::string plotKeyOf(const double p[16]);

/// The value readout for the hovered (or dragged) knob; empty when none applies.
std::string readoutText(const PaintSnapshot& snap);
/// Sub texts of the INPUT, OUTPUT and BLEND knobs.
std::string inputText(double millivolts);
std::string blendText(double percent);
std::string outputText(double db);

} // namespace hgui

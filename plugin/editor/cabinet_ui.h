// The cabinet section of the editor (a band at the top of the response plot: cabinet
// choice, the loaded IR with previous/next, its level and cuts), the file browser drawn
// over the editor, and the state of a file drop. Lower-area units unless said otherwise.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/cabinet.h"
#include "plugin/editor/ir_files.h"

namespace hgui {

/// Parameters of the cabinet stage: the speaker switch and the four cabinet controls.
inline constexpr int32_t P_SPEAKER_ON = 13, P_CABINET = 18, P_IR_LEVEL = 19, P_IR_LOW_CUT = 20,
                         P_IR_HIGH_CUT = 21;

/// The band's height; it starts under the input-reference line, at 150 or lower.
inline constexpr double CAB_BAND_H = 36.0;
/// The band's top for the text sizes of this paint.
double cabinetBandTop(cairo_t* cr);

/// A clickable part of the last paint, in lower-area units.
struct HitBox {
    int32_t id;
    double x0, y0, x1, y1;
    bool contains(double x, double y) const noexcept { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};
int32_t hitOf(const std::vector<HitBox>& boxes, double x, double y) noexcept; // -1: none

/// s at a design size, shortened with an ellipsis (by whole UTF-8 characters) to fit `room`.
std::string fittedText(cairo_t* cr, std::string s, double room, double size, bool bold);

/// Parts of the band.
enum CabPart : int32_t { CAB_OFF, CAB_MODEL, CAB_IR, CAB_PREV, CAB_NAME, CAB_NEXT, CAB_BROWSE,
                         CAB_LEVEL, CAB_LOW_CUT, CAB_HIGH_CUT };

/// What a paint of the band shows.
struct CabinetPaint {
    double speaker = 0.0, choice = 0.0, level = 0.0, lowCut = 20.0, highCut = 20000.0;
    bool hasChoice = false;  // the cabinet controls exist (parameters 18-21)
    CabinetInfo info;
    std::string error;       // shown in place of the name while set
    int32_t hover = -1;      // the CabPart under the pointer
};
/// Draws the band with its top at `top` and returns its clickable parts.
std::vector<HitBox> paintCabinetBand(cairo_t* cr, double top, const CabinetPaint& c);

/// Texts of the band's values.
std::string irLevelText(double db);
std::string lowCutText(double hz);
std::string highCutText(double hz);
/// "48 kHz · 0.50 s · stereo"
std::string irDetailsText(const CabinetInfo& info);

/// Parts of the browser: the close button, the scrollbar's track above and below its
/// thumb, the box itself; then places from BR_PLACE and rows from BR_ROW on.
enum BrowserPart : int32_t { BR_CLOSE, BR_PAGE_UP, BR_PAGE_DOWN, BR_BOX, BR_PLACE = 100, BR_ROW = 1000 };

struct FileBrowser {
    bool open = false;
    std::string dir;
    std::vector<FolderEntry> rows;  // ".." first unless at the root, then the listing
    std::vector<Place> places;
    std::string error;              // the last folder that could not be opened
    int32_t scroll = 0;             // first row shown
    int32_t visible = 1;            // rows that fit, from the last paint
    std::string chosen;             // the file loaded last from here, highlighted
    int32_t lastClickRow = -1;
    double lastClickTime = -1.0;    // X server time, seconds
    unsigned long focusBefore = 0;  // the window that had the keyboard before it opened
    int32_t hover = -1;             // the part under the pointer
};
/// Draws the browser over everything (texts grown by `grow`) and returns its parts.
std::vector<HitBox> paintFileBrowser(cairo_t* cr, FileBrowser& b, double grow);

/// An XDND drop under way.
struct DropState {
    unsigned long source = 0;  // the dragging window; 0: none
    unsigned long target = 0;  // the window the source sends to: ours or the one we proxy
    bool offersFiles = false;  // text/uri-list is among its types
    bool awaitingData = false; // the selection was asked for
    unsigned long time = 0;
};

/// Everything the editor keeps of the cabinet section between events and paints.
struct CabinetUi {
    FileBrowser browser;
    std::vector<HitBox> bandHits, browserHits;
    int32_t hover = -1;
    int32_t dragPart = -1;          // a value field being dragged
    double dragStartY = 0.0, dragStartPos = 0.0;
    int32_t lastClickPart = -1;
    double lastClickTime = -1.0;
    uint64_t seenSerial = ~uint64_t(0);
    std::string error;              // on show until errorUntil (steady clock)
    double errorUntil = 0.0;
    DropState drop;
};

} // namespace hgui

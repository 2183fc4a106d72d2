// The embedded front-panel photos: progressive JPEGs of the same panel, 1800 x 227 and
// 3600 x 454 (drawn at twice the resolution for high-density screens), RGB.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

extern const unsigned char HPANEL_JPG[];
extern const std::size_t HPANEL_JPG_SIZE;
extern const unsigned char HPANEL2X_JPG[];
extern const std::size_t HPANEL2X_JPG_SIZE;

namespace hgui {

enum class PanelPhoto { X1, X2 };

/// The photo to show in a window `width` pixels wide: the 1x one while the panel band is
/// at most 1800 pixels wide (it is only scaled down), the 2x one above.
inline PanelPhoto photoFor(int32_t width) noexcept { return width > 1800 ? PanelPhoto::X2 : PanelPhoto::X1; }
inline int photoWidth(PanelPhoto which) noexcept { return which == PanelPhoto::X2 ? 3600 : 1800; }

/// Decodes one photo into a new RGB24 image surface; null when decoding fails.
cairo_surface_t* decodePanel(PanelPhoto which = PanelPhoto::X1) noexcept;

} // namespace hgui

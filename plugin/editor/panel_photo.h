// The embedded front-panel photo (a progressive JPEG, 1800 x 227, RGB).
#pragma once

#include <cairo.h>

#include <cstddef>

extern const unsigned char HPANEL_JPG[];
extern const std::size_t HPANEL_JPG_SIZE;

namespace hgui {

/// Decodes HPANEL_JPG into a new RGB24 image surface; null when decoding fails.
cairo_surface_t* decodePanel() noexcept;

} // namespace hgui

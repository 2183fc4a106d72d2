// Reading pixels back from cairo image surfaces in the editor tests.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>

struct Rgb {
    int r = 0, g = 0, b = 0;
    double luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
    bool near(int R, int G, int B, int tol) const {
        return std::abs(r - R) <= tol && std::abs(g - G) <= tol && std::abs(b - B) <= tol;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

/// The pixel containing window point (x, y) of an RGB24 or ARGB32 image surface.
inline Rgb pixel(cairo_surface_t* img, double x, double y) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
    if (ix < 0 || iy < 0 || ix >= w || iy >= h) return {-1, -1, -1};
    const unsigned char* row = cairo_image_surface_get_data(img) + iy * cairo_image_surface_get_stride(img);
    const uint32_t v = reinterpret_cast<const uint32_t*>(row)[ix];
    return {int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff)};
}

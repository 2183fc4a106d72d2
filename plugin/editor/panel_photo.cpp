// Decoding of the embedded panel photos with stb_image (JPEG only, private copy).
#include "plugin/editor/panel_photo.h"

#include <cstdint>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace hgui {

// Decodes the chosen JPEG to packed RGB bytes in memory, then repacks them row by row into a cairo
// surface. The caller owns the surface and must destroy it; the decoder's buffer is freed here on
// each path that obtained one. Asking for 3 channels fixes the source step at three bytes,
// whatever count n reports.
cairo_surface_t* decodePanel(PanelPhoto which) noexcept {
    const bool x2 = which == PanelPhoto::X2;
    int w = 0, h = 0, n = 0;
    unsigned char* rgb = stbi_load_from_memory(x2 ? HPANEL2X_JPG : HPANEL_JPG,
                                               int(x2 ? HPANEL2X_JPG_SIZE : HPANEL_JPG_SIZE), &w, &h, &n, 3);
    if (!rgb) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        // A failed create still returns a surface object, in an error state.
        cairo_surface_destroy(s);
        stbi_image_free(rgb);
        return nullptr;
    }
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        // Rows are found by stride, which may exceed w * 4. Bytes 10 20 30 (hex) become the word
        // 0xff102030.
        auto* row = reinterpret_cast<uint32_t*>(dst + std::ptrdiff_t(y) * stride);
        const unsigned char* src = rgb + std::ptrdiff_t(y) * w * 3;
        for (int x = 0; x < w; ++x, src += 3)
            row[x] = 0xff000000u | uint32_t(src[0]) << 16 | uint32_t(src[1]) << 8 | uint32_t(src[2]);
    }
    // Tells cairo the pixels were changed behind its back.
    cairo_surface_mark_dirty(s);
    stbi_image_free(rgb);
    return s;
}

} // namespace hgui

/*
 * Attaches class, process, machine and icon properties to an existing X11 window. Each property is
 * prepared and set on its own, so one that cannot be built is skipped and the others still go out.
 * Icons travel from PNG bytes in memory through readPng and cairo into one vector, which is sent
 * in a single request at the end.
 */
#include "tools/hostkit/window_identity.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <limits.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The application's icons (assets/icons), embedded at build time: the window needs no file.
extern const unsigned char SORVANE_ICON_48[];
extern const std::size_t SORVANE_ICON_48_SIZE;
extern const unsigned char SORVANE_ICON_128[];
extern const std::size_t SORVANE_ICON_128_SIZE;

namespace {

struct PngBytes {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
    auto* in = static_cast<PngBytes*>(closure);
    // pos stays at or below size, so the subtraction cannot wrap. With size 100 and pos 96, a
    // request for 8 bytes fails and pos stays 96.
    if (in->size - in->pos < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, in->data + in->pos, length);
    in->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

/// Appends one icon as _NET_WM_ICON wants it: width, height, then rows of non-premultiplied
/// ARGB, each in a long (the property's 32-bit items are longs to Xlib).
void appendIcon(std::vector<unsigned long>& out, const unsigned char* png, std::size_t size) {
    PngBytes in{png, size};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &in);
    const cairo_format_t format = cairo_image_surface_get_format(s);
    // cairo reports a failed decode through an error surface, not null, so the status is checked
    // before pixels are read and the destroy below runs either way.
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
        cairo_surface_flush(s);
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        out.push_back(static_cast<unsigned long>(w));
        out.push_back(static_cast<unsigned long>(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
                // RGB24 leaves the top byte undefined, so the pixel counts as opaque.
                const uint32_t a = format == CAIRO_FORMAT_RGB24 ? 255u : p >> 24;
                // Undoes cairo's premultiplied alpha, rounding to nearest: a = 128, c = 64 gives
                // (16320 + 64) / 128 = 128. Zero alpha yields 0 instead of a division by zero.
                auto un = [a](uint32_t c) { return a ? (c * 255 + a / 2) / a : 0u; };
                out.push_back((a << 24) | (un((p >> 16) & 255) << 16) | (un((p >> 8) & 255) << 8) | un(p & 255));
            }
    }
    cairo_surface_destroy(s);
}

}  // namespace

void setWindowIdentity(Display* dpy, unsigned long window) {
    if (XClassHint* cls = XAllocClassHint()) {
        char name[] = "sorvane-q729", klass[] = "Sorvane-q729";
        cls->res_name = name;
        cls->res_class = klass;
        XSetClassHint(dpy, window, cls);
        XFree(cls);
    }

    // Format 32 makes Xlib read a long, so the pid is widened first; a plain int would be read
    // past its end where long is 64 bits.
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // A process id means something only with the machine it runs on.
    char host[HOST_NAME_MAX + 1] = {};
    // The last byte is held back because a truncated name may arrive without its terminator.
    if (gethostname(host, sizeof host - 1) == 0) {
        char* list[] = {host};
        XTextProperty text{};
        if (XStringListToTextProperty(list, 1, &text)) {
            XSetWMClientMachine(dpy, window, &text);
            XFree(text.value);
        }
    }

    std::vector<unsigned long> icons;
    appendIcon(icons, SORVANE_ICON_48, SORVANE_ICON_48_SIZE);
    appendIcon(icons, SORVANE_ICON_128, SORVANE_ICON_128_SIZE);
    // If neither icon decoded, the property is left as it was.
    if (!icons.empty())
        XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(icons.data()), int(icons.size()));
}

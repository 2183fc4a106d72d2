// Reads the desktop's scale settings from the X resource database and the environment.
#include "plugin/editor/screen_scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugin/editor/layout.h"

namespace hgui {

namespace {

// A positive number (the whole text), or 0.
double parsePositive(const char* text) noexcept {
    if (!text || !*text) return 0.0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // strtod also accepts inf and nan and stops at the first foreign character, so these are
    // turned down here: "2 " gives 2, "96dpi" gives 0.
    if (!end || end == text || *end || !std::isfinite(v) || v <= 0.0) return 0.0;
    return v;
}

} // namespace

double roundScale(double raw) noexcept {
    if (!std::isfinite(raw) || raw <= 0.0) return MIN_SCALE;
    // Halves, ties down: a window a step too small is better than one that does not fit.
    const double halves = std::ceil(raw * 2.0 - 0.5);
    // Subtracting 0.5 before ceil sends ties down: 1.25 gives ceil(2.0) = 2 halves, so 1, while
    // 1.26 gives ceil(2.02) = 3 halves, so 1.5.
    return std::clamp(halves / 2.0, MIN_SCALE, MAX_SCALE);
}

double scaleFromSettings(const char* gdkScale, const char* xftDpi) noexcept {
    const double gdk = parsePositive(gdkScale);
    // A value below 1, such as 0.5, or an invalid text falls through to the dpi, where 144 gives
    // 1.5.
    if (gdk >= 1.0) return roundScale(gdk);
    const double dpi = parsePositive(xftDpi);
    return dpi > 0.0 ? roundScale(dpi / 96.0) : MIN_SCALE;
}

const char* xftDpiResource(Display* display, char* buf, unsigned size) noexcept {
    if (!display || !buf || size == 0) return nullptr;
    const char* resources = XResourceManagerString(display);
    if (!resources) return nullptr;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    if (!db) return nullptr;
    char* type = nullptr;
    XrmValue value{};
    const char* found = nullptr;
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr && type &&
        std::strcmp(type, "String") == 0) {
        // value.addr points into db, so the text is copied before the database is destroyed.
        // strncpy leaves a cut text unterminated, hence the explicit zero.
        std::strncpy(buf, value.addr, size - 1);
        buf[size - 1] = '\0';
        found = buf;
    }
    XrmDestroyDatabase(db);
    return found;
}

double screenScale(Display* display) noexcept {
    // Must outlive the call below, which reads the text through the returned pointer.
    char dpi[32];
    return scaleFromSettings(std::getenv("GDK_SCALE"), xftDpiResource(display, dpi, sizeof dpi));
}

double openingWidth(Display* display, double scale, double minWidth) noexcept {
    double width = std::round(1200.0 * scale);
    if (display) {
        const int screen = DefaultScreen(display);
        const double sw = DisplayWidth(display, screen), sh = DisplayHeight(display, screen);
        // The height limit is turned into a width by the aspect and the tighter limit decides: a
        // 1920-wide screen with height to spare allows 1728.
        const double fit = std::floor(0.9 * std::min(sw, sh * ASPECT_W / ASPECT_H));
        if (fit > 0.0) width = std::min(width, fit);
    }
    // Applied last, so minWidth wins even over the screen's limit.
    return std::max(width, minWidth);
}

} // namespace hgui

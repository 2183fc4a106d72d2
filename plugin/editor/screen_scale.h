// The editor's scale on a screen: how many device pixels stand for one pixel of the
// 1200-pixel-wide default editor.
#pragma once

struct _XDisplay;

namespace hgui {

inline constexpr double MIN_SCALE = 1.0;
inline constexpr double MAX_SCALE = 4.0;

/// Rounds a raw scale to the editor's steps: the nearest multiple of 0.5, a tie going to
/// the smaller one (1.25 gives 1, 1.26 gives 1.5, 1.75 gives 1.5), within 1 to 4. A raw
/// scale that is not a positive number gives 1.
double roundScale(double raw) noexcept;

/// The scale from the desktop's settings: GDK_SCALE when it holds a number of at least 1
/// (the user asked for that window scale), otherwise Xft.dpi / 96; both rounded by
/// roundScale. gdkScale and xftDpi are the raw texts, null when unset.
double scaleFromSettings(const char* gdkScale, const char* xftDpi) noexcept;

/// The Xft.dpi resource of the connection's resource database (what xrdb loaded when the
/// connection was opened), copied into buf; null when there is none.
const char* xftDpiResource(_XDisplay* display, char* buf, unsigned size) noexcept;

/// scaleFromSettings with the process's GDK_SCALE and the connection's Xft.dpi.
double screenScale(_XDisplay* display) noexcept;

/// The width the editor opens at on the connection's default screen: 1200 x scale, made
/// smaller when that would not fit in nine tenths of the screen (width, and height at the
/// editor's aspect), but never below minWidth.
double openingWidth(_XDisplay* display, double scale, double minWidth) noexcept;

} // namespace hgui

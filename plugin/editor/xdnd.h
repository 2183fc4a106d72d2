// Dropping files on the editor from a file manager (XDND, version 5): the window's
// announcement; the protocol itself runs in Gui::dropEvent.
#pragma once

struct _XDisplay;

namespace hgui {

inline constexpr long XDND_VERSION = 5;

/// Marks the window as a drop target (XdndAware). Sources find it by walking down from the
/// root to the deepest window under the pointer that carries the mark, so a host's child
/// window is found too.
void announceDrops(_XDisplay* display, unsigned long window) noexcept;

} // namespace hgui

// A one-line text field drawn in the editor: UTF-8 text, a caret, and the editing keys.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hgui {

struct TextField {
    std::string text;             // valid UTF-8, no control characters
    size_t caret = 0;             // byte offset, always on a character boundary
    static constexpr size_t MAX_BYTES = 160;

    /// Replaces the text (invalid UTF-8 and control characters dropped); caret at the end.
    void set(std::string_view s);
    /// Inserts at the caret what is valid and printable of s, up to MAX_BYTES in all.
    /// True when the text changed.
    bool insert(std::string_view s);
    bool backspace();             // the character before the caret
    bool erase();                 // the character after it
    bool left();
    bool right();
    bool home();
    bool end();
};

enum class FieldKey { Ignored, Edited, Confirm, Cancel };

/// One key press on the field: its keysym and the text it types (UTF-8; empty for none).
FieldKey fieldKey(TextField& f, unsigned long keysym, std::string_view typed);

/// The UTF-8 text of a keysym that stands for one printable character, else empty
/// (Latin-1 keysyms and the Unicode keysyms 0x1000000 + code point).
std::string keysymText(unsigned long keysym);

/// Draws the field in the box (current user units; the text at design size 12), with the
/// caret when focused. The text scrolls sideways to keep the caret in view.
void paintTextField(cairo_t* cr, const TextField& f, double x0, double y0, double x1, double y1, bool focused);

} // namespace hgui

// The text field's editing and drawing.
#include "plugin/editor/text_field.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>

#include "plugin/editor/widgets.h"

namespace hgui {

namespace {

// Length of the UTF-8 sequence starting at s[i] when it is valid and printable; 0 otherwise.
size_t printableAt(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // Plain ASCII from space to ~ passes; tabs, line feeds and DEL do not.
    if (c < 0x80) return c >= 0x20 && c != 0x7f ? 1 : 0;
    size_t n = 0;
    uint32_t cp = 0;
    // The lead byte gives the sequence's length and the code point's top bits. A stray
    // continuation byte matches none of the patterns and gives 0.
    if ((c & 0xe0) == 0xc0) n = 2, cp = c & 0x1f;
    else if ((c & 0xf0) == 0xe0) n = 3, cp = c & 0x0f;
    else if ((c & 0xf8) == 0xf0) n = 4, cp = c & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xc0) != 0x80) return 0;
        // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
        cp = cp << 6 | (b(i + k) & 0x3f);
    }
    // The smallest code point that needs n bytes, indexed by n. The bytes c0 80 decode to 0, below
    // 0x80, and are refused.
    static constexpr uint32_t LEAST[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < LEAST[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0; // overlong, surrogate
    if (cp >= 0x80 && cp < 0xa0) return 0;                                          // C1 controls
    if (cp == 0x2028 || cp == 0x2029) return 0;                                     // line breaks
    return n;
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// Encodes without checking cp; keysymText runs printableAt on the result where cp could be a
// control or a surrogate.
std::string utf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xc0 | cp >> 6);
        s += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        s += char(0xe0 | cp >> 12);
        s += char(0x80 | (cp >> 6 & 0x3f));
        s += char(0x80 | (cp & 0x3f));
    } else {
        s += char(0xf0 | cp >> 18);
        s += char(0x80 | (cp >> 12 & 0x3f));
        s += char(0x80 | (cp >> 6 & 0x3f));
        s += char(0x80 | (cp & 0x3f));
    }
    return s;
}

} // namespace

void TextField::set(std::string_view s) {
    text.clear();
    caret = 0;
    // Going through insert gives a preset text the same filter and length limit as typed text, and
    // leaves the caret at its end.
    insert(s);
}

bool TextField::insert(std::string_view s) {
    std::string add;
    for (size_t i = 0; i < s.size();) {
        const size_t n = printableAt(s, i);
        // Only one byte is skipped, so reading picks up again at the next valid character after a
        // bad one.
        if (n == 0) {
            ++i;
            continue;
        }
        // The limit counts bytes but cuts between characters. The first character that does not
        // fit ends the insertion, even if a shorter one follows.
        if (text.size() + add.size() + n > MAX_BYTES) break;
        add.append(s.substr(i, n));
        i += n;
    }
    if (add.empty()) return false;
    // The caret is a byte offset on a character boundary. Every edit and move here keeps it there,
    // so text stays valid UTF-8.
    text.insert(caret, add);
    caret += add.size();
    return true;
}

bool TextField::backspace() {
    if (caret == 0) return false;
    // Steps back to the lead byte, so a two-byte character before the caret goes as a whole: from
    // caret 2 to 0.
    size_t from = caret - 1;
    while (from > 0 && continuation(text[from])) --from;
    text.erase(from, caret - from);
    caret = from;
    return true;
}

bool TextField::erase() {
    if (caret >= text.size()) return false;
    // Takes the character after the caret with its continuation bytes; the caret itself does not
    // move.
    size_t to = caret + 1;
    while (to < text.size() && continuation(text[to])) ++to;
    text.erase(caret, to - caret);
    return true;
}

bool TextField::left() {
    if (caret == 0) return false;
    // Moves at least one byte, then on over continuation bytes to the start of a character.
    do --caret;
    while (caret > 0 && continuation(text[caret]));
    return true;
}

bool TextField::right() {
    if (caret >= text.size()) return false;
    do ++caret;
    while (caret < text.size() && continuation(text[caret]));
    return true;
}

bool TextField::home() {
    const bool moved = caret != 0;
    caret = 0;
    return moved;
}

bool TextField::end() {
    const bool moved = caret != text.size();
    caret = text.size();
    return moved;
}

std::string keysymText(unsigned long keysym) {
    // Keysyms in these two ranges equal their Latin-1 code points; the control codes between them
    // are left out.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) return utf8(uint32_t(keysym));
    // X11 writes other Unicode characters as 0x1000000 plus the code point, up to 0x10ffff.
    if (keysym >= 0x1000000 && keysym <= 0x110ffff) {
        const std::string s = utf8(uint32_t(keysym - 0x1000000));
        // printableAt gives 0 for an unprintable code, which never equals the size of s:
        // 0x100000a, a line feed, gives an empty string.
        return printableAt(s, 0) == s.size() ? s : std::string();
    }
    // The euro has a keysym of its own that lies outside both ranges above.
    if (keysym == XK_EuroSign) return utf8(0x20ac);
    return {};
}

FieldKey fieldKey(TextField& f, unsigned long keysym, std::string_view typed) {
    // Keys with a function are settled before typed is looked at, so text that comes with them is
    // not inserted. Edited also covers mere caret moves; a key that changes nothing, such as Left
    // at the start, is Ignored.
    switch (keysym) {
    case XK_Return:
    case XK_KP_Enter:
    case XK_ISO_Enter:
        return FieldKey::Confirm;
    case XK_Escape:
        return FieldKey::Cancel;
    case XK_BackSpace:
        return f.backspace() ? FieldKey::Edited : FieldKey::Ignored;
    case XK_Delete:
    case XK_KP_Delete:
        return f.erase() ? FieldKey::Edited : FieldKey::Ignored;
    case XK_Left:
    case XK_KP_Left:
        return f.left() ? FieldKey::Edited : FieldKey::Ignored;
    case XK_Right:
    case XK_KP_Right:
        return f.right() ? FieldKey::Edited : FieldKey::Ignored;
    case XK_Home:
    case XK_KP_Home:
        return f.home() ? FieldKey::Edited : FieldKey::Ignored;
    case XK_End:
    case XK_KP_End:
        return f.end() ? FieldKey::Edited : FieldKey::Ignored;
    default:
        break;
    }
    // insert returns false when the text holds nothing printable or the field is full, so such
    // keys count as Ignored.
    return !typed.empty() && f.insert(typed) ? FieldKey::Edited : FieldKey::Ignored;
}

void paintTextField(cairo_t* cr, const TextField& f, double x0, double y0, double x1, double y1, bool focused) {
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    qsw::rgb(cr, 8, 9, 11);
    cairo_fill_preserve(cr);
    if (focused) qsw::rgb(cr, 255, 211, 77);
    else qsw::rgb(cr, 90, 94, 104);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    const double pad = 5.0, room = x1 - x0 - 2.0 * pad;
    const double size = qsw::fontSize(cr, 12.0);
    // Width of the text before the caret. With a room of 440 and a caret at 460 the text shifts
    // left by 20, which puts the caret exactly at the right padding.
    const double caretX = qsw::measure(cr, f.text.substr(0, f.caret).c_str(), 12.0, false).x_advance;
    // Scrolled so the caret stays inside the box; text starts at the left edge while it fits.
    const double shift = std::max(0.0, caretX - room);
    // Keeps the clip and the caret's line width from reaching what the caller draws next. The clip
    // lies one unit inside the box, so scrolled text does not cover the border.
    cairo_save(cr);
    cairo_rectangle(cr, x0 + 1.0, y0 + 1.0, x1 - x0 - 2.0, y1 - y0 - 2.0);
    cairo_clip(cr);
    const double base = (y0 + y1) / 2.0 + 0.36 * size;
    qsw::rgb(cr, 235, 237, 240);
    if (!f.text.empty()) {
        // text() places the ink, the caret counts from the origin: start the ink at its bearing.
        const double bearing = qsw::measure(cr, f.text.c_str(), 12.0, false).x_bearing;
        qsw::text(cr, f.text.c_str(), x0 + pad - shift + bearing, base, 12.0, false, 0);
    }
    if (focused) {
        const double cx = std::round(x0 + pad - shift + caretX) + 0.5;
        // The caret runs from 0.9 of the font size above the baseline to 0.2 below it, so it grows
        // with the text rather than with the box.
        cairo_move_to(cr, cx, base - 0.9 * size);
        cairo_line_to(cr, cx, base + 0.2 * size);
        qsw::rgb(cr, 255, 211, 77);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

} // namespace hgui

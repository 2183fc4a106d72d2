// The preset dialog's layout and painting.
#include "plugin/editor/preset_dialog.h"

#include <string>

#include "plugin/editor/preset_bar.h"
#include "plugin/editor/widgets.h"

namespace hgui {

using qsw::rgb;
using qsw::text;

namespace {

// Shortened with an ellipsis to fit width at design size `size`.
std::string fit(cairo_t* cr, std::string s, double width, double size, bool bold) {
    if (qsw::measure(cr, s.c_str(), size, bold).x_advance <= width) return s;
    // The dots are measured together with the text, since both must fit. When not even one
    // character fits, s runs empty and the bare dots come back, even if they are wider than width.
    while (!s.empty() && qsw::measure(cr, (s + "...").c_str(), size, bold).x_advance > width) {
        // Whole UTF-8 sequences are removed, so the result never ends in half a character: for a
        // trailing curly quote (e2 80 9c) this takes 9c, the loop takes 80 and the last test takes
        // the lead byte e2.
        s.pop_back();
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xc0) == 0x80) s.pop_back();
        if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xc0) s.pop_back();
    }
    return s + "...";
}

void button(cairo_t* cr, double x0, double y0, double w, double h, const char* label, bool primary) {
    cairo_rectangle(cr, x0, y0, w, h);
    if (primary) rgb(cr, 255, 211, 77);
    else rgb(cr, 44, 47, 54);
    // Fill and outline share one path. The outline's width is whatever the caller has set;
    // paintPresetDialog sets 1.0 before it draws the buttons.
    cairo_fill_preserve(cr);
    rgb(cr, 90, 94, 104);
    cairo_stroke(cr);
    if (primary) rgb(cr, 20, 22, 26);
    else rgb(cr, 214, 217, 222);
    text(cr, label, x0 + w / 2.0, y0 + h - 0.3 * h, 11.0, true, 1);
}

} // namespace

// Asked by both the hit test and the painting, so a field is clickable exactly when it is drawn.
bool dialogHasField(DialogKind k) noexcept { return k == DialogKind::Save || k == DialogKind::Rename; }

// Only sizes and margins grow; the top left corner stays put under the bar. At growth 1 the box
// spans x 224 to 694 and y 28 to 132.
DialogLayout presetDialogLayout(double grow) noexcept {
    DialogLayout l{};
    l.x0 = PB_X0;
    l.y0 = PB_Y1 + 4.0;
    l.x1 = l.x0 + 470.0 * grow;
    l.y1 = l.y0 + 104.0 * grow;
    l.fieldX0 = l.x0 + 10.0 * grow;
    l.fieldX1 = l.x1 - 10.0 * grow;
    l.fieldY0 = l.y0 + 28.0 * grow;
    l.fieldY1 = l.y0 + 50.0 * grow;
    l.buttonW = 84.0 * grow;
    l.buttonY0 = l.y1 - 28.0 * grow;
    l.buttonY1 = l.y1 - 8.0 * grow;
    // The buttons are placed from the right edge inwards, so cancel comes before confirm: at
    // growth 1 cancel starts at 694 - 10 - 84 = 600 and confirm at 600 - 8 - 84 = 508.
    l.cancelX0 = l.x1 - 10.0 * grow - l.buttonW;
    l.confirmX0 = l.cancelX0 - 8.0 * grow - l.buttonW;
    return l;
}

// grow must be the value given to paintPresetDialog, or the tested boxes drift from the drawn
// ones. Edges count as inside.
DialogPart hitPresetDialog(const PresetDialog& d, double grow, double lx, double ly) noexcept {
    if (d.kind == DialogKind::Closed) return DialogPart::Outside;
    const DialogLayout l = presetDialogLayout(grow);
    if (lx < l.x0 || lx > l.x1 || ly < l.y0 || ly > l.y1) return DialogPart::Outside;
    if (ly >= l.buttonY0 && ly <= l.buttonY1) {
        if (lx >= l.cancelX0 && lx <= l.cancelX0 + l.buttonW) return DialogPart::Cancel;
        // A message has no confirm button, so a click there is just Inside; its OK button sits in
        // the cancel box and reports Cancel.
        if (d.kind != DialogKind::Message && lx >= l.confirmX0 && lx <= l.confirmX0 + l.buttonW)
            return DialogPart::Confirm;
    }
    if (dialogHasField(d.kind) && lx >= l.fieldX0 && lx <= l.fieldX1 && ly >= l.fieldY0 && ly <= l.fieldY1)
        return DialogPart::Field;
    return DialogPart::Inside;
}

void paintPresetDialog(cairo_t* cr, const PresetDialog& d, double grow) {
    if (d.kind == DialogKind::Closed) return;
    const DialogLayout l = presetDialogLayout(grow);
    cairo_rectangle(cr, l.x0, l.y0, l.x1 - l.x0, l.y1 - l.y0);
    rgb(cr, 20, 22, 26);
    cairo_fill_preserve(cr);
    rgb(cr, 255, 211, 77);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    const double inner = l.x1 - l.x0 - 20.0 * grow, titleBase = l.y0 + 19.0 * grow;
    std::string title, line, confirm;
    switch (d.kind) {
    case DialogKind::Save:
        title = "Save the sound as a user preset named:";
        confirm = "SAVE";
        break;
    case DialogKind::Rename:
        title = "Rename \u201c" + d.subject + "\u201d to:";
        confirm = "RENAME";
        break;
    case DialogKind::Delete:
        title = "Delete the user preset \u201c" + d.subject + "\u201d?";
        line = "Its file is removed from the preset folder; the sound stays as it is.";
        confirm = "DELETE";
        break;
    case DialogKind::Overwrite:
        title = "A preset named \u201c" + d.subject + "\u201d exists.";
        line = "Replace it with the sound as it is now?";
        confirm = "REPLACE";
        break;
    case DialogKind::Message:
        title = d.subject;
        break;
    case DialogKind::Closed:
        return;
    }
    rgb(cr, 220, 222, 226);
    text(cr, fit(cr, title, inner, 12.0, true).c_str(), l.x0 + 10.0 * grow, titleBase, 12.0, true, 0);
    // The field and the explaining line take the same place in the box, so at most one of them is
    // drawn.
    if (dialogHasField(d.kind)) paintTextField(cr, d.field, l.fieldX0, l.fieldY0, l.fieldX1, l.fieldY1, d.focused);
    else if (!line.empty()) {
        rgb(cr, 170, 174, 184);
        text(cr, fit(cr, line, inner, 11.0, false).c_str(), l.x0 + 10.0 * grow, l.y0 + 43.0 * grow, 11.0, false, 0);
    }
    // With its baseline at 65 the error falls between the field's bottom at 50 and the buttons'
    // top at 76 (growth 1, counted from the box's top).
    if (!d.error.empty()) {
        rgb(cr, 255, 120, 100);
        text(cr, fit(cr, d.error, inner, 11.0, false).c_str(), l.x0 + 10.0 * grow, l.y0 + 65.0 * grow, 11.0, false, 0);
    }
    const double h = l.buttonY1 - l.buttonY0;
    if (d.kind == DialogKind::Message) {
        button(cr, l.cancelX0, l.buttonY0, l.buttonW, h, "OK", true);
        return;
    }
    button(cr, l.confirmX0, l.buttonY0, l.buttonW, h, confirm.c_str(), true);
    button(cr, l.cancelX0, l.buttonY0, l.buttonW, h, "CANCEL", false);
    if (dialogHasField(d.kind) && !d.focused) {
        // Without the keyboard (another window took it) a click in the field takes it back.
        rgb(cr, 120, 126, 138);
        text(cr, "click the field to type", l.x0 + 10.0 * grow, l.buttonY1 - 5.0 * grow, 10.0, false, 0);
    }
}

} // namespace hgui

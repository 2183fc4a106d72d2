// User presets from the editor, driven as a player does: pointer clicks and key presses
// through XTest on the embedded editor, with the preset folder in a scratch XDG_DATA_HOME.
// Saving through the text field, the User group of the list, rename, delete with its
// confirmation, cancelling, errors in the editor, and previous/next across both banks.
#include "tests/editor/x_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/editor/preset_bar.h"
#include "plugin/editor/preset_dialog.h"
#include "plugin/factory_presets.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

using xt::Editor;

// At 1800 x 902 the lower-area scale is 1.5 and the texts do not grow.
class EditorUserPresets : public xt::XFixture {
  protected:
    std::unique_ptr<Editor> e;
    std::string data, folder;

    void SetUp() override {
        char tmpl[] = "/tmp/q729-user-presets-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        data = tmpl;
        folder = data + "/sorvane-q729/presets";
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        XFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        XResizeWindow(dpy, parent, 1800, 902);
        e = std::make_unique<Editor>(mod);
        open(*e, parent, 1800, 902);
        XSetInputFocus(dpy, parent, RevertToParent, CurrentTime); // the host has the keyboard
        XSync(dpy, False);
    }
    void TearDown() override {
        e.reset();
        XFixture::TearDown();
        std::system(("rm -rf '" + data + "'").c_str());
        ::unsetenv("XDG_DATA_HOME");
    }

    void clickAt(double lx, double ly) { click(*e, int(std::lround(1.5 * lx)), int(std::lround(227.0 + 1.5 * ly))); }
    void clickBar(hgui::BarPart part) {
        const double y = (hgui::PB_Y0 + hgui::PB_Y1) / 2.0;
        double x0 = 0.0, x1 = 0.0;
        switch (part) {
        case hgui::BarPart::Prev: return clickAt(hgui::PB_X0 + 8.0, y);
        case hgui::BarPart::Next: return clickAt(hgui::PB_X1 - 8.0, y);
        case hgui::BarPart::Name: return clickAt((hgui::PB_X0 + hgui::PB_X1) / 2.0, y);
        case hgui::BarPart::Save: hgui::presetButtonBox(0, 1.0, x0, x1); break;
        case hgui::BarPart::Rename: hgui::presetButtonBox(1, 1.0, x0, x1); break;
        case hgui::BarPart::Delete: hgui::presetButtonBox(2, 1.0, x0, x1); break;
        case hgui::BarPart::Outside: return;
        }
        clickAt((x0 + x1) / 2.0, y);
    }
    void clickDialog(hgui::DialogPart part) {
        const hgui::DialogLayout l = hgui::presetDialogLayout(1.0);
        const double y = (l.buttonY0 + l.buttonY1) / 2.0;
        if (part == hgui::DialogPart::Confirm) clickAt(l.confirmX0 + l.buttonW / 2.0, y);
        else if (part == hgui::DialogPart::Cancel) clickAt(l.cancelX0 + l.buttonW / 2.0, y);
        else if (part == hgui::DialogPart::Field) clickAt(l.fieldX0 + 20.0, (l.fieldY0 + l.fieldY1) / 2.0);
        else clickAt(1150.0, 400.0); // far outside, over the plot
    }

    /// One key, with Shift where the keymap puts the keysym on the shifted level. A keysym
    /// the keymap lacks is bound to a spare keycode first, as xdotool does.
    void key(KeySym sym) {
        KeyCode code = XKeysymToKeycode(dpy, sym);
        if (code == 0) {
            int lo = 0, hi = 0;
            XDisplayKeycodes(dpy, &lo, &hi);
            code = KeyCode(hi - 1);
            KeySym both[2] = {sym, sym};
            XChangeKeyboardMapping(dpy, code, 2, both, 1);
            XSync(dpy, False);
        }
        const bool shift = XkbKeycodeToKeysym(dpy, code, 0, 0) != sym && XkbKeycodeToKeysym(dpy, code, 0, 1) == sym;
        const KeyCode shiftCode = XKeysymToKeycode(dpy, XK_Shift_L);
        if (shift) XTestFakeKeyEvent(dpy, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(dpy, shiftCode, False, CurrentTime);
        settle(*e);
    }
    void type(const std::string& ascii) {
        for (const char c : ascii) key(KeySym(static_cast<unsigned char>(c)));
    }

    hgui::DialogKind dialog() const { return e->obj()->presetUi.dialog.kind; }
    Window focus() {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(dpy, &w, &revert);
        return w;
    }
    bool editorHasKeys() { return focus() == e->obj()->window; }

    /// The preset names in the folder, from their files' name lines, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        DIR* d = ::opendir(folder.c_str());
        if (!d) return out;
        while (const dirent* f = ::readdir(d)) {
            const std::string n = f->d_name;
            if (n.size() < 11 || n.substr(n.size() - 11) != ".q729preset") continue;
            std::ifstream in(folder + "/" + n);
            std::string line;
            while (std::getline(in, line))
                if (line.rfind("name=", 0) == 0) out.push_back(line.substr(5));
        }
        ::closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::vector<std::string> painted() { return e->painted(); }
    bool shows(const std::string& s) { return e->shows(s); }
    /// Types a name into a fresh save dialog and confirms it with Enter.
    void saveAs(const std::string& name) {
        clickBar(hgui::BarPart::Save);
        ASSERT_EQ(dialog(), hgui::DialogKind::Save);
        for (size_t i = e->obj()->presetUi.dialog.field.text.size(); i > 0; --i) key(XK_BackSpace);
        type(name);
        key(XK_Return);
    }
    std::vector<hgui::PresetListRow> listRows() {
        std::vector<std::string> names;
        for (const UserPreset& p : e->obj()->presetUi.presets) names.push_back(p.name);
        keep = names;
        return hgui::presetListRows(1.0, keep, e->obj()->presetUi.scroll);
    }
    std::vector<std::string> keep; // the names listRows' rows point into
};

TEST_F(EditorUserPresets, SavingTakesTheKeyboardWritesTheFileAndListsItUnderUser) {
    clickBar(hgui::BarPart::Next); // a factory preset on the bar
    e->hostSet(P_TREBLE, 7.5);
    clickBar(hgui::BarPart::Save);
    ASSERT_EQ(dialog(), hgui::DialogKind::Save);
    EXPECT_TRUE(editorHasKeys());
    EXPECT_TRUE(shows("Save the sound as a user preset named:"));

    // Typing with corrections: a wrong letter rubbed out, the caret moved home and back.
    type("unday gigx");
    key(XK_BackSpace);
    key(XK_Home);
    type("S");
    key(XK_End);
    key(XK_Left);
    key(XK_Delete); // the "g"
    type("g");
    EXPECT_EQ(e->obj()->presetUi.dialog.field.text, "Sunday gig");
    key(XK_Return);

    EXPECT_EQ(dialog(), hgui::DialogKind::Closed);
    EXPECT_EQ(focus(), parent) << "the keyboard goes back to the host's window";
    EXPECT_EQ(files(), std::vector<std::string>{"Sunday gig"});
    EXPECT_TRUE(shows("Sunday gig")); // on the bar, without the changed mark
    EXPECT_EQ(e->rec().presetIndex.load(), -1);

    // The list: a User group after the factory categories, in its own column.
    clickBar(hgui::BarPart::Name);
    const std::vector<std::string> t = painted();
    EXPECT_NE(std::find(t.begin(), t.end(), "User"), t.end());
    const std::vector<hgui::PresetListRow> rows = listRows();
    const auto user = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return std::string(r.text) == "User"; });
    ASSERT_NE(user, rows.end());
    ASSERT_NE(user + 1, rows.end());
    EXPECT_STREQ(user[1].text, "Sunday gig");
    EXPECT_EQ(user[1].preset, factoryPresetCount());
    for (const auto& r : rows) {
        if (r.preset >= 0 && r.preset < factoryPresetCount()) {
            EXPECT_LT(r.x, user->x);
        }
    }

    // A factory preset, then the user preset from the list: its treble comes back.
    clickAt(rows[1].x + 20.0, rows[1].y + rows[1].h / 2.0);
    EXPECT_NE(e->inst->value(P_TREBLE), 7.5);
    clickBar(hgui::BarPart::Name);
    clickAt(user[1].x + 20.0, user[1].y + user[1].h / 2.0);
    EXPECT_EQ(e->inst->value(P_TREBLE), 7.5);
    EXPECT_TRUE(shows("Sunday gig"));
    e->hostSet(P_TREBLE, 3.0);
    EXPECT_TRUE(shows("Sunday gig *"));
}

TEST_F(EditorUserPresets, EscapeAndAClickOutsideCancelAndGiveTheKeyboardBack) {
    clickBar(hgui::BarPart::Save);
    type("Nope");
    key(XK_Escape);
    EXPECT_EQ(dialog(), hgui::DialogKind::Closed);
    EXPECT_EQ(focus(), parent);

    clickBar(hgui::BarPart::Save);
    type("Nope");
    clickDialog(hgui::DialogPart::Outside);
    EXPECT_EQ(dialog(), hgui::DialogKind::Closed);
    EXPECT_EQ(focus(), parent);

    clickBar(hgui::BarPart::Save);
    clickDialog(hgui::DialogPart::Cancel);
    EXPECT_EQ(dialog(), hgui::DialogKind::Closed);
    EXPECT_TRUE(files().empty());
    // Closed, the editor leaves the keys to the host even under the pointer.
    EXPECT_EQ(focus(), parent);

    // Another window taking the keyboard leaves the dialog open; a click in the field takes
    // the keys again.
    clickBar(hgui::BarPart::Save);
    XSetInputFocus(dpy, parent, RevertToParent, CurrentTime);
    settle(*e);
    EXPECT_FALSE(e->obj()->presetUi.dialog.focused);
    EXPECT_EQ(dialog(), hgui::DialogKind::Save);
    clickDialog(hgui::DialogPart::Field);
    EXPECT_TRUE(editorHasKeys());
    type("Back");
    clickDialog(hgui::DialogPart::Confirm);
    EXPECT_EQ(files(), std::vector<std::string>{"Back"});
}

TEST_F(EditorUserPresets, AnExistingNameAsksBeforeReplacingAndTheCurrentOneIsSavedOver) {
    saveAs("Gig");
    saveAs("Club");
    // Saving over the preset on the bar ("Club", prefilled) needs no question.
    e->hostSet(P_BASS, 8.0);
    clickBar(hgui::BarPart::Save);
    EXPECT_EQ(e->obj()->presetUi.dialog.field.text, "Club");
    key(XK_Return);
    EXPECT_EQ(dialog(), hgui::DialogKind::Closed);
    EXPECT_TRUE(shows("Club"));

    // Another preset's name: asked first; cancelling keeps its file as it was.
    saveAs("Gig");
    EXPECT_EQ(dialog(), hgui::DialogKind::Overwrite);
    EXPECT_TRUE(shows("A preset named \u201cGig\u201d exists."));
    key(XK_Escape);
    EXPECT_EQ(dialog(), hgui::DialogKind::Closed);
    EXPECT_TRUE(shows("Club"));
    saveAs("Gig");
    clickDialog(hgui::DialogPart::Confirm);
    EXPECT_EQ(dialog(), hgui::DialogKind::Closed);
    EXPECT_TRUE(shows("Gig"));
    EXPECT_EQ(files(), (std::vector<std::string>{"Club", "Gig"}));
}

TEST_F(EditorUserPresets, RenameAndDeleteActOnTheUserPresetOnTheBar) {
    // With a factory preset on the bar there is nothing to rename or delete.
    clickBar(hgui::BarPart::Next);
    clickBar(hgui::BarPart::Rename);
    clickBar(hgui::BarPart::Delete);
    EXPECT_EQ(dialog(), hgui::DialogKind::Closed);

    saveAs("Gig");
    clickBar(hgui::BarPart::Rename);
    ASSERT_EQ(dialog(), hgui::DialogKind::Rename);
    EXPECT_TRUE(editorHasKeys());
    EXPECT_EQ(e->obj()->presetUi.dialog.field.text, "Gig");
    type(" 2");
    key(XK_Return);
    EXPECT_EQ(dialog(), hgui::DialogKind::Closed);
    EXPECT_EQ(files(), std::vector<std::string>{"Gig 2"});
    EXPECT_TRUE(shows("Gig 2"));

    // Delete asks; cancelling keeps the file, confirming removes it and the bar's name.
    clickBar(hgui::BarPart::Delete);
    ASSERT_EQ(dialog(), hgui::DialogKind::Delete);
    EXPECT_TRUE(shows("Delete the user preset \u201cGig 2\u201d?"));
    clickDialog(hgui::DialogPart::Cancel);
    EXPECT_EQ(files(), std::vector<std::string>{"Gig 2"});
    clickBar(hgui::BarPart::Delete);
    key(XK_Return);
    EXPECT_EQ(dialog(), hgui::DialogKind::Closed);
    EXPECT_EQ(focus(), parent);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(shows("(no preset)"));
}

TEST_F(EditorUserPresets, FailuresAreShownInTheDialogAndChangeNothing) {
    // A name left empty.
    clickBar(hgui::BarPart::Save);
    type("   ");
    key(XK_Return);
    EXPECT_EQ(dialog(), hgui::DialogKind::Save);
    EXPECT_TRUE(shows("Type a name for the preset."));
    key(XK_Escape);

    // Two names that make one file name: the second is refused with the reason.
    saveAs("a/b");
    saveAs("a-b");
    EXPECT_EQ(dialog(), hgui::DialogKind::Save);
    EXPECT_NE(e->obj()->presetUi.dialog.error.find("already uses the file name"), std::string::npos)
        << e->obj()->presetUi.dialog.error;
    key(XK_Escape);
    EXPECT_EQ(files(), std::vector<std::string>{"a/b"});

    // A folder that cannot be made: the write fails, the dialog says so and stays open.
    std::system(("rm -rf '" + folder + "' && touch '" + folder + "'").c_str());
    saveAs("Lost");
    EXPECT_EQ(dialog(), hgui::DialogKind::Save);
    EXPECT_FALSE(e->obj()->presetUi.dialog.error.empty());
    EXPECT_TRUE(editorHasKeys());
    key(XK_Escape);
}

TEST_F(EditorUserPresets, PreviousAndNextWalkTheFactoryBankThenTheUserPresets) {
    const int32_t n = factoryPresetCount();
    e->hostSet(P_MIDDLE, 2.0);
    saveAs("Beta");
    e->hostSet(P_MIDDLE, 8.0);
    saveAs("Alpha");
    clickBar(hgui::BarPart::Next); // after Alpha (first by name): Beta
    EXPECT_TRUE(shows("Beta"));
    EXPECT_EQ(e->inst->value(P_MIDDLE), 2.0);
    clickBar(hgui::BarPart::Next); // wraps to the first factory preset
    EXPECT_EQ(e->rec().presetIndex.load(), 0);
    clickBar(hgui::BarPart::Prev); // back over the boundary
    EXPECT_TRUE(shows("Beta"));
    clickBar(hgui::BarPart::Prev);
    EXPECT_TRUE(shows("Alpha"));
    EXPECT_EQ(e->inst->value(P_MIDDLE), 8.0);
    clickBar(hgui::BarPart::Prev);
    EXPECT_EQ(e->rec().presetIndex.load(), n - 1);
}

TEST_F(EditorUserPresets, ManyUserPresetsScrollInTheListAndTheOneClickedLoads) {
    // Forty preset files copied in by hand, BASS 0.0 to 3.9 in the order of their names.
    std::system(("mkdir -p '" + folder + "'").c_str());
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Preset %02d", i);
        std::ofstream(folder + "/" + name + ".q729preset") << "Sorvane Q729-II preset 1\nname=" << name
                                                           << "\n4=" << i / 10.0 << "\n";
    }
    clickBar(hgui::BarPart::Name);
    std::vector<hgui::PresetListRow> rows = listRows();
    const auto last = [&] {
        int32_t at = -1;
        for (const auto& r : rows) at = std::max(at, r.preset);
        return at - factoryPresetCount();
    };
    const int32_t firstShown = last();
    ASSERT_LT(firstShown, 39); // not all fit
    // The wheel over the list scrolls the User group; the rows are hit where they are drawn.
    const auto down = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.preset == hgui::LIST_SCROLL_DOWN; });
    ASSERT_NE(down, rows.end());
    for (int i = 0; i < 10; ++i) {
        movePointer(int(1.5 * (down->x + 20.0)), int(227.0 + 1.5 * (down->y - 40.0)));
        button(Button5, true);
        button(Button5, false);
    }
    settle(*e);
    rows = listRows();
    EXPECT_EQ(last(), 39);
    EXPECT_TRUE(e->obj()->presetListOpen);
    const auto row = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.preset == factoryPresetCount() + 38; });
    ASSERT_NE(row, rows.end());
    clickAt(row->x + 20.0, row->y + row->h / 2.0);
    EXPECT_EQ(e->inst->value(P_BASS), 3.8);
    EXPECT_TRUE(shows("Preset 38"));
}

TEST_F(EditorUserPresets, TheFieldTakesTextBeyondAsciiAndIgnoresControlChords) {
    clickBar(hgui::BarPart::Save);
    type("Caf");
    key(XK_eacute);
    key(0x1000000 + 0x266b); // a Unicode keysym: beamed eighth notes
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Control_L), True, CurrentTime);
    key(XK_s);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Control_L), False, CurrentTime);
    EXPECT_EQ(e->obj()->presetUi.dialog.field.text, "Caf\u00e9\u266b");
    key(XK_BackSpace); // a whole character, not a byte of it
    EXPECT_EQ(e->obj()->presetUi.dialog.field.text, "Caf\u00e9");
    key(XK_Return);
    EXPECT_EQ(files(), std::vector<std::string>{"Caf\u00e9"});
    EXPECT_TRUE(shows("Caf\u00e9"));
}

} // namespace

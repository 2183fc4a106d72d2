// The cabinet section's pieces away from X: which names count as IR files, dropped
// uri-lists, the music folder, and the file browser's texts at every size and scale.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/editor/cabinet_ui.h"
#include "plugin/editor/gui.h"
#include "plugin/editor/ir_files.h"

namespace {

TEST(IrFiles, IrFileNamesByTheirExtensionInAnyCase) {
    // The match ignores case, and a space in the stem does not matter.
    for (const char* yes : {"a.wav", "B.WAV", "c.Wave", "d.aif", "e.AIFF", "f.aifc", "g.flac", "x y.FLAC"})
        EXPECT_TRUE(hgui::isIrFileName(yes)) << yes;
    // These pin what counts as an extension: it needs a dot ("wav", "a_wav"), a stem before it
    // (".wav"), the last place in the name ("a.wav.txt") and its full spelling ("a.fla").
    for (const char* no : {"wav", ".wav", "a.wav.txt", "a.mp3", "a.ogg", "a_wav", "a.fla", ""})
        EXPECT_FALSE(hgui::isIrFileName(no)) << no;
}

TEST(IrFiles, UriListsGiveLocalPathsPercentDecoded) {
    // The zeroed buffer and the length one short of it keep the name terminated even when
    // gethostname has to cut it.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    struct Case {
        std::string list;
        std::vector<std::string> paths;
    };
    // An entry counts when its host is absent, localhost or this machine's own name; other hosts
    // and schemes give nothing. %20 becomes a space, %23 a '#', and %C3%A9 the two bytes of one
    // UTF-8 character. Lines may end in CRLF, LF or the end of the list. A broken escape (%2.) or
    // a NUL (%00) drops only its own entry, so /ok.wav still comes through.
    const Case cases[] = {
        {"file:///home/b/My%20Cab%20%231.wav\r\n", {"/home/b/My Cab #1.wav"}},
        {"# comment\r\nfile:///a.wav\r\nfile:///b%C3%A9.flac", {"/a.wav", "/b\xC3\xA9.flac"}},
        {"file://localhost/x.wav\nfile://" + std::string(host) + "/y.wav\n", {"/x.wav", "/y.wav"}},
        {"file://elsewhere.example/z.wav\r\nhttp://example.com/a.wav\r\nsmb://s/a.wav\r\n", {}},
        {"file:///bad%2.wav\r\nfile:///nul%00.wav\r\nfile:///ok.wav\r\n", {"/ok.wav"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(hgui::pathsOfUriList(c.list), c.paths) << c.list;
}

// HOME and XDG_CONFIG_HOME in a scratch folder for one test.
struct ScratchConfig : ::testing::Test {
    std::filesystem::path root;
    std::string oldHome, oldConfig, oldMusic;
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/q729-irfiles-XXXXXX";
        root = ::mkdtemp(tmpl);
        oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        oldMusic = std::getenv("XDG_MUSIC_DIR") ? std::getenv("XDG_MUSIC_DIR") : "";
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
        ::unsetenv("XDG_MUSIC_DIR");
    }
    void TearDown() override {
        ::setenv("HOME", oldHome.c_str(), 1);
        // An empty saved string stands for a variable that was not set, so it is unset again
        // rather than set to nothing.
        if (oldConfig.empty()) ::unsetenv("XDG_CONFIG_HOME");
        else ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        if (!oldMusic.empty()) ::setenv("XDG_MUSIC_DIR", oldMusic.c_str(), 1);
        std::filesystem::remove_all(root);
    }
    // Asks for the places afresh on each call and joins label and path, so one vector comparison
    // checks labels, paths and order against the environment and disk of that moment.
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const hgui::Place& p : hgui::places()) out.push_back(p.label + "=" + p.path);
        return out;
    }
};

TEST_F(ScratchConfig, PlacesAreHomeTheMusicFolderAndTheLastFolderUsed) {
    const std::string home = root.string();
    // The scratch home is still empty here: no user-dirs file and no remembered folder, so only
    // the two fixed places appear.
    EXPECT_EQ(labels(), (std::vector<std::string>{"Home=" + home, "Computer=/"}));
    std::filesystem::create_directories(root / "cfg");
    std::filesystem::create_directories(root / "Musik" / "IRs");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before places() is asked again. The $HOME in it must come out as the scratch root.
    std::ofstream(root / "cfg" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                      "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
    hgui::rememberIrFolder(home + "/Musik/IRs");
    EXPECT_EQ(hgui::lastIrFolder(), home + "/Musik/IRs");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Home=" + home, "Music=" + home + "/Musik",
                                                  "Last folder=" + home + "/Musik/IRs", "Computer=/"}));
    // The environment's music folder wins; a kept folder that is gone is forgotten.
    ::setenv("XDG_MUSIC_DIR", (root / "Musik" / "IRs").c_str(), 1);
    // This one folder is both the environment's music folder and the remembered one, so removing
    // it must drop both entries. The user-dirs file still names Musik, which still exists, yet
    // Music is not listed: a set variable is not backed up by the file.
    std::filesystem::remove_all(root / "Musik" / "IRs");
    EXPECT_EQ(hgui::lastIrFolder(), "");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Home=" + home, "Computer=/"}));
}

TEST(CabinetPaint, LongNamesShortenByWholeCharacters) {
    // Nothing is drawn on this surface; it only provides a context to measure text with.
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    cairo_t* cr = cairo_create(img);
    // 18 characters in 23 bytes: each \xC3\xA9 pair is one character, so a cut by bytes could
    // split it.
    const std::string name = "Caf\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 4x10.wav";
    const double full = qsw::measure(cr, name.c_str(), 12.0, false).x_advance;
    EXPECT_EQ(hgui::fittedText(cr, name, full + 1.0, 12.0, false), name);
    // Narrowing the room in 3 px steps makes the cut fall at many places along the name, among
    // them the two-byte characters.
    for (double room = full - 1.0; room > 10.0; room -= 3.0) {
        const std::string s = hgui::fittedText(cr, name, room, 12.0, false);
        // The ellipsis takes three bytes in UTF-8. The check must stop the test, since the
        // subtractions below would wrap round on a shorter string.
        ASSERT_GE(s.size(), 3u);
        const std::string kept = s.substr(0, s.size() - 3);
        EXPECT_EQ(s.substr(s.size() - 3), "\u2026");
        EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << s;  // a prefix, cut between characters
        // A byte with both top bits set starts a multi-byte character. Ending on one (0xC3 & 0xC0
        // is 0xC0) would mean its second byte was cut off; ending on 0xA9 is a whole character.
        EXPECT_FALSE(!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0xC0) << s;
        EXPECT_LE(qsw::measure(cr, s.c_str(), 12.0, false).x_advance, room) << s;
        // Nothing more was cut than needed: one more character would not have fitted.
        if (kept.size() < name.size() && kept.size() + 4 < name.size()) {
            // Finds the end of the next whole character by stepping over continuation bytes. With
            // "Caf" kept, next starts at 4, name[4] is 0xA9, so it moves to 5 and the trial text
            // has the full fourth character.
            size_t next = kept.size() + 1;
            while (next < name.size() && (static_cast<unsigned char>(name[next]) & 0xC0) == 0x80) ++next;
            EXPECT_GT(qsw::measure(cr, (name.substr(0, next) + "\u2026").c_str(), 12.0, false).x_advance, room) << s;
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(img);
}

// The browser over a painted editor: every text at least the least size of its scale and
// inside the browser's box, at the smallest, default and largest widths, at 1x and 2x.
TEST(CabinetPaint, TheBrowsersTextsAreReadableAndStayInItsBoxAtEverySize) {
    double p[hgui::PARAMS_SHOWN] = {0, 5, 5, 5, 5, 0, 0, 0, 0, 0, 0, 1, 100, 1, 0, 0, 100, 0};
    hgui::Gui g;
    g.getParam = [&](int32_t i) { return p[i]; };
    // Two flat curves of 120 points, so that painting the plot needs no circuit model.
    g.computeCurves = [](std::vector<double>& a, std::vector<double>& b) {
        a.assign(120, 0.0);
        b.assign(120, 0.0);
    };
    ASSERT_TRUE(g.loadPanel());
    // The browser's state is filled in directly, so no real folder is read and the rows are the
    // same on every machine.
    hgui::FileBrowser& b = g.cabinet().browser;
    b.open = true;
    b.dir = "/a/rather/long/path/to/a/folder/of/cabinet/impulse/responses/from/many/vendors/and/years";
    b.places = {{"Home", "/home/b"}, {"Music", "/home/b/Music"}, {"Last folder", "/x"}, {"Computer", "/"}};
    b.rows.push_back({"..", true});
    b.rows.push_back({"A folder with a long name, longer than the list is wide at the smallest size", true});
    for (int i = 0; i < 60; ++i) b.rows.push_back({"Cab " + std::to_string(i) + " 4x10 SM57 on axis.wav", false});
    for (const double scale : {1.0, 2.0})
        for (const int w1x : {600, 1200, 2600}) {
            SCOPED_TRACE(testing::Message() << "width " << w1x << " at " << scale << "x");
            g.uiScale = scale;
            g.width = int(w1x * scale);
            // Keeps the 1800 x 902 proportions: a width of 1200 gives 601.
            g.height = int(std::lround(g.width * 902.0 / 1800.0));
            cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.width, g.height);
            cairo_t* cr = cairo_create(img);
            std::vector<qsw::TextBox> texts;
            g.textLog = &texts;
            g.drawTo(cr);
            // The log points at a vector local to this pass, so it is detached before that vector
            // goes away.
            g.textLog = nullptr;
            cairo_destroy(cr);
            cairo_surface_destroy(img);
            const std::vector<hgui::HitBox>& hits = g.cabinet().browserHits;
            ASSERT_FALSE(hits.empty());
            // Hit boxes are in units of a 1200-wide window, measured from the top of the lower
            // area. Multiplying by t and adding top to y gives pixels: at width 2400, t is 2 and
            // top about 302.7.
            const double t = g.width / 1200.0, top = 227.0 * g.width / 1800.0;
            const hgui::HitBox& box = hits.front();  // the box itself comes first
            ASSERT_EQ(box.id, hgui::BR_BOX);
            int inBox = 0;
            for (const qsw::TextBox& tb : texts) {
                if (tb.y0 < top + box.y0 * t || tb.x0 < box.x0 * t) continue;  // outside: under the browser
                // Only a text wholly inside counts, with half a pixel allowed for rounding; one
                // that runs over lowers the total checked below.
                if (tb.x1 > box.x1 * t + 0.5 || tb.y1 > top + box.y1 * t + 0.5) continue;
                ++inBox;
                // The least size grows with the interface scale, not with the window's width.
                EXPECT_GE(tb.px, qsw::MIN_TEXT_PX * scale - 1e-6) << tb.text;
            }
            // Title, path, footer, close, places and at least a screenful of rows.
            EXPECT_GE(inBox, 4 + 4 + 8);
            EXPECT_GE(b.visible, 8);
            // Every row drawn fits its line: the text log holds the fitted (shortened) names.
            for (const qsw::TextBox& tb : texts) {
                // Names are shortened from the end, so the long folder's row still begins this way
                // after fitting.
                if (tb.text.rfind("A folder", 0) != 0) continue;
                EXPECT_LE(tb.x1, (box.x1 - 16.0) * t) << tb.text;
            }
        }
}

} // namespace

// The editor on a high-density screen: a private Xvfb whose resource database says
// "Xft.dpi: 192", loaded with xrdb as a desktop session does. The editor must open at twice
// the default size, draw its texts, lines and panel photo with twice the detail (not a 1x
// picture enlarged), and map the pointer onto the same controls.
#include "tests/editor/x_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>

#include "plugin/editor/preset_bar.h"
#include "plugin/factory_presets.h"

extern char** environ;

namespace {

using xt::Editor;

constexpr int SCREEN_W = 3000, SCREEN_H = 1600;

/// A grey picture, one float per pixel.
struct Grey {
    int w = 0, h = 0;
    std::vector<float> v;
    float at(int x, int y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
};

class HiDpi : public xt::XFixture {
  public:
    static void SetUpTestSuite() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24";
        // -noreset: the resources xrdb sets must outlive its connection.
        const char* argv[] = {"Xvfb",   "-displayfd", fd.c_str(), "-screen",  "0",
                              screen.c_str(), "-nolisten", "tcp",   "-noreset", nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&xvfb, "Xvfb", &fa, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        ASSERT_EQ(rc, 0) << "cannot start Xvfb";
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not say its display number";
        const std::string display = ":" + number;
        // The desktop's way of saying "this screen has 192 dots per inch".
        const std::string xrdb = "echo 'Xft.dpi: 192' | DISPLAY=" + display + " xrdb -merge";
        ASSERT_EQ(std::system(xrdb.c_str()), 0) << "xrdb failed (package x11-xserver-utils)";
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("GDK_SCALE");
    }
    static void TearDownTestSuite() {
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
        xvfb = 0;
    }

  protected:
    static pid_t xvfb;

    /// Opens e at the size it chose for itself in a parent of that size at (0, 0).
    void openOwnSize(Editor& e) {
        ASSERT_TRUE(e.create());
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(e.gui->get_size(e.plugin(), &w, &h));
        XResizeWindow(dpy, parent, w, h);
        XSync(dpy, False);
        ASSERT_TRUE(e.setParent(parent));
        ASSERT_TRUE(e.gui->show(e.plugin()));
        // The response curves come from a thread of the editor: ticks until they are drawn.
        for (int i = 0; i < 30; ++i) {
            settle(e);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        syncEditor(e);
    }

    Grey capture(const Editor& e, const char* png) {
        const hgui::Gui& g = *e.obj();
        Grey out;
        XImage* img = XGetImage(dpy, g.window, 0, 0, unsigned(g.width), unsigned(g.height), AllPlanes, ZPixmap);
        if (!img) return out;
        out.w = g.width;
        out.h = g.height;
        out.v.resize(size_t(out.w) * size_t(out.h));
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, out.w, out.h);
        unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                reinterpret_cast<uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x] = uint32_t(p & 0xffffff);
                out.v[size_t(y) * size_t(out.w) + size_t(x)] =
                    float(0.299 * double(p >> 16 & 0xff) + 0.587 * double(p >> 8 & 0xff) + 0.114 * double(p & 0xff));
            }
        XDestroyImage(img);
        cairo_surface_mark_dirty(s);
        cairo_surface_write_to_png(s, png);  // kept in the test's folder for a look
        cairo_surface_destroy(s);
        return out;
    }
};

pid_t HiDpi::xvfb = 0;

/// a enlarged twice by bilinear interpolation: what a 1x editor looks like blown up.
Grey doubled(const Grey& a) {
    Grey out;
    out.w = 2 * a.w;
    out.h = 2 * a.h;
    out.v.resize(size_t(out.w) * size_t(out.h));
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const double sx = std::clamp((x + 0.5) / 2.0 - 0.5, 0.0, a.w - 1.0);
            const double sy = std::clamp((y + 0.5) / 2.0 - 0.5, 0.0, a.h - 1.0);
            const int x0 = int(sx), y0 = int(sy), x1 = std::min(x0 + 1, a.w - 1), y1 = std::min(y0 + 1, a.h - 1);
            const double fx = sx - x0, fy = sy - y0;
            out.v[size_t(y) * size_t(out.w) + size_t(x)] =
                float((a.at(x0, y0) * (1 - fx) + a.at(x1, y0) * fx) * (1 - fy) +
                      (a.at(x0, y1) * (1 - fx) + a.at(x1, y1) * fx) * fy);
        }
    return out;
}

/// Mean absolute Laplacian over a rectangle: the picture's finest detail (sharp edges of
/// glyphs and lines give large values, a blurred enlargement small ones).
double detail(const Grey& a, int x0, int y0, int x1, int y1) {
    double sum = 0.0;
    long n = 0;
    for (int y = std::max(y0, 1); y < std::min(y1, a.h - 1); ++y)
        for (int x = std::max(x0, 1); x < std::min(x1, a.w - 1); ++x, ++n)
            sum += std::fabs(4.0 * a.at(x, y) - a.at(x - 1, y) - a.at(x + 1, y) - a.at(x, y - 1) - a.at(x, y + 1));
    return n ? sum / double(n) : 0.0;
}

/// Mean absolute difference between big averaged down 2 x 2 and small over a rectangle of
/// small: the same picture or not.
double meanDifference(const Grey& big, const Grey& small, int x0, int y0, int x1, int y1) {
    double sum = 0.0;
    long n = 0;
    for (int y = y0; y < std::min(y1, small.h); ++y)
        for (int x = x0; x < std::min(x1, small.w); ++x, ++n) {
            const double m = (big.at(2 * x, 2 * y) + big.at(2 * x + 1, 2 * y) + big.at(2 * x, 2 * y + 1) +
                              big.at(2 * x + 1, 2 * y + 1)) / 4.0;
            sum += std::fabs(m - small.at(x, y));
        }
    return n ? sum / double(n) : 0.0;
}

TEST_F(HiDpi, OpensAtTwiceTheDefaultSizeAndGdkScaleOverridesTheDpi) {
    Editor e(mod);
    ASSERT_TRUE(e.create());
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(e.gui->get_size(e.plugin(), &w, &h));
    EXPECT_EQ(w, 2400u);
    EXPECT_EQ(h, 1203u);
    EXPECT_DOUBLE_EQ(e.rec().guiScale, 2.0);

    struct Case {
        const char* gdkScale;
        uint32_t width;  // 3x would be 3600: capped to nine tenths of the 3000-pixel screen
    } cases[] = {{"1", 1200}, {"3", 2700}};
    for (const Case& c : cases) {
        setenv("GDK_SCALE", c.gdkScale, 1);
        Editor o(mod);
        ASSERT_TRUE(o.create());
        ASSERT_TRUE(o.gui->get_size(o.plugin(), &w, &h));
        EXPECT_EQ(w, c.width) << "GDK_SCALE=" << c.gdkScale;
    }
    unsetenv("GDK_SCALE");
}

TEST_F(HiDpi, TextLinesAndPhotoHaveTwiceTheDetailNotAnEnlargedPicture) {
    Grey one, two;
    {
        Editor e(mod);
        ASSERT_TRUE(e.create());
        ASSERT_TRUE(e.gui->set_scale(e.plugin(), 1.0));  // as a host on a 1x screen would
        openOwnSize(e);
        ASSERT_EQ(e.obj()->width, 1200);
        one = capture(e, "hidpi-1x.png");
    }
    {
        Editor e(mod);
        openOwnSize(e);
        ASSERT_EQ(e.obj()->width, 2400);
        two = capture(e, "hidpi-2x.png");
    }
    ASSERT_EQ(one.w, 1200);
    ASSERT_EQ(two.w, 2400);
    const Grey blown = doubled(one);
    // Rectangles of the 2x window (the panel band ends at 302): the photo's own lettering
    // (the name plate right of the equaliser, nothing drawn over it), the whole band with the
    // knob pointers, and the strip and plot below it. Each must hold far finer detail than
    // the 1x editor enlarged, and be the same picture: averaged down, it matches the 1x one.
    const int panelEnd = int(227.0 * 2400.0 / 1800.0);
    struct Area {
        const char* name;
        int x0, y0, x1, y1;
        double least;  // detail ratio to the enlarged 1x editor (2.0 and 2.8 for the photos;
                       // the 1x photo enlarged in their place gives 1.6 and 2.0)
    } areas[] = {{"name plate lettering", 2140, 20, 2400, 200, 1.8},
                 {"panel band", 0, 0, 2400, panelEnd, 2.4},
                 {"strip and plot", 0, panelEnd, 2400, two.h, 1.8}};
    for (const Area& a : areas) {
        const double sharp = detail(two, a.x0, a.y0, a.x1, a.y1), soft = detail(blown, a.x0, a.y0, a.x1, a.y1);
        const double diff = meanDifference(two, one, a.x0 / 2, a.y0 / 2, a.x1 / 2, a.y1 / 2);
        std::printf("%s: detail %.2f at 2x, %.2f enlarged from 1x (ratio %.2f); mean difference %.2f\n", a.name,
                    sharp, soft, sharp / soft, diff);
        EXPECT_GT(sharp, a.least * soft) << a.name;
        EXPECT_LT(diff, 8.0) << a.name;
    }
}

TEST_F(HiDpi, ThePointerReachesTheSameControlsAtTwiceTheSize) {
    Editor e(mod);
    openOwnSize(e);
    const double s = e.obj()->panelScale();  // 4/3
    // BASS (at 722, 119.3 on the photo) dragged up by 100 device pixels, the 50 pixels of a
    // 1x editor: 3 positions, as there.
    const int bx = int(std::lround(722.0 * s)), by = int(std::lround(119.3 * s));
    movePointer(bx, by);
    button(Button1, true);
    settle(e);
    movePointer(bx, by - 100);
    settle(e);
    button(Button1, false);
    settle(e);
    EXPECT_NEAR(e.inst->value(4), 8.0, 1e-9);
    // TUNER, where the 1x editor has it at (486, 285).
    click(e, 972, 570);
    EXPECT_TRUE(e.obj()->tunerShown);
    click(e, 972, 570);
    EXPECT_FALSE(e.obj()->tunerShown);

    // At the least width of a 2x editor (1200) texts keep 18 device pixels, so the preset
    // list grows by half: its lines must be hit where they are drawn.
    ASSERT_TRUE(e.gui->set_size(e.plugin(), 1200, 601));
    settle(e);
    ASSERT_DOUBLE_EQ(e.obj()->lowerScale(), 1.0);
    const double pb = 227.0 * e.obj()->panelScale();
    click(e, int((hgui::PB_X0 + hgui::PB_X1) / 2.0), int(pb + (hgui::PB_Y0 + hgui::PB_Y1) / 2.0));
    ASSERT_TRUE(e.obj()->presetListOpen);
    const std::vector<hgui::PresetListRow> rows = hgui::presetListRows(hgui::presetListGrowth(1.0, 18.0));
    const auto last =
        std::find_if(rows.rbegin(), rows.rend(), [](const hgui::PresetListRow& r) { return r.preset >= 0; });
    ASSERT_NE(last, rows.rend());
    click(e, int(last->x + 20.0), int(pb + last->y + last->h / 2.0));
    EXPECT_EQ(e.rec().presetIndex.load(), last->preset);
}

} // namespace

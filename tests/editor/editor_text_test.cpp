// The editor's texts at every window size, through the module under a real X server:
// measured ink boxes must not overlap, no text may be smaller than the minimum size, and
// the input-reference line must be drawn whole (it is clickable).
#include "tests/editor/x_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plugin/editor/layout.h"
#include "plugin/editor/widgets.h"

namespace {

using xt::Editor;

class EditorText : public xt::XFixture {
  protected:
    std::vector<qsw::TextBox> texts;

    /// Resizes the open editor (which repaints it) and returns the texts of that paint.
    const std::vector<qsw::TextBox>& paintAt(Editor& e, uint32_t w) {
        uint32_t aw = w, ah = 0;
        e.gui->adjust_size(e.plugin(), &aw, &ah);
        XResizeWindow(dpy, parent, aw, ah);
        XSync(dpy, False);  // the parent has grown before the editor paints into it
        e.obj()->textLog = &texts;
        texts.clear();
        EXPECT_TRUE(e.gui->set_size(e.plugin(), aw, ah));
        e.obj()->textLog = nullptr;
        return texts;
    }
};

std::string describe(const qsw::TextBox& b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, " [%.1f, %.1f]-[%.1f, %.1f] %.1f px", b.x0, b.y0, b.x1, b.y1, b.px);
    return "\"" + b.text + "\"" + buf;
}

// These states between them show every text the editor draws, with the longest variants:
// the status with its idle suffix, a long EQ readout, the clipping meter, the speaker title;
// then the power amp off, the old input reference; then the bypass note beside a readout.
struct State {
    const char* name;
    void (*apply)(Editor&);
};
const State STATES[] = {
    {"power amp on, clipping, long readout",
     [](Editor& e) {
         e.hostSet(P_POWER_AMP, 1.0);
         e.hostSet(P_SPEAKER, 1.0);
         e.hostSet(P_EQ1250, -3.5);
         e.hostSet(P_INSTRUMENT_LEVEL, 5000.0);
         e.hostSet(P_OUTPUT_LEVEL, -35.5);
         Plugin& p = e.rec();
         p.statusLine = "CPU 100 % of one core \u00b7 192000 Hz \u00b7 stereo \u00b7 idle (silent input)";
         e.obj()->paActive = true;
         e.obj()->paPeakVolts = 123.0;
         e.obj()->inputPeakDb = -12.3;
         e.obj()->hoverKnob = 8;
         e.obj()->showReadout = true;
     }},
    {"power amp off, old reference",
     [](Editor& e) {
         e.hostSet(P_POWER_AMP, 0.0);
         e.hostSet(P_INPUT_REF, 1.0);
         e.hostSet(P_TAPER, 1.0);
         e.obj()->paActive = false;
         e.obj()->hoverKnob = -1;
         e.obj()->showReadout = false;
     }},
    {"bypassed, blend readout",
     [](Editor& e) {
         e.hostSet(P_BYPASS, 1.0);
         e.hostSet(P_BLEND, 100.0);
         e.obj()->hoverKnob = hgui::KNOB_BLEND;
         e.obj()->showReadout = true;
     }},
};

TEST_F(EditorText, NoTextOverlapsAnotherOrIsSmallerThanNinePixelsOrLeavesTheWindowAtAnyWidth) {
    Editor e(mod);
    open(e, parent);
    for (const State& st : STATES) {
        st.apply(e);
        for (uint32_t w = 600; w <= 2600; w += 25) {
            SCOPED_TRACE(testing::Message() << st.name << ", width " << w);
            const std::vector<qsw::TextBox>& t = paintAt(e, w);
            ASSERT_GT(t.size(), 40u);
            int faults = 0;
            uint32_t aw = w, ah = 0;
            e.gui->adjust_size(e.plugin(), &aw, &ah);
            for (size_t i = 0; i < t.size() && faults < 5; ++i) {
                if (t[i].px < 9.0 - 1e-6) {
                    ADD_FAILURE() << "too small: " << describe(t[i]);
                    ++faults;
                }
                if (t[i].x0 < 0.0 || t[i].y0 < 0.0 || t[i].x1 > aw || t[i].y1 > ah) {
                    ADD_FAILURE() << "outside the window: " << describe(t[i]);
                    ++faults;
                }
                for (size_t j = i + 1; j < t.size(); ++j) {
                    const double ox = std::min(t[i].x1, t[j].x1) - std::max(t[i].x0, t[j].x0);
                    const double oy = std::min(t[i].y1, t[j].y1) - std::max(t[i].y0, t[j].y0);
                    if (ox > 0.0 && oy > 0.0) {
                        ADD_FAILURE() << "overlap: " << describe(t[i]) << " and " << describe(t[j]);
                        ++faults;
                    }
                }
            }
            if (faults) break;
        }
    }
}

TEST_F(EditorText, TheInputReferenceLineIsDrawnWhole) {
    Editor e(mod);
    open(e, parent);
    int checked = 0;
    for (uint32_t w : {600u, 700u, 800u, 900u, 1200u, 1500u, 1800u}) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        const std::vector<qsw::TextBox>& t = paintAt(e, w);
        const auto line = std::find_if(t.begin(), t.end(), [](const qsw::TextBox& b) {
            return b.text == "at your peak (not heard yet)";
        });
        ASSERT_NE(line, t.end());
        // Its descenders ("y", "p", parentheses) reach below the top of the plot region:
        // there the window must show the text's light grey, not the plot's dark ground.
        const double plotTop = 227.0 * w / 1800.0 + 150.0 * w / 1200.0;
        // Whole pixel rows of the line's ink below the plot's top edge.
        const int y0 = int(std::ceil(plotTop)), y1 = int(std::floor(line->y1));
        if (y1 <= y0) continue;  // none at this size
        ++checked;
        const int x0 = int(line->x0), x1 = int(std::ceil(line->x1));
        XImage* img = XGetImage(dpy, e.obj()->window, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        double brightest = 0.0;
        for (int y = 0; y < y1 - y0; ++y)
            for (int x = 0; x < x1 - x0; ++x) {
                const unsigned long v = XGetPixel(img, x, y);
                brightest = std::max(brightest, Rgb{int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff)}.luma());
            }
        XDestroyImage(img);
        EXPECT_GT(brightest, 100.0) << "descenders cut off";
    }
    EXPECT_GE(checked, 2);
}

} // namespace

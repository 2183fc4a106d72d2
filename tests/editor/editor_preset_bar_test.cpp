// The preset bar through real pointer input (XTest) on the embedded editor: previous/next,
// the list grouped by category, the changed mark, and a load by the host moving the bar.
#include "tests/editor/x_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

#include "plugin/editor/preset_bar.h"
#include "plugin/factory_presets.h"

namespace {

using xt::Editor;

// At 1800 x 902 the lower-area scale t is 1.5: a lower-area point (x, y) is (1.5 x, 227 + 1.5 y).
class EditorPresetBar : public xt::XFixture {
  protected:
    std::unique_ptr<Editor> e;
    std::vector<qsw::TextBox> texts;

    void SetUp() override {
        // No user presets: previous/next wrap within the factory bank.
        ::setenv("XDG_DATA_HOME", "/nonexistent/q729-no-user-presets", 1);
        XFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        XResizeWindow(dpy, parent, 1800, 902);
        e = std::make_unique<Editor>(mod);
        open(*e, parent, 1800, 902);
    }
    void TearDown() override {
        e.reset();
        XFixture::TearDown();
        ::unsetenv("XDG_DATA_HOME");
    }
    void clickAt(double lx, double ly) {
        click(*e, int(std::lround(1.5 * lx)), int(std::lround(227.0 + 1.5 * ly)));
    }
    void clickBar(hgui::BarPart part) {
        const double y = (hgui::PB_Y0 + hgui::PB_Y1) / 2.0;
        if (part == hgui::BarPart::Prev) clickAt(hgui::PB_X0 + 8.0, y);
        else if (part == hgui::BarPart::Next) clickAt(hgui::PB_X1 - 8.0, y);
        else clickAt((hgui::PB_X0 + hgui::PB_X1) / 2.0, y);
    }
    int32_t current() const { return e->rec().presetIndex.load(); }
    std::vector<std::string> painted() { return e->painted(); }
    bool shows(const std::string& s) { return e->shows(s); }
    std::string lastLoadKey() const { return e->host.presetLoads.empty() ? "" : e->host.presetLoads.back().key; }
};

TEST_F(EditorPresetBar, PreviousAndNextStepThroughTheBankAndTellTheHost) {
    const int32_t n = factoryPresetCount();
    EXPECT_TRUE(shows("(no preset)"));
    clickBar(hgui::BarPart::Next);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(lastLoadKey(), factoryPreset(0)->key);
    EXPECT_TRUE(shows(factoryPreset(0)->name));
    clickBar(hgui::BarPart::Next);
    EXPECT_EQ(current(), 1);
    clickBar(hgui::BarPart::Prev);
    clickBar(hgui::BarPart::Prev); // wraps to the last
    EXPECT_EQ(current(), n - 1);
    EXPECT_EQ(e->host.presetLoads.size(), 4u);
    EXPECT_EQ(e->inst->value(P_OUTPUT_LEVEL), factoryPreset(n - 1)->tone.outputDb);
    EXPECT_GE(e->host.rescans, 4);
}

TEST_F(EditorPresetBar, TheListShowsEveryPresetUnderItsCategoryAndLoadsTheOneClicked) {
    clickBar(hgui::BarPart::Name);
    ASSERT_TRUE(e->obj()->presetListOpen);
    const std::vector<std::string> t = painted();
    for (int32_t i = 0; i < factoryPresetCount(); ++i) {
        EXPECT_NE(std::find(t.begin(), t.end(), factoryPreset(i)->name), t.end()) << factoryPreset(i)->name;
        EXPECT_NE(std::find(t.begin(), t.end(), factoryPreset(i)->category), t.end()) << factoryPreset(i)->category;
    }
    // Each category title comes right before its presets.
    const std::vector<hgui::PresetListRow> rows = hgui::presetListRows(hgui::presetListGrowth(1.5));
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].preset >= 0) {
            size_t title = i;
            while (rows[title].preset >= 0) --title;
            EXPECT_STREQ(rows[title].text, factoryPreset(rows[i].preset)->category);
        }

    // A click on a category title keeps it open; one outside closes it and loads nothing.
    clickAt(rows[0].x + 5.0, rows[0].y + rows[0].h / 2.0);
    EXPECT_TRUE(e->obj()->presetListOpen);
    clickAt(1150.0, 400.0);
    EXPECT_FALSE(e->obj()->presetListOpen);
    EXPECT_TRUE(e->host.presetLoads.empty());

    const int32_t dub = factoryPresetByKey("dub-sub");
    clickBar(hgui::BarPart::Name);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const hgui::PresetListRow& r) { return r.preset == dub; });
    ASSERT_NE(row, rows.end());
    clickAt(row->x + 20.0, row->y + row->h / 2.0);
    EXPECT_FALSE(e->obj()->presetListOpen);
    EXPECT_EQ(current(), dub);
    EXPECT_EQ(lastLoadKey(), "dub-sub");
    EXPECT_EQ(e->inst->value(P_BASS), 9.0);
    EXPECT_EQ(e->flush(), ""); // a load is a rescan, not a stream of knob gestures
}

TEST_F(EditorPresetBar, TheChangedMarkFollowsTheControlsAndAHostLoadMovesTheBar) {
    clickBar(hgui::BarPart::Next);
    const std::string name = factoryPreset(0)->name;
    EXPECT_TRUE(shows(name));
    e->hostSet(P_TREBLE, 7.5);
    EXPECT_TRUE(shows(name + " *"));
    e->hostSet(P_TREBLE, factoryPreset(0)->tone.treble); // back to the preset's value
    EXPECT_TRUE(shows(name));
    e->hostSet(P_INSTRUMENT_LEVEL, 400.0); // calibration is not part of a preset
    EXPECT_TRUE(shows(name));

    // The host loads another preset: the next timer tick paints the bar with it.
    auto* load = e->inst->ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    ASSERT_TRUE(load->from_location(e->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "modern-slap"));
    e->obj()->textLog = &texts;
    texts.clear();
    settle(*e);
    e->obj()->textLog = nullptr;
    const bool moved = std::any_of(texts.begin(), texts.end(),
                                   [](const qsw::TextBox& b) { return b.text == "Modern Scooped Slap"; });
    EXPECT_TRUE(moved);
}

} // namespace

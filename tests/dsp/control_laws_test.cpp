// Panel values to circuit settings: tapers, field order, EQ direction, level and switches.
#include <gtest/gtest.h>

#include <algorithm>

#include "plugin/dsp/control_laws.h"

namespace {

// Defaults of the sixteen parameters, in panel units.
struct Panel {
    // The index is the parameter number: 1 to 4 are knobs at mid travel, 5 to 9 the EQ sliders at
    // their centre, 10 the taper, 12 the level.
    double v[16] = {0, 5, 5, 5, 5, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0};
    // Returns the panel itself so that calls chain; id must be 0 to 15, as nothing checks it.
    Panel& set(int id, double x) { v[id] = x; return *this; }
    q729::HSetting setting() const { return q729::controlSetting(v); }
};

} // namespace

TEST(ControlLaws, TaperValuesAtMidAndEnds) {
    // The taper is rounded to a whole number and held within 0 to 2, so -0.4 acts as 0 and 7 acts
    // as 2.
    struct Case { double taper, knob, want; } cases[] = {
        {0, 5, 0.15}, {1, 5, 0.1}, {2, 5, 0.5},
        {0, 0, 0.0}, {1, 0, 0.0}, {2, 0, 0.0},
        {0, 10, 1.0}, {1, 10, 1.0}, {2, 10, 1.0},
        {1.5, 5, 0.5},   // rounds to 2: linear
        {0.49, 5, 0.15}, // rounds to 0: log 15 %
        {-0.4, 5, 0.15}, {7, 5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "taper " << c.taper << " knob " << c.knob);
        const q729::HSetting s = Panel().set(10, c.taper).set(2, c.knob).setting();
        EXPECT_NEAR(s.treble, c.want, 1e-12);
    }
}

TEST(ControlLaws, BassAndMiddleFieldsComeFromParametersFourAndThree) {
    // Taper 2 is linear, so a knob at 2 reads 0.2 and one at 7 reads 0.7; different values expose
    // a swap of the two fields.
    const q729::HSetting s = Panel().set(10, 2).set(4, 2).set(3, 7).setting();
    EXPECT_DOUBLE_EQ(s.bass, 0.2);
    EXPECT_DOUBLE_EQ(s.middle, 0.7);
}

TEST(ControlLaws, VolumeNeverReachesZero) {
    for (double taper : {0.0, 1.0, 2.0}) {
        // Only volume has this floor: treble at knob 0 gives exactly 0 under the same tapers.
        EXPECT_EQ(Panel().set(10, taper).set(1, 0).setting().volume, 0.001);
        EXPECT_NEAR(Panel().set(10, taper).set(1, 10).setting().volume, 1.0, 1e-12);
    }
}

TEST(ControlLaws, EqSlidersMapToPositionsWithBoostAtZero) {
    // The position is 0.5 minus a tenth of the slider value, so -2.5 gives 0.5 + 0.25 = 0.75.
    const q729::HSetting s = Panel().set(5, 5).set(6, -2.5).set(7, 0).set(9, -5).setting();
    EXPECT_EQ(s.eq[0], 0.0);
    EXPECT_EQ(s.eq[1], 0.75);
    EXPECT_EQ(s.eq[2], 0.5);
    EXPECT_EQ(s.eq[4], 1.0);
}

TEST(ControlLaws, LevelJackAndSwitches) {
    const q729::HSetting d = Panel().setting();
    EXPECT_EQ(d.level, 0.1);
    EXPECT_EQ(d.inGain, 1.0);
    EXPECT_FALSE(d.powerAmp);
    EXPECT_FALSE(d.speaker);
    // The level is divided by 1000: 775 becomes 0.775, as the default 100 becomes 0.1.
    const q729::HSetting s = Panel().set(0, 1).set(11, 1).set(13, 1).set(12, 775).setting();
    EXPECT_EQ(s.inGain, 0.2445320496623083);
    EXPECT_TRUE(s.powerAmp);
    EXPECT_TRUE(s.speaker);
    EXPECT_EQ(s.level, 0.775);
}

TEST(ControlLaws, DefaultRecordMatchesTheEngineStart) {
    // A bare record is not the panel at its defaults, where treble at 5 under taper 0 gives 0.15.
    const q729::HSetting s;
    EXPECT_EQ(s.treble, 1.0);
    EXPECT_EQ(s.volume, 1.0);
    EXPECT_TRUE(std::all_of(std::begin(s.eq), std::end(s.eq), [](double x) { return x == 0.5; }));
    EXPECT_EQ(s.level, 0.1);
}

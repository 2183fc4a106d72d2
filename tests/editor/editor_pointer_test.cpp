// Real pointer input (XTest) on the embedded editor: every pointer action must change the
// parameter it names and reach the host as properly wrapped gesture events.
#include "tests/editor/x_fixture.h"

#include <cmath>
#include <vector>

namespace {

using xt::Editor;

// At 1800 x 902 the panel scale s is 1 and the lower-area scale t is 1.5, so panel
// coordinates are window pixels and a lower-area point (x, y) is (1.5 x, 227 + 1.5 y).
class EditorPointer : public xt::XFixture {
  protected:
    std::unique_ptr<Editor> e;

    void SetUp() override {
        XFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        XResizeWindow(dpy, parent, 1800, 902);
        e = std::make_unique<Editor>(mod);
        open(*e, parent, 1800, 902);
        e->flush();
    }
    void TearDown() override {
        e.reset();
        XFixture::TearDown();
    }
    static int lx(double x) { return int(std::lround(1.5 * x)); }
    static int ly(double y) { return int(std::lround(227.0 + 1.5 * y)); }
    double value(int id) const { return e->inst->value(clap_id(id)); }
    void press(int x, int y, unsigned long delayMs = CurrentTime) {
        movePointer(x, y);
        button(Button1, true, delayMs);
        settle(*e);
    }
    void release() {
        button(Button1, false);
        settle(*e);
    }
    void moveTo(int x, int y) {
        movePointer(x, y);
        settle(*e);
    }
    void wheel(int x, int y, bool up) { click(*e, x, y, up ? Button4 : Button5); }
};

TEST_F(EditorPointer, DragVolumeUpAndBack) {
    ASSERT_EQ(value(P_VOLUME), 5.0);  // the default
    press(326, 122);
    EXPECT_EQ(e->obj()->dragKnob, 0);
    moveTo(326, 97);
    moveTo(326, 72);  // 50 panel units up: +2 positions
    release();
    EXPECT_EQ(value(P_VOLUME), 7.0);
    EXPECT_EQ(e->flush(), "begin 1, value 1=6, value 1=7, end 1");

    press(326, 122, 400);  // later than a double click
    moveTo(326, 147);  // below the start: lower
    release();
    EXPECT_EQ(value(P_VOLUME), 6.0);
    EXPECT_EQ(e->flush(), "begin 1, value 1=6, end 1");

    press(326, 122, 400);
    moveTo(326, 5);  // far beyond the top: clamps at 10
    moveTo(326, 0);
    release();
    EXPECT_EQ(value(P_VOLUME), 10.0);
    EXPECT_EQ(e->flush(), "begin 1, value 1=10, end 1");
}

TEST_F(EditorPointer, DragOutputUpSixDecibelsAndBlendDownTenPercent) {
    press(lx(1100), ly(72));
    moveTo(lx(1100), ly(62));
    moveTo(lx(1100), ly(52));
    release();
    EXPECT_EQ(value(P_OUTPUT_LEVEL), 23.0); // from the +17 dB default
    EXPECT_EQ(e->flush(), "begin 14, value 14=20, value 14=23, end 14");
    // BLEND: 20 units down from all amp is 10 % toward the DI, in whole percent.
    press(lx(830), ly(72));
    moveTo(lx(830), ly(92));
    release();
    EXPECT_EQ(value(P_BLEND), 90.0);
    EXPECT_EQ(e->flush(), "begin 16, value 16=90, end 16");
}

TEST_F(EditorPointer, DoubleClickResetsTheKnob) {
    struct Case { int x, y, param; double start, home; };
    const Case cases[] = {
        {982, 120, P_EQ60, 3.0, 0.0},
        {lx(960), ly(72), P_INSTRUMENT_LEVEL, 900.0, 100.0},
        {lx(1100), ly(72), P_OUTPUT_LEVEL, -12.0, 17.0},
        {lx(830), ly(72), P_BLEND, 40.0, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        e->hostSet(c.param, c.start);
        click(*e, c.x, c.y);
        EXPECT_EQ(e->flush(), "begin " + std::to_string(c.param) + ", end " + std::to_string(c.param));
        click(*e, c.x, c.y);  // second press within 0.35 s: a reset, no drag
        EXPECT_EQ(e->obj()->dragKnob, -1);
        EXPECT_EQ(value(c.param), c.home);
        char want[64];
        std::snprintf(want, sizeof want, "begin %d, value %d=%g, end %d", c.param, c.param, c.home, c.param);
        EXPECT_EQ(e->flush(), want);
        click(*e, 10, 10, Button1, 400);  // let the double-click window pass
    }
}

TEST_F(EditorPointer, PressesOnTwoKnobsStartTwoDrags) {
    click(*e, 456, 119);
    click(*e, 589, 119);
    EXPECT_EQ(e->flush(), "begin 2, end 2, begin 3, end 3");
    EXPECT_EQ(value(P_TREBLE), 5.0);
    EXPECT_EQ(value(P_MIDDLE), 5.0);
}

TEST_F(EditorPointer, SlowSecondClickStartsADrag) {
    click(*e, 722, 119);
    press(722, 119, 400);
    EXPECT_EQ(e->obj()->dragKnob, 3);
    release();
    EXPECT_EQ(value(P_BASS), 5.0);
}

TEST_F(EditorPointer, WheelStepsAndStopsAtTheEnd) {
    e->hostSet(P_TREBLE, 9.9);
    wheel(456, 119, true);
    EXPECT_EQ(value(P_TREBLE), 10.0);
    EXPECT_EQ(e->flush(), "begin 2, value 2=10, end 2");
    wheel(456, 119, true);
    EXPECT_EQ(e->flush(), "") << "a notch past the end stop";
    wheel(456, 119, false);
    EXPECT_EQ(value(P_TREBLE), 9.8);
}

TEST_F(EditorPointer, EveryInputWheelNotchMovesWhileThereIsRoom) {
    // Whole millivolts on a logarithmic scale: at the bottom 0.2 positions round back to
    // the same value, yet each notch must still move.
    e->hostSet(P_INSTRUMENT_LEVEL, 1.0);
    std::vector<double> seen{1.0};
    for (int i = 0; i < 8; ++i) {
        wheel(lx(960), ly(72), true);
        EXPECT_GT(value(P_INSTRUMENT_LEVEL), seen.back()) << "notch " << i << " up";
        seen.push_back(value(P_INSTRUMENT_LEVEL));
    }
    while (seen.back() > 1.0) {
        wheel(lx(960), ly(72), false);
        EXPECT_LT(value(P_INSTRUMENT_LEVEL), seen.back()) << "down from " << seen.back();
        if (value(P_INSTRUMENT_LEVEL) >= seen.back()) break;
        seen.push_back(value(P_INSTRUMENT_LEVEL));
    }
    e->flush();
    wheel(lx(960), ly(72), false);  // at the end stop
    EXPECT_EQ(value(P_INSTRUMENT_LEVEL), 1.0);
    EXPECT_EQ(e->flush(), "");
    e->hostSet(P_INSTRUMENT_LEVEL, 5000.0);
    wheel(lx(960), ly(72), true);
    EXPECT_EQ(value(P_INSTRUMENT_LEVEL), 5000.0);
}

TEST_F(EditorPointer, SwitchesByClickAndWheel) {
    // Pot taper from LINEAR: wheel up one step at a time; up at LOG 15 % stays.
    e->hostSet(P_TAPER, 2.0);
    wheel(lx(306), ly(88), true);
    EXPECT_EQ(value(P_TAPER), 1.0);
    wheel(lx(306), ly(88), true);
    wheel(lx(306), ly(88), true);
    EXPECT_EQ(value(P_TAPER), 0.0);
    e->flush();
    click(*e, lx(306), ly(100));  // lower half
    EXPECT_EQ(value(P_TAPER), 1.0);
    click(*e, lx(306), ly(100));
    EXPECT_EQ(value(P_TAPER), 2.0);
    click(*e, lx(306), ly(60));   // upper half
    EXPECT_EQ(value(P_TAPER), 1.0);
    EXPECT_EQ(e->flush(), "begin 10, value 10=1, end 10, begin 10, value 10=2, end 10, begin 10, value 10=1, end 10");

    // Power amp: a click toggles; the wheel sets on (up) or off (down) whatever the state.
    const double pa = value(P_POWER_AMP);
    click(*e, lx(64), ly(88));
    EXPECT_EQ(value(P_POWER_AMP), pa > 0.5 ? 0.0 : 1.0);
    click(*e, lx(64), ly(88));
    EXPECT_EQ(value(P_POWER_AMP), pa);
    wheel(lx(64), ly(60), false);
    EXPECT_EQ(value(P_POWER_AMP), 0.0);
    wheel(lx(64), ly(60), true);
    EXPECT_EQ(value(P_POWER_AMP), 1.0);
    wheel(lx(186), ly(60), true);
    EXPECT_EQ(value(P_SPEAKER), 1.0);
}

TEST_F(EditorPointer, JacksSelectTheInput) {
    click(*e, 217 + 20, 120 + 20);
    EXPECT_EQ(value(P_INPUT_JACK), 1.0);
    click(*e, 136 - 25, 120);
    EXPECT_EQ(value(P_INPUT_JACK), 0.0);
    EXPECT_EQ(e->flush(), "begin 0, value 0=1, end 0, begin 0, value 0=0, end 0");
    click(*e, 136, 120 + 45);  // outside 40 units: nothing
    EXPECT_EQ(e->flush(), "");
}

TEST_F(EditorPointer, ReferenceLineSwitchesBackOrForgetsThePeak) {
    e->hostSet(P_INPUT_REF, 1.0);
    click(*e, lx(960), ly(145));
    EXPECT_EQ(value(P_INPUT_REF), 0.0);
    EXPECT_EQ(e->flush(), "begin 15, value 15=0, end 15");
    e->rec().inPeak.store(0.5);
    click(*e, lx(960), ly(145));
    EXPECT_EQ(e->rec().inPeak.load(), 0.0);
    EXPECT_TRUE(e->rec().peakReset.load());
    EXPECT_EQ(e->flush(), "");
}

TEST_F(EditorPointer, HoverAndLeave) {
    moveTo(589, 119);
    EXPECT_EQ(e->obj()->hoverKnob, 2);
    EXPECT_TRUE(e->obj()->showReadout);
    moveTo(1850, 950);  // out of the window
    EXPECT_EQ(e->obj()->hoverKnob, -1);
    EXPECT_FALSE(e->obj()->showReadout);

    // During a drag the readout stays up when the pointer leaves.
    press(589, 119);
    moveTo(589, 60);
    moveTo(1850, 950);
    EXPECT_TRUE(e->obj()->showReadout);
    EXPECT_EQ(e->obj()->dragKnob, 2);
    release();
    EXPECT_EQ(e->obj()->dragKnob, -1);
}

TEST_F(EditorPointer, ClosingDuringADragEndsTheGesture) {
    press(326, 122);
    moveTo(326, 97);
    e->gui->destroy(e->plugin());
    EXPECT_EQ(e->flush(), "begin 1, value 1=6, end 1");
    button(Button1, false);
}

} // namespace

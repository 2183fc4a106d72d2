// The amp's control setting and its component values: plain values shared by the
// control laws, the preamp circuit, the engine and the editor's response plot.
#pragma once

namespace q729 {

/// Control setting in circuit terms (pot positions after the taper, slider positions).
struct HSetting {
    double treble = 1.0;   // 0..1
    double bass = 1.0;     // 0..1
    double middle = 1.0;   // 0..1
    double volume = 1.0;   // 0.001..1
    double eq[5] = {0.5, 0.5, 0.5, 0.5, 0.5}; // 0 full boost, 0.5 centre, 1 full cut
    double level = 0.1;    // volts at the amp input per unit of digital full scale
    double inGain = 1.0;   // input jack: 1.0 HIGH, 0.2445320496623083 LOW
    bool powerAmp = false;
    bool speaker = false;
    // Where the power amp's output lands: false, its volts over 48 (42 V near full scale,
    // whatever the input scale; how versions up to 1.25 played); true, back at the preamp's
    // own scale (volts over the input scale and the board's mid-band gain), so switching the
    // power amp changes the level only by the board's response and the output follows the
    // input 1:1 below the knee.
    bool levelTrue = false;
};

/// The 29 component values of the preamp (ohms, farads; beta is a current gain).
/// Compared bytewise by the engine to detect a change.
struct HParts {
    double rIn, rSlope, cTreble, cBass, cMiddle, potTreble, potBass, potMiddle;
    double cIn1, rIn1, rBias1, cMiller1, beta, rE1, rC1, potVolume, potEq, rGyr, cGyr;
    struct Band { double cEq, cEqB; } band[5]; // interleaved: series capacitor, base capacitor
};
static_assert(sizeof(HParts) == 29 * sizeof(double));

/// The amplifier's standard part values (service manual).
inline constexpr HParts STANDARD_PARTS = {
    5600.0, 10000.0, 3.3e-09, 4.7e-06, 4.6999999999999995e-07, 25000.0, 25000.0, 1000.0,
    1e-06, 220.0, 100000.0, 1e-10, 300.0, 1500.0, 10000.0, 25000.0, 50000.0, 680.0, 1e-09,
    {{6.799999999999999e-06, 2.6999999999999997e-08},
     {6.800000000000001e-07, 2.2e-08},
     {3.3e-07, 1e-08},
     {1.5e-07, 5.6e-09},
     {8.2e-08, 2.7e-09}},
};

} // namespace q729

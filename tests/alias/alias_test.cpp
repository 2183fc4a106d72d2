// The power amp through the loaded module: what its clipper folds back below half the rate
// stays far below the tone, and below the knee it keeps the plain stage's response.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "plugin/dsp/hcore.h"
#include "tests/alias/alias_probe.h"

namespace {

struct ToneCase {
    double fs, hz, drive, worstDb;
};

// The clipper's input peaks at the drive; the strongest bin off the harmonics, re the tone.
TEST(Aliasing, TonesStayCleanAtDriveAndFuzz) {
    std::vector<ToneCase> cases;
    for (double fs : {44100.0, 48000.0})
        for (double hz : {1000.0, 2000.0, 3000.0, 4000.0, 5000.0}) {
            cases.push_back({fs, hz, 80.0, -60.0});
            cases.push_back({fs, hz, 800.0, -40.0});
        }
    for (const ToneCase& c : cases) {
        const alias::Figures f = alias::probe(c.fs, c.hz, c.drive);
        ASSERT_LE(f.levelMv, 5000.0);   // reachable with the instrument level
        EXPECT_LT(f.worstAliasDb, c.worstDb) << c.fs << " Hz rate, " << f.hz << " Hz at " << c.drive << " V: "
                                             << f.worstAliasHz << " Hz";
    }
}

// Bass notes at fuzz drive: all the power off the harmonics together.
TEST(Aliasing, BassNotesAtFuzzHaveNoInharmonicResidual) {
    for (double fs : {44100.0, 48000.0})
        for (double hz : {41.2, 55.0, 98.0, 196.0}) {
            const alias::Figures f = alias::probe(fs, hz, 800.0);
            ASSERT_LE(f.levelMv, 5000.0);
            EXPECT_LT(f.residualDb, -80.0) << fs << " Hz rate, " << f.hz << " Hz";
        }
}


// Below the knee the stage is the gain shelf, the drive scale 8.15, the high-pass and 1/48:
// switching it on must change the plug-in's gain by exactly that, within 0.1 dB to 10 kHz.
TEST(Aliasing, BelowTheKneeTheStageKeepsItsLinearResponse) {
    const double levelV = 0.010;        // the probe's low instrument level
    for (double fs : {44100.0, 48000.0}) {
        const q729::HCore core(fs);
        for (double hz : {50.0, 200.0, 1000.0, 3000.0, 6000.0, 8000.0, 10000.0}) {
            const double exact = alias::coherentHz(hz, fs);
            const double expectDb =
                20.0 * std::log10(levelV * 8.15 / 48.0 * alias::filterGain(core.paGain, exact, fs) *
                                  alias::filterGain(core.paHp, exact, fs));
            const double onDb = alias::gainDb(fs, hz, true), offDb = alias::gainDb(fs, hz, false);
            EXPECT_NEAR(onDb - offDb, expectDb, 0.1) << fs << " Hz rate, " << exact << " Hz";
        }
    }
}

} // namespace

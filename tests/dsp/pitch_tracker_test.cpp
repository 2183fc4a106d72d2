// The tuner's pitch tracker on synthetic bass tones: accuracy over the range with harmonics
// and noise, the fundamental of tones whose second harmonic is stronger, no note for noise
// and silence, and how fast a new note settles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "plugin/dsp/pitch_tracker.h"

namespace {

constexpr double PI = std::numbers::pi;

/// A steady tone: harmonic amplitudes (the first is the fundamental), fixed random phases,
/// white noise at noiseDb re the tone's RMS, scaled to the given peak-ish level.
struct Tone {
    double hz;
    std::vector<double> harmonics;
    double level = 0.3;
    double noiseDb = -40.0;
};

// Produces one continuous signal over any number of next() calls. play() must come first for
// sound: until then both gains are zero and the output is silence.
class Synth {
  public:
    Synth(double fs, unsigned seed = 7) : fs_(fs), rng_(seed) {}
    // Changes the tone without restarting the sample counter. The new random phases make the
    // waveform jump at the change, as no fade is applied.
    void play(const Tone& t) {
        tone_ = t;
        phases_.clear();
        std::uniform_real_distribution<double> u(0.0, 2.0 * PI);
        double power = 0.0;
        for (double a : t.harmonics) {
            phases_.push_back(u(rng_));
            // A sine of amplitude a has mean square a * a / 2, and the powers of different
            // harmonics add.
            power += 0.5 * a * a;
        }
        const double rms = std::sqrt(power);
        // A lone sine at level 0.3 comes out with amplitude 0.3; richer spectra get the same RMS,
        // so their peaks can be higher. An empty harmonic list has rms 0 and takes gain 0 instead
        // of dividing by zero.
        scale_ = rms > 0.0 ? t.level / rms / std::sqrt(2.0) : 0.0;
        // At level 0.3 and -40 dB the noise has an RMS of about 0.0021. Level 0 silences the noise
        // as well as the tone.
        noise_ = t.level / std::sqrt(2.0) * std::pow(10.0, t.noiseDb / 20.0);
    }
    std::vector<float> next(size_t n) {
        std::normal_distribution<double> g(0.0, 1.0);
        std::vector<float> out(n);
        // k_ carries on from the previous call, so consecutive blocks join without a gap.
        for (size_t i = 0; i < n; ++i, ++k_) {
            const double t = double(k_) / fs_;
            double v = 0.0;
            for (size_t h = 0; h < tone_.harmonics.size(); ++h)
                v += tone_.harmonics[h] * std::sin(2.0 * PI * tone_.hz * double(h + 1) * t + phases_[h]);
            out[i] = float(scale_ * v + noise_ * g(rng_));
        }
        return out;
    }

  private:
    double fs_;
    std::mt19937 rng_;
    Tone tone_{0.0, {}};
    std::vector<double> phases_;
    double scale_ = 0.0, noise_ = 0.0;
    uint64_t k_ = 0;
};

// Positive when a is sharp of b; a ratio of 2 gives 1200.
double centsBetween(double a, double b) { return 1200.0 * std::log2(a / b); }

// Entry h is the amplitude at (h + 1) times the fundamental.
const std::vector<double> BASS = {1.0, 0.6, 0.45, 0.3, 0.2, 0.12, 0.08};   // a plucked string
const std::vector<double> OCTAVE = {0.4, 1.0, 0.35, 0.25, 0.1};           // second harmonic strongest
const std::vector<double> SINE = {1.0};

struct Case {
    const char* label;
    double hz;
    const std::vector<double>* spectrum;
    double fs;
    double level;
};

TEST(PitchTracker, AccuracyTableOverTheRange) {
    // MIDI note 69 is 440 Hz and 100 cents make one semitone: note(28, 0) is 440 * 2^(-41/12),
    // about 41.2 Hz.
    auto note = [](int midi, double cents) { return 440.0 * std::exp2((midi - 69 + cents / 100.0) / 12.0); };
    const Case cases[] = {
        {"B0", note(23, 0), &BASS, 48000, 0.3},         {"B0 octave", note(23, 0), &OCTAVE, 48000, 0.3},
        {"B0 -23c", note(23, -23), &BASS, 44100, 0.3},  {"C1 +41c", note(24, 41), &BASS, 48000, 0.3},
        {"E1", note(28, 0), &BASS, 48000, 0.3},         {"E1 octave", note(28, 0), &OCTAVE, 48000, 0.3},
        {"E1 sine", note(28, 0), &SINE, 96000, 0.3},    {"F#1 +7c", note(30, 7), &BASS, 48000, 0.01},
        {"A1", note(33, 0), &BASS, 44100, 0.3},         {"A1 octave", note(33, 0), &OCTAVE, 44100, 0.3},
        {"C2 -12c", note(36, -12), &BASS, 48000, 0.3},  {"D2", note(38, 0), &BASS, 96000, 0.3},
        {"D2 octave", note(38, 0), &OCTAVE, 48000, 0.3}, {"G2", note(43, 0), &BASS, 48000, 0.3},
        {"G2 +3c", note(43, 3), &OCTAVE, 192000, 0.3},  {"C3", note(48, 0), &BASS, 48000, 0.3},
        {"G3 -35c", note(55, -35), &BASS, 44100, 0.3},  {"D4", note(62, 0), &BASS, 48000, 0.3},
        {"F#4 +18c", note(66, 18), &OCTAVE, 48000, 0.3}, {"G4", note(67, 0), &BASS, 48000, 0.3},
        {"G4 sine", note(67, 0), &SINE, 44100, 0.3},    {"G4 octave", note(67, 0), &OCTAVE, 96000, 0.3},
    };
    std::printf("%-10s %7s %6s %11s %11s %9s\n", "note", "rate", "shown", "expected Hz", "shown Hz", "error c");
    double worst = 0.0;
    for (const Case& c : cases) {
        tune::PitchTracker tr(c.fs);
        Synth syn(c.fs);
        syn.play({c.hz, *c.spectrum, c.level});
        // The first 0.4 s only lets the tracker settle; its readings are not judged. The temporary
        // vector lives until push() returns.
        tr.push(syn.next(size_t(0.4 * c.fs)).data(), size_t(0.4 * c.fs));
        // The reading over the next 0.3 s: every one of them counts, not an average.
        double err = 0.0, shown = 0.0;
        bool always = true;
        // Steps of 10 ms, so the 30 rounds below cover the 0.3 s.
        const size_t step = size_t(c.fs * 0.01);
        for (int i = 0; i < 30; ++i) {
            tr.push(syn.next(step).data(), step);
            always = always && tr.valid();
            if (!tr.valid()) continue;
            const double e = centsBetween(tr.hz(), c.hz);
            // With >= even an error of exactly zero stores its reading; with > a perfect run would
            // leave shown at 0 Hz and fail the name check.
            if (std::fabs(e) >= std::fabs(err)) {
                err = e;
                shown = tr.hz();
            }
        }
        // Detuned cases stay less than 50 cents from their note, so the expected name remains the
        // nominal one.
        const tune::Note want = tune::noteOf(c.hz, 440.0), got = tune::noteOf(shown, 440.0);
        std::printf("%-10s %7.0f %4s%-2d %11.4f %11.4f %+9.3f\n", c.label, c.fs, got.name, got.octave, c.hz, shown,
                    err);
        EXPECT_TRUE(always) << c.label << ": lost the note";
        EXPECT_EQ(std::string(got.name) + std::to_string(got.octave), std::string(want.name) + std::to_string(want.octave))
            << c.label;
        EXPECT_LE(std::fabs(err), 0.5) << c.label;
        worst = std::max(worst, std::fabs(err));
    }
    std::printf("worst error %.3f cents\n", worst);
}

TEST(PitchTracker, NoiseAndSilenceShowNoNote) {
    const double fs = 48000;
    struct Noise {
        const char* label;
        double level;
        bool lowpass; // a dull rumble has far more correlation at small lags than white noise
    };
    const Noise cases[] = {{"silence", 0.0, false}, {"white -20 dBFS", 0.1, false}, {"white -3 dBFS", 0.7, false},
                           {"rumble -20 dBFS", 0.1, true}, {"hiss at the gate", 8e-4, false}};
    for (const Noise& c : cases) {
        tune::PitchTracker tr(fs);
        std::mt19937 rng(3);
        std::normal_distribution<double> g(0.0, 1.0);
        // Two seconds of input, fed below as 200 blocks of 10 ms.
        std::vector<float> x(size_t(2.0 * fs));
        double lp = 0.0;
        for (float& v : x) {
            const double w = g(rng);
            // One-pole lowpass. Its output has about a tenth of the RMS of w, so the factor 7
            // brings the rumble to roughly 0.7 of the stated level.
            lp += 0.02 * (w - lp);
            v = float(c.level * (c.lowpass ? lp * 7.0 : w));
        }
        int shown = 0;
        for (size_t at = 0; at < x.size(); at += 480) {
            tr.push(x.data() + at, 480);
            // Checked after each block, so even a note that flashes up briefly is counted.
            shown += tr.valid() ? 1 : 0;
        }
        EXPECT_EQ(shown, 0) << c.label;
        // Shows that the zero count comes from analyses that really ran, on silence too: more than
        // 190 in 2 s is about one per 10 ms.
        EXPECT_GT(tr.analyses(), 190u) << c.label;
    }
    // Not a number from a broken source is silence too, and the tracker recovers after it.
    tune::PitchTracker tr(fs);
    // 0.1 s of NaN. If any of it stayed in the tracker's state, the clean tone that follows could
    // not be read.
    std::vector<float> bad(4800, std::nanf(""));
    tr.push(bad.data(), bad.size());
    EXPECT_FALSE(tr.valid());
    Synth syn(fs);
    syn.play({110.0, BASS});
    tr.push(syn.next(24000).data(), 24000);
    ASSERT_TRUE(tr.valid());
    EXPECT_NEAR(centsBetween(tr.hz(), 110.0), 0.0, 0.5);
}

TEST(PitchTracker, ANoteEndsAndTheDisplayClears) {
    const double fs = 48000;
    tune::PitchTracker tr(fs);
    Synth syn(fs);
    syn.play({41.2, BASS});
    tr.push(syn.next(24000).data(), 24000);
    ASSERT_TRUE(tr.valid());
    std::vector<float> zero(480, 0.0f);
    int ms = 0;
    // The 1000 ms cap ends the loop if the note never clears; the check below then fails instead
    // of hanging.
    while (tr.valid() && ms < 1000) {
        tr.push(zero.data(), zero.size());
        ms += 10;
    }
    EXPECT_LT(ms, 400) << "the last note stays too long";
}

/// Input time from a note change until the reading is that note within a cent and stays.
double settleSeconds(double fs, const Tone& from, const Tone& to) {
    tune::PitchTracker tr(fs);
    Synth syn(fs);
    syn.play(from);
    tr.push(syn.next(size_t(0.5 * fs)).data(), size_t(0.5 * fs));
    // The tracker is not reset here, so it has to get from the old note to the new one by itself.
    syn.play(to);
    // Steps of 2 ms set the resolution of the result; the 300 steps watch 0.6 s after the change.
    const size_t step = size_t(fs * 0.002);
    double settled = -1.0;
    for (int i = 0; i < 300; ++i) {
        tr.push(syn.next(step).data(), step);
        const bool ok = tr.valid() && std::fabs(centsBetween(tr.hz(), to.hz)) <= 1.0;
        // A bad reading discards the time found so far. The result is therefore the start of the
        // last unbroken run of good readings, or -1 if the final reading is bad.
        if (!ok) settled = -1.0;
        else if (settled < 0.0) settled = (i + 1) * 0.002;
    }
    return settled;
}

TEST(PitchTracker, ANewNoteSettlesQuickly) {
    const double fs = 48000;
    struct Change {
        Tone from, to;
    };
    // The factor 1.003 is about 5.2 cents, so the old reading does not pass the one-cent limit.
    // Entries with no harmonics and level 0 start from pure silence.
    const Change cases[] = {
        {{41.2, BASS}, {55.0, BASS}},          {{55.0, BASS}, {41.2, BASS}}, {{392.0, BASS}, {30.87, BASS}},
        {{30.87, BASS}, {392.0, BASS}},        {{98.0, BASS}, {98.0 * 1.003, BASS}}, // a peg turned
        {{0.0, {}, 0.0}, {30.87, OCTAVE}},     {{0.0, {}, 0.0}, {146.8, BASS}},
    };
    double worst = 0.0;
    for (const Change& c : cases) {
        const double t = settleSeconds(fs, c.from, c.to);
        std::printf("%.2f Hz -> %.2f Hz: settled after %.0f ms\n", c.from.hz, c.to.hz, t * 1000.0);
        // Must come before the upper limit, which the -1 of a note that never settled would pass.
        ASSERT_GT(t, 0.0) << c.to.hz << " never settled";
        // The display adds at most one editor tick (33 ms) to this.
        EXPECT_LE(t, 0.2) << c.from.hz << " -> " << c.to.hz;
        worst = std::max(worst, t);
    }
    std::printf("slowest settle %.0f ms\n", worst * 1000.0);
}

TEST(PitchTracker, NotesAgainstTheReference) {
    // Hides the Case of the accuracy table inside this test.
    struct Case {
        double hz, ref;
        const char* name;
        int octave;
        double cents;
    };
    // The reference shifts the whole scale: 440 Hz against 450 is still A4, but 38.91 cents flat.
    // 63.5 Hz lies just below the midpoint between B1 and C2, so it must still round down to B.
    const Case cases[] = {
        {30.8677, 440, "B", 0, 0.0},   {41.2034, 440, "E", 1, 0.0}, {440, 440, "A", 4, 0.0},
        {392.0, 440, "G", 4, 0.02},   {430, 430, "A", 4, 0.0},     {440, 450, "A", 4, -38.91},
        {440, 430, "A", 4, 39.80},     {65.4064, 440, "C", 2, 0.0}, {63.5, 440, "B", 1, 48.79},
    };
    for (const Case& c : cases) {
        const tune::Note n = tune::noteOf(c.hz, c.ref);
        EXPECT_STREQ(n.name, c.name) << c.hz << " re " << c.ref;
        EXPECT_EQ(n.octave, c.octave) << c.hz;
        EXPECT_NEAR(n.cents, c.cents, 0.01) << c.hz << " re " << c.ref;
    }
}

} // namespace

// Pitch of a monophonic bass signal for the tuner: band-limits and decimates the input,
// finds the period with McLeod's normalised square difference, refines it over several
// periods, and smooths the estimates into a steady reading. No X, no CLAP; not real-time
// safe (it runs on the tuner's own thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tune {

/// One period found in a window: lag in samples (fractional) and how periodic the window
/// is at that lag (the normalised square difference there, at most 1).
struct Period {
    bool valid = false;
    double lag = 0.0;
    double clarity = 0.0;
};

/// McLeod's normalised square difference of x[0, w) at lag tau: 2 r(tau) / m(tau), with r the
/// autocorrelation and m the energy of the overlapping parts. 1 for a signal that repeats
/// exactly after tau samples; 0 where there is no energy.
double nsdf(const float* x, int w, int tau) noexcept;

/// The fundamental period of x[0, w), between minLag and maxLag samples. The first key
/// maximum that comes close to the highest one wins, so a tone whose second harmonic is the
/// strongest is still read at its fundamental. Invalid for noise and silence. n is scratch
/// space for the curve (resized here, so a caller that keeps it allocates once).
Period findPeriod(const float* x, int w, int minLag, int maxLag, std::vector<double>& n);

/// Feeds on the input at its own rate and keeps the latest reading.
class PitchTracker {
  public:
    explicit PitchTracker(double sampleRate = 48000.0) { reset(sampleRate); }

    /// Forgets everything and designs the filters for a new input rate.
    void reset(double sampleRate);
    double rate() const noexcept { return fs_; }
    /// The rate the analysis runs at (the input rate over the decimation factor).
    double analysisRate() const noexcept { return fd_; }

    /// Appends input samples; analyses whenever another hop of them has arrived. A sample
    /// that is not finite counts as silence.
    void push(const float* x, size_t n);

    /// A note is showing: a steady pitch was found and has not been lost for long.
    bool valid() const noexcept { return shown_; }
    /// The pitch shown, in Hz (the mean of the latest agreeing estimates).
    double hz() const noexcept { return shownHz_; }
    /// Analyses made so far, and the latest raw one (for tests and figures).
    uint64_t analyses() const noexcept { return analyses_; }
    const Period& lastPeriod() const noexcept { return last_; }
    /// Input seconds between two analyses.
    double hopSeconds() const noexcept { return hop_ / fd_; }

  private:
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
        double run(double x) noexcept {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    void analyse();
    void accept(const Period& p);

    double fs_ = 48000.0, fd_ = 8000.0;
    int factor_ = 6;       // decimation
    int phase_ = 0;        // input samples since the last kept one
    Biquad lp_[3];         // 6th-order Butterworth low-pass before decimation
    double dcX_ = 0.0, dcY_ = 0.0, dcR_ = 0.0; // DC blocker at the analysis rate
    std::vector<float> hist_; // circular, window_ samples at the analysis rate
    std::vector<float> win_;  // the window in time order, for one analysis
    std::vector<double> curve_; // the period search's scratch
    size_t head_ = 0;      // next write position in hist_
    size_t filled_ = 0;
    int window_ = 0, hop_ = 0, sinceHop_ = 0, minLag_ = 0, maxLag_ = 0;

    uint64_t analyses_ = 0;
    Period last_;
    bool shown_ = false;
    double shownHz_ = 0.0;
    std::vector<double> run_; // cents (re 1 Hz) of the agreeing estimates behind the reading
    bool candidate_ = false;  // an estimate that disagreed with the reading, waiting for a second
    double candidateCents_ = 0.0;
    int missing_ = 0;         // analyses without a pitch since the last one with
};

/// A frequency as a note of the equal-tempered scale tuned to refA4 (the A above middle C).
struct Note {
    int midi = 0;          // 69 is A4
    double cents = 0.0;    // deviation from that note, -50..+50
    const char* name = ""; // "C", "C#", ... "B"
    int octave = 0;        // scientific pitch notation: A4 = 440 Hz, low B of a bass is B0
};
Note noteOf(double hz, double refA4);

} // namespace tune

// The per-channel amplifier engine: preamp circuit, power-amp clipper and speaker model.
#pragma once

#include <memory>

#include "plugin/dsp/aligned_buf.h"
#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/iir_filter.h"
#include "plugin/dsp/lin_net.h"
#include "plugin/dsp/lin_runner.h"
#include "plugin/dsp/oversampled_clipper.h"
#include "plugin/dsp/q729_setting.h"

namespace aor {
class ModalWorker;
}

namespace q729 {

/// One channel of the amplifier. Smooths every control change (15 ms glide of the pot and
/// slider positions, preamp rebuilt every 256 samples and cross-faded in; 20 ms ramps for the
/// input gain, level and stage switches). Audio thread, except construction/destruction.
class HCore {
public:
    /// Designs the fixed filters for `fs` Hz. No preamp exists until the first setTarget.
    explicit HCore(double fs);
    ~HCore();
    HCore(const HCore&) = delete;
    HCore& operator=(const HCore&) = delete;

    /// Main thread, after the first setTarget and before `w` starts: while the controls
    /// glide, the next control step's system is compiled on `w`'s thread. False when the
    /// worker takes no more work; the engine then compiles ahead in its own calls.
    bool attachCompiler(aor::ModalWorker& w);

    /// Takes a new setting and component values. New parts rebuild the preamp at once,
    /// keeping every capacitor's voltage; a new setting is glided toward in block().
    /// Allocates only on the first call or when the parts change.
    void setTarget(const HParts& parts, const HSetting& setting);

    /// Jumps to the target setting and clears all signal state. No-op before setTarget.
    void restart();

    /// Jumps to the target setting like restart, but keeps the signal state: for a setting
    /// that must be heard at once (after a pause, a state load), not glided to. The power-amp
    /// filter's and the clipper's state are rescaled to the new input scale so the jump does
    /// not start with a burst of the old drive. No-op before setTarget.
    void settle();

    /// Processes `count` samples in place. Zeros before the first setTarget. In steady
    /// state (controls still or moving) it allocates nothing.
    void block(float* buf, int count) noexcept;

    /// The same as a.block(bufA, count) then b.block(bufB, count). While both engines run
    /// the same still preamp (a stereo pair at one setting) the two preamps step together on
    /// shared coefficients. No allocation.
    static void blockPair(HCore& a, float* bufA, HCore& b, float* bufB, int count) noexcept;

    /// True when the controls have settled: no control step would rebuild the preamp.
    bool still() const noexcept;

    /// What is left of earlier input: the largest magnitude in the signal state (preamp
    /// states and capacitor voltages, power-amp and speaker filter memories) and of the offset it leaves
    /// at the clipper's input, in volts or full-scale units. It falls as the slowest of the
    /// amp's tails decays. No allocation.
    double tailLevel() noexcept;

    double fs;
    aor::LinRunner runner;
    HSetting cur;                      // the setting the preamp is built from (smoothed)
    HSetting tgt;                      // the latest setting received
    HParts parts{};                    // component values in use
    bool haveParts = false;
    int ctlCount = 0;                  // samples since the last control step, 0..255
    IirFilter boxLo, boxHi;            // vented box, 4th-order high-pass as two 2nd-order ones
    IirFilter cone;                    // voice-coil high-cut
    IirFilter hf;                      // 2nd-order high-cut
    IirFilter paHp;                    // high-pass after the clipper
    IirFilter paGain;                  // power-amp gain shelf before the clipper
    OversampledClipper paClip;         // the clipper, anti-aliased; idle while the power amp is off
    double inGainNow = 1.0;
    double paPeak = 0.0;               // largest clipper drive (V) since the owner cleared it
    double paMix = -1.0;               // -1: not yet set
    double spkMix = -1.0;
    double levelNow = -1.0;            // volts at the amp input per unit of full scale

    /// Samples between control steps, and the fade length of each rebuild.
    static constexpr int CTL_STEP = 256;

private:
    struct Ramps { double step, k20, pa, sp; }; // per-block constants of the 20 ms ramps

    Ramps beginBlock() noexcept;       // also starts unset ramps at their targets
    static void readInput(float* buf, double* pre, int len) noexcept; // non-finite -> 0
    /// Power amp and speaker after the preamp; returns the index of a non-finite output
    /// (the signal state is then cleared) or len.
    int finish(float* buf, const double* pre, int len, const Ramps& r) noexcept;
    /// finish() for two engines in one loop; done counts as finish() would return them.
    static void finishTwo(HCore& a, float* bufA, const double* preA, const Ramps& ra, int& doneA, HCore& b,
                          float* bufB, const double* preB, const Ramps& rb, int& doneB, int len) noexcept;
    /// One output sample into `slot` with the power amp off and staying off; false (slot
    /// untouched) when it is not finite.
    bool output(double pre, float& slot, const Ramps& r) noexcept;
    /// True while the power amp is on or ramping: finish() then runs the clipper over the
    /// whole stretch (finishDriven) instead of sample by sample.
    bool driven(const Ramps& r) const noexcept { return paMix > 0.0 || r.pa > 0.0; }
    int finishDriven(float* buf, const double* pre, int len, const Ramps& r) noexcept;
    static void finishDrivenTwo(HCore& a, float* bufA, const double* preA, const Ramps& ra, int& doneA, HCore& b,
                                float* bufB, const double* preB, const Ramps& rb, int& doneB, int len) noexcept;
    struct Drive;                      // ramps, drive and meter ahead of the clipper
    struct Tail;                       // the chain after the clipper
    /// True when both engines' ramps rest with the power amp fully on, their speaker
    /// switches agree and they run at one rate (so their filters share one design):
    /// finishDrivenTwo then steps the two channels as the lanes of one vector.
    static bool steadyPair(const HCore& a, const Ramps& ra, const HCore& b, const Ramps& rb) noexcept;
    static void drivePair(HCore& a, const double* preA, double* driveA, double* directA, double* levA,
                          const Ramps& ra, HCore& b, const double* preB, double* driveB, double* directB,
                          double* levB, const Ramps& rb, int len) noexcept;
    /// Clipped volts to the preamp's scale, sample by sample with the input scale each was
    /// driven at (level-true output, HSetting::levelTrue); while the scale glides in, lineMix_
    /// steps by `step` per sample.
    void toLineScale(double* clipped, const double* level, int len, double step) noexcept;
    /// Output units per clipped volt at input scale `level`, the glide included.
    double lineFactor(double level) const noexcept;
    /// Follows tgt.levelTrue: converts the high-pass memory after the clipper; `glide` lets
    /// the new scale come in over 20 ms (else at once, as after a state load).
    void switchScale(bool glide) noexcept;
    /// Ends a glide of the scale at once (the high-pass memory converted to the final scale).
    void endScaleGlide() noexcept;
    /// The chain after the clipper for both; false, with nothing written or stored, when an
    /// output is not finite (the caller then runs the per-channel loop).
    static bool tailPair(HCore& a, float* bufA, const double* driveA, HCore& b, float* bufB, const double* driveB,
                         int len) noexcept;
    /// With the power amp off: the clipper starts from silence when it is switched on again.
    void releaseClipper() noexcept {
        if (!clipClear_) {
            paClip.reset();
            clipClear_ = true;
        }
    }
    void rebuild(bool crossfade);      // preamp from parts and cur
    bool smoothControls() noexcept;    // one 15 ms glide step; true when something moved
    void clearSignal() noexcept;

    /// True when this engine's last compiled system was built from `parts` and `s`'s pots
    /// and sliders at `rate`.
    bool builtFrom(const HParts& parts, const HSetting& s, double rate) const noexcept;
    /// One glide step of `c`'s pots and sliders toward `t`; true when something moved.
    static bool glideStep(HSetting& c, const HSetting& t, double glide) noexcept;
    /// While the controls glide, has the system of the next control step compiled ahead of
    /// it: on the worker's thread when one is attached, else here in a call that has no
    /// control step of its own, so no single call pays for the compile and the rebuild
    /// together. The step takes the result only if it was made for the setting it reaches.
    void prepareNext() noexcept;
    struct CompileTask;                // the worker's compile of the next step's system
    void queueCompile(const HSetting& s) noexcept;
    void takeCompiled() noexcept;      // at a control step: the worker's result into next_

    const HCore* twin_ = nullptr;      // set by blockPair around the second channel's block:
                                       // a rebuild may take its system instead of compiling
    bool builtValid_ = false;          // sys_ was compiled from builtParts_ and builtSetting_
    HParts builtParts_{};
    HSetting builtSetting_{};
    aor::LinSys next_;                 // the next control step's system, compiled ahead
    HSetting nextSetting_{};           // what next_ was compiled from
    bool nextValid_ = false;
    bool gliding_ = false;             // the last control step moved the controls
    std::unique_ptr<CompileTask> task_;
    HNet net_;                         // retuned in place: a rebuild allocates nothing
    aor::LinSys sys_;
    aor::LinWork work_;
    aor::AlignedBuf gOld_;
    double glide_ = 0.0;               // 1 - exp(-256 / (0.015·fs))
    bool clipClear_ = true;            // paClip holds no state (cleared when the power amp went off)
    bool lineScale_ = false;           // the power amp's output scale in use (HSetting::levelTrue)
    double lineMix_ = 1.0;             // 0..1: the level-true scale gliding in from the old one
};

} // namespace q729

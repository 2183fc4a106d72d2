// Aliasing of the power amp measured through the loaded module: a sine whose frequency fits a
// whole number of cycles into the analysis window, so every harmonic and every folded
// harmonic lands on an FFT bin of its own and no window function blurs them.
#pragma once

#include <string>
#include <vector>

#include "plugin/dsp/iir_filter.h"

namespace alias {

/// One analysed steady-state run.
struct Figures {
    double hz = 0;             ///< the sine's exact frequency
    double levelMv = 0;        ///< the instrument level that gives the asked drive
    double worstAliasDb = 0;   ///< strongest bin that is not a harmonic, dB re the fundamental
    double worstAliasHz = 0;   ///< where it is
    double residualDb = 0;     ///< all power off the harmonics, dB re the fundamental
    std::vector<double> spectrumDb; ///< bins 0..N/2, dB re the fundamental (filled on request)
};

/// Window length (frames) of every analysis.
constexpr int N = 65536;

/// The exact frequency used for a sine near `hz` at `fs`: an odd number of cycles per window,
/// so no folded harmonic can fall on a harmonic's bin.
double coherentHz(double hz, double fs);

/// Power amp on, Volume 10, speaker off, fixed input reference, a sine of half full scale
/// near `hz`, with the instrument level set so the clipper's input peaks at `driveV` volts.
/// `module` empty: the module this build produced.
Figures probe(double fs, double hz, double driveV, bool keepSpectrum = false, const std::string& module = {});

/// Peak clipper input (volts) per millivolt of instrument level at `hz`, from a run far below
/// the knee: the output there is the drive through the linear after-filter, divided by 48.
double drivePerMv(double fs, double hz, const std::string& module = {});

/// Gain (dB) of the plug-in for a steady sine near `hz` (exact frequency from coherentHz),
/// speaker off, at the level of drivePerMv's run: with the power amp on this is far below its
/// knee, so it shows the stage's linear response.
double gainDb(double fs, double hz, bool powerAmp, const std::string& module = {});

/// |H| of one of the engine's fixed filters at `hz`, from its coefficients.
double filterGain(const q729::IirFilter& flt, double hz, double fs);

} // namespace alias

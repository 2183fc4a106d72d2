// The loudness match of a cabinet IR to the speaker model.
#pragma once

#include <cstddef>
#include <vector>

/// |H|² of one channel's IR at `fs` averaged over each third-octave band of IR_BANDS.
std::vector<double> irBandPower(const float* ir, size_t length, double fs);

/// The gain that makes an IR with these band powers play the amp's typical bass output as
/// loud as the speaker model does (K-weighted power, the demo riff's spectrum).
double irMatchGain(const std::vector<double>& bandPower);

/// Third-octave band centres, Hz, and their count.
extern const double IR_BAND_HZ[];
extern const int IR_BANDS;

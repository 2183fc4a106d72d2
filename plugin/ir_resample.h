// An IR brought to the session's rate.
#pragma once

#include <vector>

/// One channel of `frames` samples at rate `from` as the same response at rate `to`
/// (libsamplerate, best sinc quality; a plain copy at equal rates). The length becomes
/// ceil(frames · to / from). Empty when the library fails. Not on the audio thread.
std::vector<float> resampleIr(const float* x, long frames, double from, double to);

#include "plugin/ir_resample.h"

#include <samplerate.h>

#include <cmath>

std::vector<float> resampleIr(const float* x, long frames, double from, double to) {
    if (frames <= 0) return {};
    if (from == to) return std::vector<float>(x, x + frames);
    const double ratio = to / from;
    const long want = long(std::ceil(double(frames) * ratio));
    // The converter's filter leaves room for a few more frames than the ratio gives.
    std::vector<float> y(size_t(want) + 64, 0.0f);
    SRC_DATA d{};
    d.data_in = x;
    d.input_frames = frames;
    d.data_out = y.data();
    d.output_frames = long(y.size());
    d.end_of_input = 1;
    d.src_ratio = ratio;
    if (src_simple(&d, SRC_SINC_BEST_QUALITY, 1) != 0) return {};
    y.resize(size_t(want)); // what the converter did not write stays zero
    return y;
}

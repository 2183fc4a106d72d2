// Cabinet IR files for the benchmarks: decaying noise of a given length, written as float WAV.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace cabbench {

/// Writes a mono (or stereo) cabinet-like IR of `frames` at `rate` to `path`; false on failure.
inline bool writeIr(const std::string& path, size_t frames, int rate, int channels, uint32_t seed) {
    std::vector<float> x(frames * size_t(channels));
    uint32_t s = seed;
    double lp = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        lp += 0.3 * (double(s >> 8) / double(1u << 24) - 0.5 - lp);
        x[i] = float(lp * std::exp(-double(i / size_t(channels)) / (0.3 * double(frames))));
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const bool ok = sf_writef_float(f, x.data(), sf_count_t(frames)) == sf_count_t(frames);
    sf_close(f);
    return ok;
}

} // namespace cabbench

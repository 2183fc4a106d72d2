// Shared pieces of the cabinet IR tests: IR files written with libsndfile, the response a
// session hears (resampled as the plug-in is documented to do), and a played instance.
#pragma once

#include <sndfile.h>
#include <samplerate.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/cabinet_ext.h"
#include "tests/host/clap_test_host.h"

namespace cabt {

/// A scratch folder of the test's own, removed with the object.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/q729-cab-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

/// A cabinet-like response: noise, low-passed, with an exponential decay; `seed` varies it.
inline std::vector<float> cabinetResponse(size_t frames, uint32_t seed, double decayFrames) {
    std::vector<float> h(frames);
    uint32_t s = seed * 2654435761u + 1;
    double lp = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        s = s * 1664525u + 1013904223u;
        const double n = double(s >> 8) / double(1u << 24) - 0.5;
        lp += 0.35 * (n - lp);
        h[i] = float(0.9 * lp * std::exp(-double(i) / decayFrames));
    }
    h[0] += 0.25f; // a direct sound up front, as a close mic has
    return h;
}

/// Writes interleaved samples; false if libsndfile refuses the format.
inline bool writeAudio(const std::string& path, int format, int rate, int channels, const std::vector<float>& x) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const bool ok = sf_writef_float(f, x.data(), sf_count_t(x.size() / size_t(channels))) ==
                    sf_count_t(x.size() / size_t(channels));
    sf_close(f);
    return ok;
}

/// The file's samples as floats (what a reader gets), interleaved; rate and channels out.
inline std::vector<float> readAudio(const std::string& path, int& rate, int& channels) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    std::vector<float> x(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, x.data(), info.frames);
    sf_close(f);
    rate = info.samplerate;
    channels = info.channels;
    return x;
}

/// Channel `ch` of the file's response (2: the mid of a stereo file) at the session rate,
/// by libsamplerate's best sinc converter; the length is ceil(frames · fs / rate).
inline std::vector<double> sessionIr(const std::string& path, int ch, double fs) {
    int rate = 0, nc = 0;
    const std::vector<float> x = readAudio(path, rate, nc);
    const size_t frames = x.size() / size_t(nc);
    std::vector<float> one(frames);
    for (size_t i = 0; i < frames; ++i)
        one[i] = ch == 2 && nc == 2 ? 0.5f * (x[2 * i] + x[2 * i + 1]) : x[i * size_t(nc) + (ch < nc ? size_t(ch) : 0)];
    std::vector<float> y = one;
    if (double(rate) != fs) {
        const double ratio = fs / rate;
        const size_t want = size_t(std::ceil(double(frames) * ratio));
        y.assign(want + 64, 0.0f);
        SRC_DATA d{};
        d.data_in = one.data();
        d.input_frames = long(frames);
        d.data_out = y.data();
        d.output_frames = long(y.size());
        d.end_of_input = 1;
        d.src_ratio = ratio;
        if (src_simple(&d, SRC_SINC_BEST_QUALITY, 1) != 0) return {};
        y.resize(want);
    }
    return std::vector<double>(y.begin(), y.end());
}

inline const q729_plugin_cabinet_t* cabinet(const th::Instance& inst) {
    return inst.ext<q729_plugin_cabinet_t>(Q729_EXT_CABINET);
}

inline q729_cabinet_info_t info(const th::Instance& inst) {
    q729_cabinet_info_t i{};
    cabinet(inst)->get_info(inst.plugin(), &i);
    return i;
}

/// A bass-like signal for channel c at frame i of rate fs: a low note with harmonics and a
/// pluck every 0.1 s, different on the two channels.
inline double bass(uint32_t c, uint64_t i, double fs) {
    const double t = double(i) / fs;
    const double f = c == 0 ? 55.0 : 73.4;
    const double env = 0.2 + 0.8 * std::exp(-12.0 * std::fmod(t, 0.1));
    const double w = 2.0 * M_PI * f * t;
    return 0.3 * env * (std::sin(w) + 0.5 * std::sin(2 * w + 0.3) + 0.25 * std::sin(3 * w + 1.1));
}

/// Plays `frames` frames of the bass signal from frame `from` through an active, started
/// instance in calls of the given sizes (cycled); each channel's output.
inline std::vector<std::vector<float>> play(th::Instance& inst, uint32_t channels, double fs, uint64_t from,
                                            size_t frames, const std::vector<uint32_t>& sizes,
                                            uint32_t maxBlock = 8192) {
    th::Audio audio({{channels, 32}}, {{channels, 32}}, maxBlock);
    std::vector<std::vector<float>> out(channels);
    size_t at = 0, k = 0;
    while (at < frames) {
        const uint32_t n = uint32_t(std::min<size_t>(sizes[k++ % sizes.size()], frames - at));
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < n; ++i) audio.setIn(0, c, i, bass(c, from + at + i, fs));
        inst.process(audio, n);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < n; ++i) out[c].push_back(float(audio.out(0, c, i)));
        at += n;
    }
    return out;
}

} // namespace cabt

// A loaded cabinet IR plays as loud as the speaker model (BS.1770 integrated loudness), so
// choosing one does not jump in level: made-up IRs of the kinds players bring (a long
// measured-looking cabinet, a short 4096-tap one, a stereo pair) on the demo riff within 1 LU,
// and on the sampled bass lines within a looser bound. Prints the measured table.
#include <gtest/gtest.h>

#include <ebur128.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/cabinet_ext.h"
#include "tests/host/clap_test_host.h"
#include "tools/q729-render/demo_riff.h"

namespace {

constexpr double RATE = 48000.0;
constexpr uint32_t BLOCK = 512;
constexpr double DEMO_TOLERANCE_LU = 1.0;
// Real bass lines carry more of their energy above the riff's fundamentals, where cabinets
// differ most: the match is made for the riff's spectrum and holds these within 2 LU.
constexpr double MATERIAL_TOLERANCE_LU = 2.0;
constexpr const char* LINES[] = {"finger", "pick", "fretless", "slap", "slap2"};

th::Module& module() {
    static th::Module mod;
    return mod;
}

double lufs(const std::vector<float>& l, const std::vector<float>& r) {
    ebur128_state* st = ebur128_init(2, unsigned(RATE), EBUR128_MODE_I);
    std::vector<float> frames(l.size() * 2);
    for (size_t i = 0; i < l.size(); ++i) {
        frames[2 * i] = l[i];
        frames[2 * i + 1] = r[i];
    }
    double v = NAN;
    if (ebur128_add_frames_float(st, frames.data(), l.size()) == EBUR128_SUCCESS) ebur128_loudness_global(st, &v);
    ebur128_destroy(&st);
    return v;
}

std::vector<float> readMono(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> all(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    std::vector<float> mono(size_t(info.frames));
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = all[i * size_t(info.channels)];
    return mono;
}

/// Second-order filter section (RBJ), high- or low-pass.
struct Biquad {
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    Biquad(bool high, double hz, double q) {
        const double w = 2 * M_PI * hz / RATE, c = std::cos(w), al = std::sin(w) / (2 * q), a0 = 1 + al;
        b0 = (high ? (1 + c) / 2 : (1 - c) / 2) / a0;
        b1 = (high ? -(1 + c) : 1 - c) / a0;
        b2 = b0;
        a1 = -2 * c / a0;
        a2 = (1 - al) / a0;
    }
    double step(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

/// Noise through a cabinet-like band (high-pass, resonant low-pass) with an exponential
/// decay: what a measured cabinet IR looks like, at an arbitrary scale.
std::vector<float> cabinetIr(size_t frames, uint32_t seed, double lowHz, double highHz, double q, double tauS,
                             float scale) {
    Biquad hp(true, lowHz, 0.8), lp(false, highHz, q), lp2(false, highHz * 1.6, 0.7);
    std::vector<float> h(frames);
    uint32_t s = seed;
    for (size_t i = 0; i < frames; ++i) {
        s = s * 1664525u + 1013904223u;
        const double n = (double(s >> 8) / double(1u << 24) - 0.5) * std::exp(-double(i) / (tauS * RATE));
        h[i] = float(scale * lp2.step(lp.step(hp.step(i == 0 ? n + 1.0 : n))));
    }
    return h;
}

struct Ir {
    const char* name;
    std::string path;
};

std::vector<Ir> makeIrs(const std::string& dir) {
    auto write = [&](const std::string& name, int channels, const std::vector<float>& x) {
        SF_INFO info{};
        info.samplerate = int(RATE);
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open((dir + "/" + name).c_str(), SFM_WRITE, &info);
        sf_writef_float(f, x.data(), sf_count_t(x.size() / size_t(channels)));
        sf_close(f);
        return dir + "/" + name;
    };
    std::vector<Ir> irs;
    irs.push_back({"measured-looking 200 ms", write("cab.wav", 1, cabinetIr(9600, 7, 70, 3500, 1.4, 0.03, 0.05f))});
    irs.push_back({"short 4096 taps", write("short.wav", 1, cabinetIr(4096, 11, 45, 5000, 0.9, 0.012, 2.0f))});
    const std::vector<float> l = cabinetIr(7200, 21, 90, 2800, 1.8, 0.025, 0.3f),
                             r = cabinetIr(7200, 22, 80, 3200, 1.2, 0.02, 0.3f);
    std::vector<float> lr(l.size() * 2);
    for (size_t i = 0; i < l.size(); ++i) {
        lr[2 * i] = l[i];
        lr[2 * i + 1] = r[i];
    }
    irs.push_back({"stereo pair", write("pair.wav", 2, lr)});
    return irs;
}

/// `in` on both channels through a fresh stereo instance: the speaker model, or the IR.
std::vector<std::vector<float>> render(const std::string& irPath, const std::vector<float>& in) {
    th::TestHost host;
    th::Instance plug(module(), host);
    EXPECT_TRUE(plug.loadState("13=1\n997=1\n14=17\n"));
    if (!irPath.empty()) {
        auto* cab = plug.ext<q729_plugin_cabinet_t>(Q729_EXT_CABINET);
        char error[512];
        EXPECT_TRUE(cab && cab->load(plug.plugin(), irPath.c_str(), error, sizeof error)) << error;
    }
    EXPECT_TRUE(plug.activate(RATE, 1, BLOCK));
    plug.start();
    th::Audio audio({{2, 32}}, {{2, 32}}, BLOCK);
    std::vector<std::vector<float>> out(2);
    for (size_t at = 0; at < in.size(); at += BLOCK) {
        const uint32_t n = uint32_t(std::min<size_t>(BLOCK, in.size() - at));
        for (uint32_t i = 0; i < n; ++i) audio.setIn(0, 0, i, in[at + i]), audio.setIn(0, 1, i, in[at + i]);
        plug.process(audio, n);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < n; ++i) out[c].push_back(float(audio.out(0, c, i)));
    }
    return out;
}

double loudness(const std::string& irPath, const std::vector<float>& in) {
    const auto out = render(irPath, in);
    return lufs(out[0], out[1]);
}

TEST(CabinetLoudness, IrsPlayAsLoudAsTheSpeakerModel) {
    char tmpl[] = "/tmp/q729-cabl-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::vector<Ir> irs = makeIrs(dir);
    struct Clip {
        std::string name;
        std::vector<float> x;
        double tolerance;
    };
    std::vector<Clip> clips{{"demo riff", demoRiff(RATE, 10.0), DEMO_TOLERANCE_LU}};
    for (const char* line : LINES) {
        std::vector<float> x = readMono(std::string(Q729_BASS_MATERIAL_DIR) + "/" + line + ".wav");
        ASSERT_GT(x.size(), size_t(RATE)) << line << " (rendered by bass_material.py)";
        x.resize(std::min(x.size(), size_t(6 * RATE))); // enough for a stable integrated loudness
        clips.push_back({line, std::move(x), MATERIAL_TOLERANCE_LU});
    }
    std::printf("%-10s", "LU vs model");
    for (const Ir& ir : irs) std::printf("  %24s", ir.name);
    std::printf("\n");
    for (const Clip& c : clips) {
        const double model = loudness("", c.x);
        std::printf("%-10s", c.name.c_str());
        for (const Ir& ir : irs) {
            const double d = loudness(ir.path, c.x) - model;
            std::printf("  %+24.2f", d);
            EXPECT_NEAR(d, 0.0, c.tolerance) << c.name << ", " << ir.name;
        }
        std::printf("\n");
    }
    std::filesystem::remove_all(dir);
}

} // namespace

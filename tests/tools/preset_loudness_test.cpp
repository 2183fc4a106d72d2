// Every factory preset plays the built-in demo riff near the dry riff's integrated loudness
// (BS.1770, K-weighted, gated), so switching presets or bypassing does not jump in level.
// The instrument calibration stays at a fresh instance's defaults. Prints the measured table.
#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/host/clap_test_host.h"
#include "tools/q729-render/demo_riff.h"
#include "tools/hostkit/preset_catalog.h"

namespace {

constexpr double RATE = 48000.0;
constexpr double SECONDS = 10.0; // q729-render's demo length
constexpr uint32_t BLOCK = 512;
// The bank is centred on a whole set of bass lines (level_true_test.cpp), of which the riff is
// one: the brightest presets play it up to 2.4 LU above the dry riff.
constexpr double TOLERANCE_LU = 2.5;

double integratedLufs(const std::vector<float>& mono) {
    ebur128_state* st = ebur128_init(2, unsigned(RATE), EBUR128_MODE_I);
    if (!st) return NAN;
    std::vector<float> frames(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i) frames[2 * i] = frames[2 * i + 1] = mono[i];
    double lufs = NAN;
    if (ebur128_add_frames_float(st, frames.data(), mono.size()) == EBUR128_SUCCESS)
        ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    return lufs;
}

// The riff on both channels through a fresh instance with the preset loaded; the left output.
std::vector<float> render(th::Module& mod, const PresetListing* preset, const std::vector<float>& riff) {
    th::TestHost host;
    th::Instance plug(mod, host);
    if (preset) {
        auto* load = plug.ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
        EXPECT_TRUE(load && load->from_location(plug.plugin(), preset->kind, nullptr, preset->loadKey.c_str()));
    }
    EXPECT_TRUE(plug.activate(RATE, 1, BLOCK));
    plug.start();
    th::Audio audio({{2, 32}}, {{2, 32}}, BLOCK);
    std::vector<float> out;
    out.reserve(riff.size());
    for (size_t at = 0; at < riff.size(); at += BLOCK) {
        const uint32_t n = uint32_t(std::min<size_t>(BLOCK, riff.size() - at));
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t ch = 0; ch < 2; ++ch) audio.setIn(0, ch, i, riff[at + i]);
        plug.process(audio, n);
        for (uint32_t i = 0; i < n; ++i) out.push_back(float(audio.out(0, 0, i)));
    }
    return out;
}

TEST(PresetLoudness, EveryPresetMatchesTheDryRiffWithinTwoAndAHalfLU) {
    th::Module mod;
    const std::vector<float> riff = demoRiff(RATE, SECONDS);
    const double dry = integratedLufs(riff);
    ASSERT_TRUE(std::isfinite(dry));
    const std::vector<PresetListing> presets = discoverPresets(mod.entry(), mod.descriptor()->id);
    ASSERT_GE(presets.size(), 16u);
    std::printf("dry riff: %.1f LUFS; fresh instance: %+.1f LU\n", dry, integratedLufs(render(mod, nullptr, riff)) - dry);
    for (const PresetListing& p : presets) {
        const double wet = integratedLufs(render(mod, &p, riff));
        std::printf("| %s | %s | %.1f LUFS (%+.1f LU) |\n", p.name.c_str(), p.category.c_str(), wet, wet - dry);
        EXPECT_NEAR(wet, dry, TOLERANCE_LU) << p.name;
    }
}

} // namespace

// The cabinet IR through the loaded module: the output is the amp's own (Speaker off)
// convolved with the file's response at the session rate, times the loudness match, to float
// rounding, sample-aligned (no latency), for every rate, call-size pattern, file format and
// channel layout.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/cabinet/ir_fixture.h"

namespace {

// Checks the cabinet against a convolution worked out in the test itself. For each rate, call
// pattern and layout it writes an IR file, loads it into one instance and plays a second instance
// with the speaker off; the second output, convolved in double precision with the file's
// session-rate response and scaled by the reported match gain, is what the first must give.
// Loading comes before activation, and both instances must get identical play arguments. The
// module is loaded on first use and shared by all of them.
th::Module& module() {
    static th::Module mod;
    return mod;
}

// The format field is a libsndfile code, container combined with sample encoding; ext only names
// the file.
struct Format {
    const char* name;
    const char* ext;
    int format;
};
const Format FORMATS[] = {
    {"WAV 16-bit", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"WAV 24-bit", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    {"WAV float", "wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"WAVE_FORMAT_EXTENSIBLE 32-bit", "wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_32},
    {"AIFF 24-bit", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
    {"FLAC 16-bit", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"WAV 64-bit float", "wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
};

// No size may exceed 8192, the largest block announced to activate.
struct Pattern {
    const char* name;
    std::vector<uint32_t> sizes;
};
const Pattern PATTERNS[] = {
    {"64 frames", {64}},
    {"8192 frames", {8192}},
    {"varying 1..8192", {1, 3, 8192, 17, 1024, 1, 500, 2048, 64, 4999, 2, 1025, 333}},
};

// The IR's layout against the instance's.
struct Layout {
    const char* name;
    int irChannels;
    uint32_t instChannels;
};
const Layout LAYOUTS[] = {
    {"mono IR, stereo instance", 1, 2},
    {"stereo IR, stereo instance", 2, 2},
    {"stereo IR, mono instance (mid)", 2, 1},
};

const double SESSION_RATES[] = {44100.0, 48000.0, 96000.0, 192000.0};
const int FILE_RATES[] = {48000, 44100, 96000, 22050, 192000};
// The reference sums every tap for every frame, so test time grows with this number times the IR
// length.
constexpr size_t FRAMES = 16384;

TEST(CabinetExact, OutputIsTheAmpConvolvedWithTheResampledIr) {
    cabt::TempDir dir;
    int row = 0;
    for (double fs : SESSION_RATES)
        for (const Pattern& pat : PATTERNS)
            for (const Layout& lay : LAYOUTS) {
                // There are 7 formats and 5 file rates, which share no factor, so the pair repeats
                // only after 35 rows. The 36 rows therefore meet every combination; a table length
                // with a common factor would lose some.
                const Format& fmt = FORMATS[row % std::size(FORMATS)];
                const int fileRate = FILE_RATES[row % std::size(FILE_RATES)];
                ++row;
                SCOPED_TRACE(std::to_string(int(fs)) + " Hz, " + pat.name + ", " + lay.name + ", " + fmt.name + " at " +
                             std::to_string(fileRate) + " Hz");
                // About 4 ms of response at the file's rate, each side its own.
                const size_t irFrames = size_t(fileRate / 250);
                // Samples are interleaved by channel. The integer division gives 192 frames at
                // 48000 Hz and 88 at 22050 Hz.
                std::vector<float> ir(irFrames * size_t(lay.irChannels));
                for (int c = 0; c < lay.irChannels; ++c) {
                    // The factor 7 keeps the seeds apart: row 1 uses 7 and 8, row 2 uses 14 and
                    // 15, so no two channels share one.
                    const std::vector<float> h = cabt::cabinetResponse(irFrames, uint32_t(row * 7 + c), irFrames / 4.0);
                    for (size_t i = 0; i < irFrames; ++i) ir[i * size_t(lay.irChannels) + size_t(c)] = h[i];
                }
                const std::string path = dir.file("ir" + std::to_string(row) + "." + fmt.ext);
                ASSERT_TRUE(cabt::writeAudio(path, fmt.format, fileRate, lay.irChannels, ir));

                th::TestHost hostA, hostB;
                th::Instance withIr(module(), hostA), speakerOff(module(), hostB);
                // Both at this version's gain structure (a state without key 997 would play the old one).
                ASSERT_TRUE(withIr.loadState("997=1\n14=17\n"));
                // Filled beforehand so that the empty string expected below proves that a
                // successful load clears the buffer.
                char error[512] = "x";
                ASSERT_TRUE(cabt::cabinet(withIr)->load(withIr.plugin(), path.c_str(), error, sizeof error)) << error;
                EXPECT_STREQ(error, "");
                EXPECT_EQ(withIr.value(13), 1.0); // loading selects the IR: Speaker on...
                EXPECT_EQ(withIr.value(18), 1.0); // ...and Cabinet "Impulse response"
                // Same keys as the other instance apart from the speaker switch, so the cabinet is
                // the only difference between the two outputs.
                ASSERT_TRUE(speakerOff.loadState("997=1\n14=17\n13=0\n"));
                for (th::Instance* inst : {&withIr, &speakerOff}) {
                    ASSERT_TRUE(inst->activate(fs, 1, 8192));
                    ASSERT_TRUE(inst->start());
                }
                auto* latency = withIr.ext<clap_plugin_latency>(CLAP_EXT_LATENCY);
                ASSERT_TRUE(latency);
                EXPECT_EQ(latency->get(withIr.plugin()), 0u);

                const auto got = cabt::play(withIr, lay.instChannels, fs, 0, FRAMES, pat.sizes);
                const auto amp = cabt::play(speakerOff, lay.instChannels, fs, 0, FRAMES, pat.sizes);
                const q729_cabinet_info_t info = cabt::info(withIr);
                for (uint32_t c = 0; c < lay.instChannels; ++c) {
                    // Index 2 asks for the mid response, used when a stereo IR meets a mono
                    // instance; a mono IR feeds every output from channel 0. The match gain below
                    // has to follow the same choice.
                    const int irCh = lay.irChannels == 1 ? 0 : lay.instChannels == 1 ? 2 : int(c);
                    const std::vector<double> h = cabt::sessionIr(path, irCh, fs);
                    ASSERT_FALSE(h.empty());
                    const double g = irCh == 2 ? info.match_gain_mid : info.match_gain;
                    double err = 0.0, ref = 0.0;
                    for (size_t n = 0; n < FRAMES; ++n) {
                        double y = 0.0;
                        // Input before frame 0 counts as silence, so frame 0 uses just h[0]. No
                        // delay is allowed for, which means an output that is one sample late
                        // fails too.
                        for (size_t k = 0; k < h.size() && k <= n; ++k) y += h[k] * double(amp[c][n - k]);
                        y *= g;
                        err += (double(got[c][n]) - y) * (double(got[c][n]) - y);
                        ref += y * y;
                    }
                    // Silence would make the ratio below 0/0, so a reference with no energy has to
                    // stop the test first.
                    ASSERT_GT(ref, 0.0);
                    // This is an energy ratio: -100 dB means an RMS error under 1/100000 of the
                    // signal. The tiny addend keeps the logarithm finite when the outputs match
                    // exactly.
                    EXPECT_LT(10.0 * std::log10(err / ref + 1e-300), -100.0) << "channel " << c;
                }
            }
}

} // namespace

// The cabinet convolver's cost per channel against LSP's zero-latency convolver (LSP Impulse
// Responses Mono, hosted through lilv) on the same responses in the same run:
//
//   build/test/bench/convolver/convolver_bench [--quick]
//
// Both convolve one channel at 48 kHz in 1024-frame calls, with a 4096-tap and a 200 ms
// (9600-tap) response of decaying noise, written to a float WAV that LSP reads. Rounds of
// the two alternate so they share the machine's load; each side's figure is its best round,
// in process CPU time (so work the plug-in hands to a thread of its own would count too).
// Then our worst call within the partition schedule as a share of the block's time at
// 48 kHz/64 frames and 192 kHz/32 frames (200 ms response), and the set-up time of the
// longest response the cabinet takes (2 s at 192 kHz). --quick runs a few calls of each,
// as a check that everything still loads and runs.
#include <sndfile.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "lv2_file_convolver.h"
#include "plugin/dsp/partitioned_convolver.h"

namespace {

constexpr const char* LSP_URI = "http://lsp-plug.in/plugins/lv2/impulse_responses_mono";
constexpr double RATE = 48000.0;
constexpr int BLOCK = 1024;

double cpuNow() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double threadNow() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

std::vector<float> noise(size_t n, unsigned seed, float level) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-level, level);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

// A cabinet-like response: noise decaying by 60 dB over its length.
std::vector<float> response(size_t taps) {
    std::vector<float> ir = noise(taps, unsigned(taps), 0.5f);
    for (size_t i = 0; i < taps; ++i) ir[i] *= float(std::exp(-6.9 * double(i) / double(taps)));
    return ir;
}

bool writeWav(const std::string& path, const std::vector<float>& ir) {
    SF_INFO info{};
    info.samplerate = int(RATE);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const bool ok = sf_writef_float(f, ir.data(), sf_count_t(ir.size())) == sf_count_t(ir.size());
    sf_close(f);
    return ok;
}

// Does the plug-in's output less its dry input follow the response? (dry and wet are both 1
// by default, so an impulse gives the impulse plus the response, maybe scaled.)
double correlationWithResponse(Lv2FileConvolver& lsp, const std::vector<float>& ir) {
    std::vector<float> in(BLOCK, 0.0f), out(BLOCK), wet;
    in[0] = 1.0f;
    while (wet.size() < ir.size()) {
        lsp.run(in.data(), out.data(), BLOCK);
        for (int i = 0; i < BLOCK; ++i) wet.push_back(out[i] - in[i]);
        in[0] = 0.0f;
    }
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < ir.size(); ++i) {
        xy += double(wet[i]) * ir[i];
        xx += double(wet[i]) * wet[i];
        yy += double(ir[i]) * ir[i];
    }
    return xy / std::sqrt(std::max(xx * yy, 1e-30));
}

// Mean CPU time of one call over `calls` calls, in microseconds.
template <class Call> double roundMicros(Call&& call, const std::vector<float>& input, int calls) {
    std::vector<float> out(BLOCK);
    size_t at = 0;
    const double t0 = cpuNow();
    for (int k = 0; k < calls; ++k) {
        call(input.data() + at, out.data());
        at = (at + BLOCK) % (input.size() - BLOCK);
    }
    return 1e6 * (cpuNow() - t0) / calls;
}

// The worst call over one turn of the partition schedule, each call position taken at its
// best over the turns: a preemption inflates one turn's call, not every turn's.
double worstCallShare(const std::vector<float>& ir, int frames, double rate, int turns) {
    q729::PartitionedConvolver c;
    c.init(ir.data(), ir.size(), size_t(frames));
    const int perTurn = std::max(1, 4096 / frames);
    std::vector<double> best(perTurn, 1e9);
    const std::vector<float> in = noise(size_t(frames) * perTurn, 3, 0.3f);
    std::vector<float> out(frames);
    for (int t = 0; t < turns; ++t)
        for (int k = 0; k < perTurn; ++k) {
            const double t0 = threadNow();
            c.process(in.data() + size_t(k) * frames, out.data(), size_t(frames));
            best[k] = std::min(best[k], threadNow() - t0);
        }
    const double worst = *std::max_element(best.begin(), best.end());
    return 100.0 * worst / (frames / rate);
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    _mm_setcsr(_mm_getcsr() | 0x8040); // flush denormals to zero, as hosts do on audio threads
    const int rounds = quick ? 1 : 9, calls = quick ? 20 : 400;

    char dir[] = "/tmp/q729-convolver-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::vector<float> input = noise(size_t(BLOCK) * 64, 1, 0.3f);
    int status = 0;

    std::printf("One channel at 48 kHz, 1024-frame calls: microseconds per call (CPU time, best of %d rounds "
                "of %d calls)\n",
                rounds, calls);
    std::printf("%-22s %10s %14s %10s\n", "response", "ours", "LSP IR Mono", "ours/LSP");
    const struct {
        const char* name;
        size_t taps;
    } cases[] = {{"4096 taps", 4096}, {"200 ms (9600 taps)", 9600}};
    for (const auto& cs : cases) {
        const std::vector<float> ir = response(cs.taps);
        const std::string path = std::string(dir) + "/ir-" + std::to_string(cs.taps) + ".wav";
        if (!writeWav(path, ir)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        q729::PartitionedConvolver ours;
        ours.init(ir.data(), ir.size(), BLOCK);
        Lv2FileConvolver lsp;
        // "cs" picks the file's channel to convolve with; its default is none.
        bool haveLsp = lsp.open(LSP_URI, RATE, BLOCK) && lsp.setControl("cs", 1.0f) && lsp.load(path);
        if (haveLsp) {
            const double r = correlationWithResponse(lsp, ir);
            if (r < 0.99 || lsp.latency() != 0.0f) {
                std::fprintf(stderr, "LSP does not play the response as loaded (correlation %.3f, latency %g)\n", r,
                             double(lsp.latency()));
                haveLsp = false;
            }
        }
        if (!haveLsp) {
            std::fprintf(stderr, "LSP Impulse Responses Mono: %s\n",
                         lsp.error().empty() ? "unusable" : lsp.error().c_str());
            status = 1;
        }

        double bestOurs = 1e30, bestLsp = 1e30;
        for (int r = 0; r < rounds; ++r) {
            bestOurs = std::min(bestOurs, roundMicros([&](const float* in, float* out) { ours.process(in, out, BLOCK); },
                                                      input, calls));
            if (haveLsp)
                bestLsp = std::min(bestLsp, roundMicros([&](const float* in, float* out) { lsp.run(in, out, BLOCK); },
                                                        input, calls));
        }
        if (haveLsp)
            std::printf("%-22s %10.2f %14.2f %10.2f\n", cs.name, bestOurs, bestLsp, bestOurs / bestLsp);
        else
            std::printf("%-22s %10.2f %14s %10s\n", cs.name, bestOurs, "-", "-");
    }

    const std::vector<float> ir200 = response(9600), ir200at192 = response(38400);
    const int turns = quick ? 2 : 50;
    std::printf("\nWorst call of ours within its schedule, 200 ms response, share of the block's time:\n");
    std::printf("  48 kHz, 64 frames:  %.2f %%\n", worstCallShare(ir200, 64, 48000.0, turns));
    std::printf("  192 kHz, 32 frames: %.2f %%\n", worstCallShare(ir200at192, 32, 192000.0, turns));

    const std::vector<float> longest = response(size_t(2 * 192000));
    double setup = 1e30;
    for (int r = 0; r < (quick ? 1 : 3); ++r) {
        q729::PartitionedConvolver c;
        const auto t0 = std::chrono::steady_clock::now();
        if (!c.init(longest.data(), longest.size(), 8192)) status = 1;
        setup = std::min(setup, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("\nSet-up of a 2 s response at 192 kHz (384000 taps): %.1f ms\n", setup);

    for (const char* f : {"ir-4096.wav", "ir-9600.wav"}) unlink((std::string(dir) + "/" + f).c_str());
    rmdir(dir);
    return status;
}

// The whole plug-in with a cabinet IR, through the built module: stereo, 48 kHz, 512 frames per
// call, power amp on; seconds of audio per second of CPU time with the speaker model, a
// 4096-tap IR and a 200 ms IR, and what the IR adds per call and channel.
//   build/release/bench/cabinet/q729_cabinet_bench [rounds, default 3] [other.clap]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/cabinet/ir_files.h"
#include "plugin/cabinet_ext.h"
#include "tests/host/clap_test_host.h"

namespace {

constexpr double FS = 48000.0;
constexpr uint32_t BLOCK = 512;

double cpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
}

double riff(uint64_t i) {
    static constexpr double NOTES[4] = {41.2, 49.0, 55.0, 73.4};
    const double t = double(i) / FS;
    const double w = 2.0 * M_PI * NOTES[int(t / 0.25) % 4] * t;
    return 0.5 * (0.2 + 0.8 * std::exp(-std::fmod(t, 0.25) * 8.0)) * (std::sin(w) + 0.25 * std::sin(2.0 * w));
}

/// Best of `rounds` 5 s runs: mean µs per call. `state` sets the instance; `ir` is loaded
/// when not empty.
double usPerCall(const th::Module& mod, const char* state, const std::string& ir, int rounds) {
    th::TestHost host;
    th::Instance plug(mod, host);
    if (!plug.loadState(state)) return NAN;
    if (!ir.empty()) {
        auto* cab = plug.ext<q729_plugin_cabinet_t>(Q729_EXT_CABINET);
        char error[512];
        if (!cab || !cab->load(plug.plugin(), ir.c_str(), error, sizeof error)) return NAN;
    }
    if (!plug.activate(FS, 1, BLOCK) || !plug.start()) return NAN;
    th::Audio audio({{2, 32}}, {{2, 32}}, BLOCK);
    uint64_t t = 0;
    auto call = [&] {
        for (uint32_t i = 0; i < BLOCK; ++i) {
            audio.setIn(0, 0, i, riff(t + i));
            audio.setIn(0, 1, i, 0.9 * riff(t + i));
        }
        t += BLOCK;
        const double t0 = cpuUs();
        plug.process(audio, BLOCK);
        return cpuUs() - t0;
    };
    for (int k = 0; k < 100; ++k) call(); // settle
    const int calls = int(5.0 * FS / BLOCK);
    double best = INFINITY;
    for (int r = 0; r < rounds; ++r) {
        double us = 0.0;
        for (int k = 0; k < calls; ++k) us += call();
        best = std::min(best, us / calls);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::string path = th::defaultModulePath();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.size() > 5 && a.ends_with(".clap")) path = a;
        else rounds = std::max(1, std::atoi(argv[i]));
    }
    char tmpl[] = "/tmp/q729-cabbench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string shortIr = dir + "/4096.wav", longIr = dir + "/200ms.wav";
    if (!cabbench::writeIr(shortIr, 4096, 48000, 1, 1) || !cabbench::writeIr(longIr, 9600, 48000, 1, 2)) return 1;
    th::Module mod(path);
    const double budget = 1e6 * BLOCK / FS;
    const double off = usPerCall(mod, "11=1\n13=0\n15=0\n997=1\n", "", rounds);
    const double model = usPerCall(mod, "11=1\n13=1\n15=0\n997=1\n", "", rounds);
    const double a = usPerCall(mod, "11=1\n15=0\n997=1\n", shortIr, rounds);
    const double b = usPerCall(mod, "11=1\n15=0\n997=1\n", longIr, rounds);
    std::printf("whole plug-in, stereo, 48 kHz, %u frames per call, power amp on (best of %d 5 s runs)\n", BLOCK,
                rounds);
    auto row = [&](const char* what, double us) {
        std::printf("  %-26s %8.1f us per call  %7.0fx real time", what, us, budget / us);
        if (us != off && us != model) std::printf("   IR part %.1f us per call and channel", (us - off) / 2.0);
        std::printf("\n");
    };
    row("speaker off", off);
    row("speaker model", model);
    row("IR, 4096 taps", a);
    row("IR, 200 ms (9600 taps)", b);
    std::remove(shortIr.c_str());
    std::remove(longIr.c_str());
    ::rmdir(dir.c_str());
    return 0;
}

// What the anti-aliased power amp costs in the whole plug-in: stereo through dlopen, 512
// frames per call, speaker on, the power amp off, on at the default drive and on at hard
// drive (Volume 10, instrument level 5 V: the clipper works in its knee and beyond). The
// three runs alternate round by round so that a busy machine slows them alike; each figure
// is the best round. CPU time of this thread.
//
//   power_amp_cost [rate [module.clap]]     (default 48000 and this build's module)
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/dsp/whole_plugin.h"
#include "tests/host/clap_test_host.h"

namespace {

using q729bench::cpuNowUs;
using q729bench::riff;

struct Run {
    const char* name;
    std::string state;
    th::Module* mod;
    th::TestHost host;
    th::Instance* plug = nullptr;
    th::Audio audio{{{2, 32}}, {{2, 32}}, 512};
    uint64_t t = 0;
    double best = 0.0;

    double seconds(double fs, uint64_t blocks) { // CPU seconds for `blocks` calls
        double us = 0.0;
        for (uint64_t k = 0; k < blocks; ++k) {
            for (uint32_t i = 0; i < 512; ++i) {
                const double x = riff(fs, t + i);
                audio.setIn(0, 0, i, x);
                audio.setIn(0, 1, i, 0.9 * x);
            }
            t += 512;
            const double t0 = cpuNowUs();
            plug->process(audio, 512);
            us += cpuNowUs() - t0;
        }
        return us * 1e-6;
    }
};

} // namespace

int main(int argc, char** argv) {
    const double fs = argc > 1 ? std::atof(argv[1]) : 48000.0;
    th::Module mod = argc > 2 ? th::Module(argv[2]) : th::Module();
    Run runs[3] = {{"power amp off", "11=0\n13=1\n15=0\n", &mod, {}},
                   {"power amp on, default drive", "11=1\n13=1\n15=0\n", &mod, {}},
                   {"power amp on, hard drive", "1=10\n11=1\n12=5000\n13=1\n15=0\n", &mod, {}}};
    for (Run& r : runs) {
        r.plug = new th::Instance(mod, r.host);
        if (!r.plug->loadState(r.state) || !r.plug->activate(fs, 1, 512) || !r.plug->start()) {
            std::fprintf(stderr, "the plug-in did not start\n");
            return 1;
        }
        r.seconds(fs, uint64_t(fs) / 512); // settle one second
    }
    const uint64_t blocks = uint64_t(5.0 * fs) / 512;
    for (int round = 0; round < 7; ++round)
        for (Run& r : runs) r.best = std::max(r.best, double(blocks * 512) / fs / r.seconds(fs, blocks));
    std::printf("Whole plug-in through dlopen, stereo, speaker on, %.0f Hz, 512 frames per call (best of 7 x 5 s):\n",
                fs);
    for (const Run& r : runs)
        std::printf("  %-30s real-time factor %6.0fx   ratio to power amp off %.2f\n", r.name, r.best,
                    r.best / runs[0].best);
    std::printf("  goals with the power amp on: >= 400x, ratio >= 0.6\n");
    for (Run& r : runs) delete r.plug;
    return 0;
}

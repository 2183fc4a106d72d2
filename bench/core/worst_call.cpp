// The slowest process calls of the built module while a control moves, as a host's audio
// thread sees them: stereo, power amp and speaker on, Bass nudged by a hair every 100 ms,
// calls paced at real time and each timed in thread CPU time. Prints the worst calls and
// the mean as a share of the block's real-time budget, at 48 kHz/64 frames and 192 kHz/32.
// Then the same with a 200 ms cabinet IR: while another IR is loaded every half second (the
// old one plays on while the new one warms up and fades in), and while the Cabinet choice
// toggles between the IR and the speaker model every 100 ms.
//
// Each run is made three times with the same input and the same nudges, so the plug-in does
// the same work at the same call in every pass. On a virtual machine the host's interruptions
// land in the thread's CPU time at random calls (tens of microseconds, now and then); the
// least of the three times of each call keeps every spike the plug-in makes itself and drops
// most of the machine's. Both are printed: the first pass as a host would see it, and the
// per-call least, which is the plug-in's own cost.
//   build/dev/bench/core/q729_worst_call [seconds per run, default 10] [--no-pace] [other.clap]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "bench/cabinet/ir_files.h"
#include "plugin/cabinet_ext.h"
#include "plugin/params_table.h"
#include "tests/host/clap_test_host.h"

namespace {

double threadCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
}

// A plucked bass line, never silent.
double riff(double fs, uint64_t i) {
    static constexpr double NOTES[4] = {41.2, 49.0, 55.0, 73.4};
    const double t = double(i) / fs;
    const double tn = std::fmod(t, 0.25);
    const double w = 2.0 * std::numbers::pi * NOTES[int(t / 0.25) % 4] * t;
    return 0.5 * (0.2 + 0.8 * std::exp(-tn * 8.0)) * (std::sin(w) + 0.25 * std::sin(2.0 * w));
}

struct Run {
    double fs;
    uint32_t block;
};

/// What happens while the calls are timed.
enum class Load { Nudge, IrLoads, CabinetToggles };

/// Two 200 ms IRs at 48 kHz (resampled to the run's rate when loaded).
std::string g_irA, g_irB;

bool loadIr(const th::Instance& plug, const std::string& path) {
    auto* cab = plug.ext<q729_plugin_cabinet_t>(Q729_EXT_CABINET);
    char error[512];
    return cab && cab->load(plug.plugin(), path.c_str(), error, sizeof error);
}

/// Per-call CPU times (µs) of one run; empty when the plug-in did not start.
std::vector<double> timeCalls(const th::Module& mod, Run r, double seconds, bool pace, Load what = Load::Nudge) {
    th::TestHost host;
    th::Instance plug(mod, host);
    if (!plug.loadState("11=1\n13=1\n15=0\n")) return {};
    if (what != Load::Nudge && !loadIr(plug, g_irA)) return {};
    if (!plug.activate(r.fs, 1, r.block) || !plug.start()) return {};
    th::Audio audio({{2, 32}}, {{2, 32}}, r.block);
    th::InputEvents nudge;
    const uint64_t every = uint64_t(0.1 * r.fs);
    const uint64_t total = uint64_t(seconds * r.fs);
    std::vector<double> us;
    us.reserve(size_t(total / r.block) + 1);
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long periodNs = long(1e9 * r.block / r.fs);
    uint64_t nextNudge = every;
    const uint64_t everyLoad = uint64_t(0.5 * r.fs);
    uint64_t nextLoad = everyLoad;
    int k = 0, loads = 0;
    for (uint64_t t = 0; t < total; t += r.block) {
        for (uint32_t i = 0; i < r.block; ++i) {
            const double x = riff(r.fs, t + i);
            audio.setIn(0, 0, i, x);
            audio.setIn(0, 1, i, 0.9 * x);
        }
        nudge.clear();
        if (t + r.block > nextNudge) {
            if (what == Load::CabinetToggles) nudge.addParam(P_CABINET, double(++k % 2 == 0), uint32_t(nextNudge - t));
            else nudge.addParam(P_BASS, 5.0 + 0.01 * (++k % 2), uint32_t(nextNudge - t));
            nextNudge += every;
        }
        // Loaded on the instance's own loader thread, as the editor loads.
        if (what == Load::IrLoads && t >= nextLoad) {
            auto* cab = plug.ext<q729_plugin_cabinet_t>(Q729_EXT_CABINET);
            if (!cab->request_load(plug.plugin(), (++loads % 2 ? g_irB : g_irA).c_str())) return {};
            nextLoad += everyLoad;
        }
        const double t0 = threadCpuUs();
        plug.process(audio, r.block, &nudge);
        us.push_back(threadCpuUs() - t0);
        if (pace) {
            deadline.tv_nsec += periodNs;
            while (deadline.tv_nsec >= 1000000000L) {
                deadline.tv_nsec -= 1000000000L;
                ++deadline.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        }
    }
    return us;
}

/// Mean CPU time (µs) of a 512-frame call at 48 kHz after a note, fed `x` for 0.4 s (less than
/// the silence that lets the instance sleep, so the engines run every call).
double meanCallAfterNote(const th::Module& mod, double (*x)(uint64_t)) {
    th::TestHost host;
    th::Instance plug(mod, host);
    if (!plug.loadState("11=1\n13=1\n15=0\n") || !plug.activate(48000.0, 1, 512) || !plug.start()) return NAN;
    th::Audio audio({{2, 32}}, {{2, 32}}, 512);
    double us = 0.0;
    int calls = 0;
    for (uint64_t t = 0; t < 48000; t += 512) {
        const bool after = t >= 28800;
        for (uint32_t i = 0; i < 512; ++i)
            for (uint32_t c = 0; c < 2; ++c) audio.setIn(0, c, i, after ? x(t + i) : riff(48000.0, t + i));
        const double t0 = threadCpuUs();
        plug.process(audio, 512);
        if (after) {
            us += threadCpuUs() - t0;
            ++calls;
        }
    }
    return us / calls;
}

// One row: mean, 99.9th percentile, 20th and 5th slowest, the slowest from the second call on,
// and the slowest call.
void printRow(const char* label, const char* what, std::vector<double> us, double budget) {
    double sum = 0.0;
    for (double v : us) sum += v;
    const size_t slowest = size_t(std::max_element(us.begin(), us.end()) - us.begin());
    // The first call after activation meets cold caches and the first block's set-up: shown
    // apart from the steady state's worst.
    const double steady = *std::max_element(us.begin() + 1, us.end());
    std::sort(us.begin(), us.end(), std::greater<>());
    auto pct = [&](double v) { return 100.0 * v / budget; };
    std::printf("%-21s %-20s %7.1f%% %8.1f%% %8.1f%% %8.1f%% %8.1f%% %8.1f%%   worst %.1f us of %.1f us, call %zu\n",
                label, what, pct(sum / double(us.size())), pct(us[us.size() / 1000]), pct(us[19]), pct(us[4]),
                pct(steady), pct(us[0]), us[0], budget, slowest);
}

// Passes of the same run: the plug-in does the same work at the same call in each.
constexpr int PASSES = 3;

} // namespace

int main(int argc, char** argv) {
    double seconds = 10.0;
    bool pace = true;
    std::string path = th::defaultModulePath();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-pace") pace = false;
        else if (a.size() > 5 && a.ends_with(".clap")) path = a;
        else seconds = std::max(1.0, std::atof(argv[i]));
    }
    th::Module mod(path);
    char tmpl[] = "/tmp/q729-worst-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    g_irA = dir + "/a.wav";
    g_irB = dir + "/b.wav";
    if (!cabbench::writeIr(g_irA, 9600, 48000, 2, 1) || !cabbench::writeIr(g_irB, 9600, 48000, 2, 2)) return 1;
    std::printf("process calls, stereo, power amp and speaker on, Bass nudged every 100 ms, %.0f s%s\n", seconds,
                pace ? " at real time" : " back to back");
    std::printf("%-42s %8s %9s %9s %9s %9s %9s   (%% of the block's real-time budget)\n", "rate/frames", "mean",
                "99.9%", "20th", "5th", "2nd-on", "worst");
    struct Case {
        Run run;
        Load what;
        const char* tag;
    };
    const Case cases[] = {
        {{48000.0, 64}, Load::Nudge, ""},
        {{192000.0, 32}, Load::Nudge, ""},
        {{48000.0, 64}, Load::IrLoads, " IR loads"},
        {{192000.0, 32}, Load::IrLoads, " IR loads"},
        {{48000.0, 64}, Load::CabinetToggles, " Cab toggle"},
        {{192000.0, 32}, Load::CabinetToggles, " Cab toggle"},
    };
    for (const Case& c : cases) {
        const Run r = c.run;
        if (c.what == Load::IrLoads && c.run.fs == 48000.0)
            std::printf("with a 200 ms stereo IR: another loaded every 0.5 s / Cabinet toggled every 100 ms\n");
        std::vector<double> first, least;
        for (int pass = 0; pass < PASSES; ++pass) {
            std::vector<double> us = timeCalls(mod, r, seconds, pace, c.what);
            if (us.size() < 20) {
                std::printf("%.0f/%u: the plug-in did not start\n", r.fs, r.block);
                return 1;
            }
            if (pass == 0) {
                first = least = us;
                continue;
            }
            for (size_t k = 0; k < least.size() && k < us.size(); ++k) least[k] = std::min(least[k], us[k]);
        }
        const double budget = 1e6 * r.block / r.fs;
        char label[48];
        std::snprintf(label, sizeof label, "%.0f/%u%s", r.fs, r.block, c.tag);
        printRow(label, "as timed, 1st pass", first, budget);
        printRow(label, "least of the passes", least, budget);
    }
    // Denormal input against zeros and music, in the tail of a note.
    const double music = meanCallAfterNote(mod, [](uint64_t f) { return riff(48000.0, f); });
    const double denormal = meanCallAfterNote(mod, [](uint64_t f) { return f % 2 ? 1e-39 : -1e-39; });
    const double zeros = meanCallAfterNote(mod, [](uint64_t) { return 0.0; });
    std::printf("48000/512 mean call: music %.1f us, denormal input %.1f us, zeros %.1f us\n", music, denormal, zeros);
    std::remove(g_irA.c_str());
    std::remove(g_irB.c_str());
    ::rmdir(dir.c_str());
    return 0;
}

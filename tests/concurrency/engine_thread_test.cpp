// The amp's own threads on one instance of the real module: the host's audio thread playing a
// stereo signal while the tone controls keep moving, so that each glide step's preamp is
// compiled ahead and each settled preamp decomposed on the engines' worker thread; and the
// host's main thread loading and saving states and reading parameters meanwhile. Built with
// ThreadSanitizer too, which reports any state the three threads share unguarded.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>

#include "plugin/params_table.h"
#include "tests/host/clap_test_host.h"

namespace {

using namespace std::chrono_literals;

// A host record that is safe to call from any thread: the plug-in's requests are counted,
// no extension is offered.
struct ThreadSafeHost {
    clap_host host{};
    std::atomic<int> requests{0};

    ThreadSafeHost() {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "Thread Host";
        host.vendor = "Sorvane";
        host.url = "";
        host.version = "1";
        host.get_extension = [](const clap_host*, const char*) -> const void* { return nullptr; };
        host.request_restart = [](const clap_host* h) { of(h).requests.fetch_add(1); };
        host.request_process = [](const clap_host* h) { of(h).requests.fetch_add(1); };
        host.request_callback = [](const clap_host* h) { of(h).requests.fetch_add(1); };
    }
    static ThreadSafeHost& of(const clap_host* h) { return *static_cast<ThreadSafeHost*>(h->host_data); }
};

/// clap_istream / clap_ostream over a string, for the main thread's state calls.
struct StrIn {
    std::string text;
    size_t pos = 0;
    clap_istream s{this, [](const clap_istream* st, void* buf, uint64_t n) -> int64_t {
                       auto& self = *static_cast<StrIn*>(st->ctx);
                       const size_t k = std::min<size_t>(n, self.text.size() - self.pos);
                       std::memcpy(buf, self.text.data() + self.pos, k);
                       self.pos += k;
                       return int64_t(k);
                   }};
};
struct StrOut {
    std::string text;
    clap_ostream s{this, [](const clap_ostream* st, const void* buf, uint64_t n) -> int64_t {
                       static_cast<StrOut*>(st->ctx)->text.append(static_cast<const char*>(buf), n);
                       return int64_t(n);
                   }};
};

constexpr double FS = 48000.0;
// Short blocks, as a live host plays: the engine compiles ahead in the calls between its
// control steps (every 256 frames).
constexpr uint32_t BLOCK = 64;
constexpr int BLOCKS = 1440;         // 1.9 s of audio
constexpr int MOVE_EVERY = 96;       // 128 ms: each glide (15 ms) ends and the preamp rests

TEST(EngineThreads, AudioWorkerAndMainThreadsOnOneInstance) {
    th::Module mod;
    ThreadSafeHost h;
    const clap_plugin* p = mod.factory()->create_plugin(mod.factory(), &h.host, mod.descriptor()->id);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->init(p));
    const auto* params = static_cast<const clap_plugin_params*>(p->get_extension(p, CLAP_EXT_PARAMS));
    const auto* state = static_cast<const clap_plugin_state*>(p->get_extension(p, CLAP_EXT_STATE));
    ASSERT_TRUE(params && state);
    ASSERT_TRUE(p->activate(p, FS, 1, BLOCK)); // starts the engines' worker thread

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    double peak = 0.0;
    bool finite = true;
    // The host's audio thread: tone controls and the graphic EQ move to a new place every
    // MOVE_EVERY blocks, the power amp drives, both channels differ.
    std::thread audio([&] {
        if (!p->start_processing(p)) return;
        th::Audio buf({{2, 32}}, {{2, 32}}, BLOCK);
        th::InputEvents ev;
        // At most four times real time, so the main thread's calls fall among the blocks
        // however fast the build is.
        const auto start = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds(1000000 * BLOCK / 4 / uint32_t(FS));
        for (int b = 0; b < BLOCKS; ++b) {
            std::this_thread::sleep_until(start + b * period);
            ev.clear();
            if (b % MOVE_EVERY == 0) {
                const int k = b / MOVE_EVERY;
                ev.addParam(P_POWER_AMP, 1.0);
                ev.addParam(P_TREBLE, (k * 3) % 11);
                ev.addParam(P_BASS, 10 - (k * 7) % 11, 5);
                ev.addParam(P_MIDDLE, (k * 5) % 11, 21);
                ev.addParam(P_VOLUME, 4 + k % 5, 33);
                ev.addParam(P_EQ150, k % 2 ? 4.0 : -4.0, 50);
            }
            for (uint32_t i = 0; i < BLOCK; ++i) {
                const double t = double(b * BLOCK + i) / FS;
                buf.setIn(0, 0, i, 0.4 * std::sin(2.0 * std::numbers::pi * 55.0 * t));
                buf.setIn(0, 1, i, 0.3 * std::sin(2.0 * std::numbers::pi * 82.4 * t));
            }
            clap_process pr{};
            pr.steady_time = int64_t(b) * BLOCK;
            pr.frames_count = BLOCK;
            pr.audio_inputs = buf.inputs();
            pr.audio_outputs = buf.outputs();
            pr.audio_inputs_count = pr.audio_outputs_count = 1;
            pr.in_events = ev.list();
            p->process(p, &pr);
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (uint32_t i = 0; i < BLOCK; ++i) {
                    const double v = buf.out(0, ch, i);
                    finite = finite && std::isfinite(v);
                    peak = std::max(peak, std::fabs(v));
                }
            blocks.store(b + 1);
        }
        p->stop_processing(p);
        done.store(true);
    });

    // The host's main thread: saves, reads every value, as a session and its editor would,
    // and now and then loads a state (which the engines then jump to, cutting a glide short).
    const char* const states[] = {"2=8\n4=2\n", "2=3\n4=9\n3=7\n", "1=6\n5=-4\n"};
    int loads = 0;
    for (int round = 0; !done.load(); ++round) {
        StrOut out;
        EXPECT_TRUE(state->save(p, &out.s));
        if (round % 8 == 7) {
            StrIn in{states[loads % 3]};
            EXPECT_TRUE(state->load(p, &in.s));
            ++loads;
        }
        for (uint32_t i = 0; i < params->count(p); ++i) {
            clap_param_info info{};
            double v = 0.0;
            if (params->get_info(p, i, &info)) {
                EXPECT_TRUE(params->get_value(p, info.id, &v));
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    audio.join();
    p->deactivate(p); // joins the worker
    p->destroy(p);

    EXPECT_EQ(blocks.load(), BLOCKS);
    EXPECT_GT(loads, 1);
    EXPECT_TRUE(finite);
    EXPECT_GT(peak, 0.01); // it played
}

} // namespace

// The cabinet IR's threads on one instance of the real module: the host's audio thread
// playing while Cabinet toggles, the instance's loader thread preparing IR after IR, and the
// host's main thread asking for loads, loading synchronously, unloading, saving and loading
// states with the stored IR and serving the plug-in's main-thread callbacks. Built with
// ThreadSanitizer too, which reports any state the threads share unguarded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "plugin/cabinet_ext.h"
#include "plugin/params_table.h"
#include "tests/host/clap_test_host.h"

namespace {

using namespace std::chrono_literals;

// Drives one plug-in instance from two test threads and judges what comes out. Two generated WAVs
// are the impulse responses, and this host record only counts callback requests, since the main
// loop calls on_main_thread every round regardless. The audio thread sets the pace: it plays a
// fixed number of blocks, then raises a flag that ends the main loop's six-step cycle of cabinet
// and state calls. Output figures are checked only after the join. The host and stream structs
// store their own address for the C callbacks, so they must stay where they were built.
struct CountingHost {
    clap_host host{};
    std::atomic<int> callbacks{0};
    CountingHost() {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "Thread Host";
        host.vendor = "Sorvane";
        host.url = "";
        host.version = "1";
        host.get_extension = [](const clap_host*, const char*) -> const void* { return nullptr; };
        host.request_restart = [](const clap_host*) {};
        host.request_process = [](const clap_host*) {};
        host.request_callback = [](const clap_host* h) {
            static_cast<CountingHost*>(h->host_data)->callbacks.fetch_add(1);
        };
    }
};

/// A 16-bit mono WAV of decaying noise, written by hand (this tree links no audio library).
std::string writeWav(const std::string& path, uint32_t frames, uint32_t rate, uint32_t seed) {
    // Appends the low bytes of v, least significant first, as RIFF requires whatever the machine's
    // own byte order.
    auto le = [](std::string& s, uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) s += char((v >> (8 * k)) & 0xff);
    };
    std::string d = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36, so 4800 frames
    // give 36 + 9600 = 9636.
    le(d, 36 + frames * 2, 4);
    d += "WAVEfmt ";
    le(d, 16, 4);
    le(d, 1, 2);
    le(d, 1, 2);
    le(d, rate, 4);
    le(d, rate * 2, 4);
    le(d, 2, 2);
    le(d, 16, 2);
    d += "data";
    le(d, frames * 2, 4);
    uint32_t s = seed;
    for (uint32_t i = 0; i < frames; ++i) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same noise on every run.
        s = s * 1664525u + 1013904223u;
        // The top 24 bits become a value from -0.5 up to just under 0.5, so samples stay within
        // 10000 either way and fit 16 bits. The envelope falls to about e^-4, or 2 percent, by the
        // last frame.
        const double v = (double(s >> 8) / double(1u << 24) - 0.5) * std::exp(-double(i) / (frames / 4.0));
        le(d, uint32_t(int16_t(20000.0 * v)) & 0xffff, 2);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(d.data(), 1, d.size(), f);
        std::fclose(f);
    }
    return path;
}

struct StrIn {
    std::string text;
    size_t pos = 0;
    clap_istream s{this, [](const clap_istream* st, void* buf, uint64_t n) -> int64_t {
                       auto& self = *static_cast<StrIn*>(st->ctx);
                       // Clamped to what is left, so a reader gets the text in pieces of its own
                       // size and then 0, which marks the end of the stream.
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
constexpr uint32_t BLOCK = 64;
constexpr int BLOCKS = 1500; // 2 s of audio, played at up to four times real time

TEST(CabinetThreads, LoaderAudioAndMainThreadsOnOneInstance) {
    char tmpl[] = "/tmp/q729-cabthreads-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    // The files differ in length (about 109 ms and 25 ms) and in rate, and neither rate is the
    // session's 48000 Hz.
    const std::string irs[2] = {writeWav(dir + "/a.wav", 4800, 44100, 1), writeWav(dir + "/b.wav", 2400, 96000, 2)};
    th::Module mod;
    CountingHost h;
    const clap_plugin* p = mod.factory()->create_plugin(mod.factory(), &h.host, mod.descriptor()->id);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->init(p));
    const auto* state = static_cast<const clap_plugin_state*>(p->get_extension(p, CLAP_EXT_STATE));
    const auto* cab = static_cast<const q729_plugin_cabinet_t*>(p->get_extension(p, Q729_EXT_CABINET));
    ASSERT_TRUE(state && cab);
    char error[512];
    ASSERT_TRUE(cab->load(p, irs[0].c_str(), error, sizeof error)) << error;
    ASSERT_TRUE(p->activate(p, FS, 1, BLOCK));

    std::atomic<bool> done{false};
    // Plain variables suffice here: only the audio thread touches them until join, which orders
    // its writes before the final checks.
    bool finite = true;
    double peak = 0.0;
    std::thread audio([&] {
        if (!p->start_processing(p)) return;
        th::Audio buf({{2, 32}}, {{2, 32}}, BLOCK);
        th::InputEvents ev;
        const auto start = std::chrono::steady_clock::now();
        // 64 frames last 1333 us at 48 kHz; a quarter of that, in whole microseconds, is 333, so
        // the run takes at least half a second.
        const auto period = std::chrono::microseconds(1000000 * BLOCK / 4 / uint32_t(FS));
        for (int b = 0; b < BLOCKS; ++b) {
            // Deadlines count from the start, so a late block is caught up instead of delaying all
            // later ones.
            std::this_thread::sleep_until(start + b * period);
            ev.clear();
            // Every 100 blocks the value goes 1, 1, 0: on for blocks 0 to 199, off for 200 to 299,
            // then again.
            if (b % 100 == 0) ev.addParam(P_CABINET, double((b / 100) % 3 != 2));
            for (uint32_t i = 0; i < BLOCK; ++i) {
                const double t = double(b * BLOCK + i) / FS;
                buf.setIn(0, 0, i, 0.4 * std::sin(2.0 * M_PI * 55.0 * t));
                buf.setIn(0, 1, i, 0.3 * std::sin(2.0 * M_PI * 82.4 * t));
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
                    // A NaN leaves the peak as it was, because the comparison inside max is false;
                    // the finite flag is what records it.
                    peak = std::max(peak, std::fabs(v));
                }
        }
        p->stop_processing(p);
        done.store(true);
    });

    int round = 0;
    std::string withIr;
    for (; !done.load(); ++round) {
        // Steps 0 and 3 fall on even and odd rounds, so they request the first and second file in
        // turn. Step 1 loads the first file synchronously right after step 0 requested it, and
        // step 4 unloads one round after step 3's request, whether or not that has finished.
        switch (round % 6) {
        case 0:
        case 3: EXPECT_TRUE(cab->request_load(p, irs[round % 2].c_str())); break;
        case 1: EXPECT_TRUE(cab->load(p, irs[(round + 1) % 2].c_str(), error, sizeof error)) << error; break;
        case 2: {
            StrOut out;
            EXPECT_TRUE(state->save(p, &out.s));
            // Keeps only a state that holds this key at the start of a line, so step 5 has an
            // impulse response to restore after the unload in step 4.
            if (out.text.find("\n3005=") != std::string::npos) withIr = out.text;
            break;
        }
        case 4: cab->unload(p); break;
        case 5:
            if (!withIr.empty()) {
                StrIn in{withIr};
                EXPECT_TRUE(state->load(p, &in.s));
            }
            break;
        }
        q729_cabinet_info_t info{};
        EXPECT_TRUE(cab->get_info(p, &info));
        p->on_main_thread(p);
        std::this_thread::sleep_for(3ms);
    }
    // Processing must have stopped before deactivate, and deactivate must come before destroy.
    audio.join();
    p->deactivate(p);
    p->destroy(p); // joins the loader
    std::remove(irs[0].c_str());
    std::remove(irs[1].c_str());
    ::rmdir(dir.c_str());

    EXPECT_GT(round, 20);
    // Without such a state, step 5 would have been skipped every time and restoring never
    // exercised.
    EXPECT_FALSE(withIr.empty());
    EXPECT_TRUE(finite);
    EXPECT_GT(peak, 0.01);
}

} // namespace

// Guards the audio process loop as a host drives it through dlopen: buffer shapes, gain
// against the circuit's frequency response, the output-level glide, restarts, the tracked
// input peak, floating-point mode and the absence of allocation in the steady state.
#include <chrono>
#include <cmath>
#include <complex>
#include <numbers>
#include <thread>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/control_laws.h"
#include "plugin/dsp/response.h"
#include "tests/clap/fixture.h"
#include "tests/host/alloc_counter.h"

namespace {

constexpr double FS = 48000.0;
constexpr uint32_t BLOCK = 256;

class Process : public ct::Core {
protected:
    void startWith(const char* state, double rate = FS, uint32_t maxFrames = 512) {
        if (state) {
            ASSERT_TRUE(plug->loadState(state));
        }
        ASSERT_TRUE(plug->activate(rate, 1, maxFrames));
        ASSERT_TRUE(plug->start());
    }
};

/// A sine of `hz` at `amp` written into every input channel for frames [from, from + n).
void sine(th::Audio& a, double hz, double amp, uint64_t from, uint32_t n, uint32_t port = 0, uint32_t chans = 2) {
    for (uint32_t c = 0; c < chans; ++c)
        for (uint32_t i = 0; i < n; ++i)
            a.setIn(port, c, i, amp * std::sin(2.0 * std::numbers::pi * hz * double(from + i) / FS));
}

TEST_F(Process, ZeroFramesLeaveTheBuffersAlone) {
    startWith(nullptr);
    th::Audio audio({{2, 32}}, {{2, 32}}, 64);
    audio.fillOut(0.25);
    EXPECT_EQ(plug->process(audio, 0), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(audio.out(0, 0, 0), 0.25);
    EXPECT_EQ(audio.out(0, 1, 63), 0.25);
}

// Power amp and speaker off, controls settled: a steady 100 Hz sine comes out with the
// preamp's small-signal gain at 100 Hz (the amp inverts polarity; the sign does not matter
// for the magnitude), and the output level scales it by its dB.
TEST_F(Process, SineGainFollowsTheFrequencyResponse) {
    const double values[16] = {0, 6, 4, 5, 7, 3, -2, 0, 1, -4, 0, 0, 100, 0, 0, 1};
    std::string state;
    for (int i = 0; i < 16; ++i) state += std::to_string(i) + "=" + std::to_string(values[i]) + "\n";
    startWith(state.c_str());
    const double predicted =
        std::abs(aor::responseAt(q729::netH(q729::STANDARD_PARTS, q729::controlSetting(values), FS), 100.0, "o"));

    th::Audio audio({{2, 32}}, {{2, 32}}, BLOCK);
    const double amp = 0.05;
    uint64_t t = 0;
    auto measure = [&](uint32_t blocks) {
        double s = 0, c = 0;
        uint64_t n = 0;
        for (uint32_t b = 0; b < blocks; ++b, t += BLOCK) {
            sine(audio, 100.0, amp, t, BLOCK);
            plug->process(audio, BLOCK);
            for (uint32_t i = 0; i < BLOCK; ++i, ++n) {
                const double ph = 2.0 * std::numbers::pi * 100.0 * double(t + i) / FS;
                s += audio.out(0, 1, i) * std::sin(ph);
                c += audio.out(0, 1, i) * std::cos(ph);
            }
        }
        return 2.0 * std::hypot(s, c) / double(n) / amp; // amplitude ratio over whole periods
    };
    measure(375);                         // 2 s: the coupling capacitors settle
    const double gain = measure(375);     // 2 s = 200 periods
    EXPECT_NEAR(20 * std::log10(gain), 20 * std::log10(predicted), 0.05);

    th::InputEvents in;
    in.addParam(P_OUTPUT_LEVEL, -7.5);
    sine(audio, 100.0, amp, t, BLOCK);
    plug->process(audio, BLOCK, &in);
    t += BLOCK;
    measure(100);                         // the 20 ms glide is long over
    const double quieter = measure(375);
    EXPECT_NEAR(20 * std::log10(quieter / gain), -7.5, 0.01);
}

TEST_F(Process, OutputLevelGlidesWithTwentyMillisecondTimeConstant) {
    // Two instances fed the same signal differ only by the output level: their ratio is the gain.
    startWith("15=1\n");
    th::TestHost host2;
    th::Instance ref(ct::module(), host2);
    ASSERT_TRUE(ref.loadState("15=1\n"));
    ASSERT_TRUE(ref.activate(FS, 1, 512));
    ASSERT_TRUE(ref.start());
    th::Audio a({{2, 32}}, {{2, 32}}, BLOCK), b({{2, 32}}, {{2, 32}}, BLOCK);
    uint64_t t = 0;
    for (int k = 0; k < 40; ++k, t += BLOCK) {
        sine(a, 100.0, 0.1, t, BLOCK);
        sine(b, 100.0, 0.1, t, BLOCK);
        plug->process(a, BLOCK);
        ref.process(b, BLOCK);
    }
    th::InputEvents in;
    in.addParam(P_OUTPUT_LEVEL, -20.0);
    const double alpha = 1.0 - std::exp(-1.0 / (0.02 * FS));
    double want = 1.0;
    int checked = 0;
    for (int k = 0; k < 40; ++k, t += BLOCK) {
        sine(a, 100.0, 0.1, t, BLOCK);
        sine(b, 100.0, 0.1, t, BLOCK);
        plug->process(a, BLOCK, k == 0 ? &in : nullptr);
        ref.process(b, BLOCK);
        for (uint32_t i = 0; i < BLOCK; ++i) {
            want += (0.1 - want) * alpha;
            if (std::fabs(b.out(0, 0, i)) < 1e-3) continue; // near zero crossings the ratio is noise
            EXPECT_NEAR(a.out(0, 0, i) / b.out(0, 0, i), want, 1e-5) << "frame " << k * BLOCK + i;
            ++checked;
        }
    }
    EXPECT_GT(checked, 3000);
    EXPECT_NEAR(want, 0.1, 1e-3); // after 5 time constants the target is reached
}

// Every buffer shape a host may pass: 32- or 64-bit, mono or stereo on either side.
TEST_F(Process, BufferShapesAndSampleSizes) {
    struct Shape {
        const char* name;
        th::PortShape in, out;
    };
    const Shape shapes[] = {
        {"stereo 32", {2, 32}, {2, 32}}, {"stereo 64", {2, 64}, {2, 64}}, {"64 in, 32 out", {2, 64}, {2, 32}},
        {"mono in, stereo out", {1, 32}, {2, 32}}, {"mono 64", {1, 64}, {1, 64}},
    };
    std::vector<double> reference; // left output of the stereo 32-bit run
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        th::TestHost h;
        th::Instance inst(ct::module(), h);
        ASSERT_TRUE(inst.loadState("15=1\n4=8\n"));
        ASSERT_TRUE(inst.activate(FS, 1, BLOCK));
        ASSERT_TRUE(inst.start());
        th::Audio audio({s.in}, {s.out}, BLOCK);
        std::vector<double> left;
        for (uint64_t t = 0; t < 8 * BLOCK; t += BLOCK) {
            sine(audio, 110.0, 0.2, t, BLOCK, 0, s.in.channels);
            inst.process(audio, BLOCK);
            for (uint32_t i = 0; i < BLOCK; ++i) {
                left.push_back(audio.out(0, 0, i));
                for (uint32_t c = 1; c < s.out.channels; ++c) ASSERT_EQ(audio.out(0, c, i), left.back());
            }
        }
        if (reference.empty()) reference = left;
        // The same float-representable input gives the same float output in every shape.
        for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(float(left[i]), float(reference[i])) << i;
        EXPECT_GT(std::fabs(*std::max_element(left.begin(), left.end())), 0.01);
    }
}

// A host running in double precision may hand over 64-bit buffers (the ports say so): the
// only loss is the float engine's own, the rounding of the input to single precision.
TEST_F(Process, SixtyFourBitBuffersLoseOnlyTheFloatRoundingOfTheInput) {
    uint32_t flags = 0;
    for (bool input : {true, false}) {
        clap_audio_port_info info{};
        ASSERT_TRUE(plug->ports()->get(p(), 0, input, &info));
        flags |= info.flags;
    }
    EXPECT_TRUE(flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS);
    th::TestHost h1, h2;
    th::Instance wide(ct::module(), h1), narrow(ct::module(), h2);
    th::Audio a({{2, 64}}, {{2, 64}}, BLOCK), b({{2, 32}}, {{2, 32}}, BLOCK);
    for (th::Instance* i : {&wide, &narrow}) {
        ASSERT_TRUE(i->loadState("11=1\n13=1\n15=1\n"));
        ASSERT_TRUE(i->activate(FS, 1, BLOCK));
        ASSERT_TRUE(i->start());
    }
    int inexact = 0;
    for (uint64_t t = 0; t < 16 * BLOCK; t += BLOCK) {
        for (uint32_t i = 0; i < BLOCK; ++i)
            for (uint32_t c = 0; c < 2; ++c) {
                const double x = 0.3 * std::sin(2.0 * std::numbers::pi * (90.0 + 7.0 * c) * double(t + i) / FS) + 1e-9;
                a.setIn(0, c, i, x);
                b.setIn(0, c, i, float(x));
                inexact += double(float(x)) != x;
            }
        wide.process(a, BLOCK);
        narrow.process(b, BLOCK);
        for (uint32_t i = 0; i < BLOCK; ++i)
            for (uint32_t c = 0; c < 2; ++c) ASSERT_EQ(a.out(0, c, i), b.out(0, c, i)) << t + i;
    }
    EXPECT_GT(inexact, 8000); // the doubles really were not floats
}

TEST_F(Process, StereoInMonoOutProcessesTheFirstChannelButCountsBothForThePeak) {
    startWith(nullptr); // automatic reference
    th::Audio audio({{2, 32}}, {{1, 32}}, BLOCK);
    for (uint32_t i = 0; i < BLOCK; ++i) {
        audio.setIn(0, 0, i, 0.1 * std::sin(0.01 * i));
        audio.setIn(0, 1, i, i == 17 ? -0.5 : 0.0);
    }
    plug->process(audio, BLOCK);
    EXPECT_NE(plug->saveState().find("999=0.5\n"), std::string::npos);

    // A mono instance that already knows a 0.5 peak renders the first channel identically.
    th::TestHost h;
    th::Instance mono(ct::module(), h);
    ASSERT_TRUE(mono.loadState("15=0\n997=1\n999=0.5\n")); // this version's structure, default output
    ASSERT_TRUE(mono.activate(FS, 1, BLOCK));
    ASSERT_TRUE(mono.start());
    th::Audio m({{1, 32}}, {{1, 32}}, BLOCK);
    for (uint32_t i = 0; i < BLOCK; ++i) m.setIn(0, 0, i, audio.in(0, 0, i));
    mono.process(m, BLOCK);
    for (uint32_t i = 0; i < BLOCK; ++i) ASSERT_EQ(m.out(0, 0, i), audio.out(0, 0, i)) << i;
}

TEST_F(Process, TrackedPeakIgnoresNonFiniteAndOutOfRangeInput) {
    startWith(nullptr);
    th::Audio audio({{2, 32}}, {{2, 32}}, BLOCK);
    audio.setIn(0, 0, 3, std::numeric_limits<double>::infinity());
    audio.setIn(0, 1, 4, std::numeric_limits<double>::quiet_NaN());
    audio.setIn(0, 0, 5, 0.25);
    plug->process(audio, BLOCK);
    EXPECT_NE(plug->saveState().find("999=0.25\n"), std::string::npos); // the block's real samples count
    for (uint32_t i = 0; i < BLOCK; ++i) EXPECT_TRUE(std::isfinite(audio.out(0, 0, i)));
    audio.fillIn(0.0);
    audio.setIn(0, 1, 9, 5000.0); // beyond the input limit: silence, not a peak
    plug->process(audio, BLOCK);
    EXPECT_NE(plug->saveState().find("999=0.25\n"), std::string::npos);
    audio.setIn(0, 1, 9, 7.9); // just inside it
    plug->process(audio, BLOCK);
    EXPECT_NE(plug->saveState().find("999=7.9000000953674316\n"), std::string::npos);
}

/// Output of `blocks` blocks of a 100 Hz sine starting at t = 0, left channel.
std::vector<float> render(th::Instance& inst, uint32_t blocks, uint64_t t0 = 0) {
    th::Audio audio({{2, 32}}, {{2, 32}}, BLOCK);
    std::vector<float> out;
    for (uint32_t k = 0; k < blocks; ++k) {
        sine(audio, 100.0, 0.3, t0 + k * BLOCK, BLOCK);
        inst.process(audio, BLOCK);
        for (uint32_t i = 0; i < BLOCK; ++i) out.push_back(float(audio.out(0, 0, i)));
    }
    return out;
}

TEST_F(Process, ResetAndStallsRestartTheEngines) {
    const char* state = "15=1\n11=1\n4=9\n";
    th::TestHost h;
    th::Instance fresh(ct::module(), h);
    ASSERT_TRUE(fresh.loadState(state));
    ASSERT_TRUE(fresh.activate(FS, 1, 512));
    ASSERT_TRUE(fresh.start());
    const std::vector<float> first = render(fresh, 4);

    startWith(state);
    render(*plug, 10, 12345);
    plug->reset();
    EXPECT_EQ(render(*plug, 4), first); // restarted: as if fresh

    plug->setSteadyTime(-1); // a host that does not count frames: the wall clock decides
    render(*plug, 10, 999);
    std::this_thread::sleep_for(std::chrono::milliseconds(260)); // longer than 0.2 s and 3 blocks
    EXPECT_EQ(render(*plug, 4), first);

    render(*plug, 10, 777); // without a pause the engines keep their state
    EXPECT_NE(render(*plug, 4), first);
}

TEST_F(Process, LongerBlockThanAnnouncedStillProcesses) {
    startWith("15=1\n", FS, 64);
    th::Audio audio({{2, 32}}, {{2, 32}}, 1024);
    sine(audio, 100.0, 0.3, 0, 1024);
    EXPECT_EQ(plug->process(audio, 1024), CLAP_PROCESS_CONTINUE);
    double peak = 0;
    for (uint32_t i = 0; i < 1024; ++i) peak = std::max(peak, std::fabs(audio.out(0, 1, i)));
    EXPECT_GT(peak, 0.01);
}

#if defined(__SSE__)
// The host's floating-point mode: flush-to-zero and denormals-are-zero during the call
// (seen from the host's event-list callback), the host's own mode restored after it.
unsigned gCsrSeen = 0;
TEST_F(Process, FlushToZeroDuringTheCallOnly) {
    startWith(nullptr);
    clap_input_events probe{};
    probe.size = [](const clap_input_events*) noexcept -> uint32_t {
        gCsrSeen = _mm_getcsr();
        return 0;
    };
    probe.get = [](const clap_input_events*, uint32_t) noexcept -> const clap_event_header* { return nullptr; };
    th::Audio audio({{2, 32}}, {{2, 32}}, BLOCK);
    clap_process pr{};
    pr.frames_count = BLOCK;
    pr.audio_inputs = audio.inputs();
    pr.audio_outputs = audio.outputs();
    pr.audio_inputs_count = pr.audio_outputs_count = 1;
    pr.in_events = &probe;
    const unsigned before = _mm_getcsr();
    ASSERT_EQ(before & 0x8040u, 0u);
    plug->processRaw(pr);
    EXPECT_EQ(gCsrSeen & 0x8040u, 0x8040u);
    EXPECT_EQ(_mm_getcsr(), before);
}
#endif

TEST_F(Process, SteadyStateAllocatesNothing) {
    startWith(nullptr);
    th::Audio stereo({{2, 32}}, {{2, 32}}, BLOCK), mono({{1, 64}}, {{2, 64}}, BLOCK);
    // Event lists are built before counting: only the plug-in's allocations may show.
    th::InputEvents moves[8], none;
    for (int m = 0; m < 8; ++m) { // controls move: retarget, glide, preamp rebuilds, stage switches
        moves[m].addParam(P_BASS, m % 2 ? 2.0 : 9.0);
        moves[m].addParam(P_EQ640, m % 2 ? -4.0 : 3.0);
        moves[m].addParam(P_OUTPUT_LEVEL, -3.0 * m);
        moves[m].addParam(P_POWER_AMP, m % 2);
        moves[m].addParam(P_SPEAKER, (m / 2) % 2);
        moves[m].addParam(P_TAPER, m % 3);
    }
    th::OutputEvents out;
    uint64_t t = 0;
    for (int k = 0; k < 20; ++k, t += BLOCK) { // warm up: both engines built and synced
        sine(stereo, 100.0, 0.4, t, BLOCK);
        plug->process(stereo, BLOCK, &none, &out);
    }
    uint64_t n = 0;
    {
        th::AllocScope scope;
        for (int k = 0; k < 400; ++k, t += BLOCK) {
            th::Audio& a = k % 3 == 0 ? mono : stereo;
            sine(a, 100.0, 0.4, t, BLOCK, 0, a.inputs()[0].channel_count);
            plug->process(a, BLOCK, k % 50 == 0 ? &moves[k / 50] : &none, &out);
        }
        n = scope.count();
    }
    EXPECT_EQ(n, 0u);
}

} // namespace

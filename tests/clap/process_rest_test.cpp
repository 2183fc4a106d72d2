// Guards the instance's rest through the loaded module: it sleeps once silence in has decayed
// out, wakes on sound with the output it would have had without sleeping, flags constant
// output channels, treats denormal input as the silence it is and leaves the host's
// floating-point control as it found it.
#include <xmmintrin.h>

#include <cmath>
#include <numbers>

#include "tests/clap/fixture.h"

namespace {

// Power amp and speaker on, fixed reference at the default 100 mV: the clipper is reached but
// not overdriven. (Overdriven a hundredfold, the amp turns differences at the rounding level,
// such as where the preamp's control steps fall, into some 1e-6 of output.)
const char STATE[] = "11=1\n13=1\n15=1\n";

/// A plucked E1 with its octave, from frame t of a note.
double note(double fs, uint64_t t) {
    const double s = double(t) / fs;
    const double w = 2.0 * std::numbers::pi * 41.2 * s;
    return 0.6 * std::exp(-3.0 * s) * (std::sin(w) + 0.3 * std::sin(2.0 * w));
}

struct Amp {
    th::TestHost host;
    th::Instance inst{ct::module(), host};
    th::Audio audio;
    uint32_t block;
    Amp(double fs, uint32_t frames, int bits, uint32_t outChannels = 2)
        : audio({{2, bits}}, {{outChannels, bits}}, frames), block(frames) {
        EXPECT_TRUE(inst.loadState(STATE));
        EXPECT_TRUE(inst.activate(fs, 1, frames));
        EXPECT_TRUE(inst.start());
    }
    /// One block of `x(frame)` on both input channels; returns the status.
    template <class F>
    clap_process_status play(uint64_t from, F x, const th::InputEvents* ev = nullptr) {
        for (uint32_t i = 0; i < block; ++i)
            for (uint32_t c = 0; c < 2; ++c) audio.setIn(0, c, i, x(from + i));
        audio.outputs()[0].constant_mask = 0xF0; // whatever the host left there
        return inst.process(audio, block, ev);
    }
};

// Silence after a note: the instance keeps processing while the tail rings out, then says it
// may sleep; sound (or an edit made while asleep, then sound) brings it back with the very
// output of a twin that was kept awake all along by a parameter event in every block.
TEST(Rest, SleepsOnceTheTailHasDecayedAndWakesAsIfItNeverSlept) {
    struct Case {
        const char* name;
        double fs;
        uint32_t block;
        int bits;
        bool editWhileAsleep;
        double tolerance;                // of full scale, or of twice the sample when larger
    };
    const Case cases[] = {
        {"48 kHz, 512 frames", 48000.0, 512, 32, false, 0x1p-24},
        {"48 kHz, 32 frames, 64-bit buffers", 48000.0, 32, 64, false, 0x1p-24},
        {"an edit while asleep", 48000.0, 256, 32, true, 0x1p-24},
        {"192 kHz, 32 frames", 192000.0, 32, 32, false, 0x1p-24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Amp free(c.fs, c.block, c.bits), awake(c.fs, c.block, c.bits);
        th::InputEvents keepAwake, edit, editAwake;
        keepAwake.addParam(P_OUTPUT_LEVEL, 0.0); // the value it has: changes nothing heard
        edit.addParam(P_BASS, 8.0);
        editAwake.addParam(P_OUTPUT_LEVEL, 0.0);
        editAwake.addParam(P_BASS, 8.0);
        const uint64_t noteFrames = uint64_t(0.3 * c.fs) / c.block * c.block;
        const uint64_t limit = uint64_t(20.0 * c.fs);
        double worst = 0.0;
        auto compare = [&] {
            // Within the float noise floor, or a float step of the sample itself.
            for (uint32_t i = 0; i < c.block; ++i)
                for (uint32_t ch = 0; ch < 2; ++ch) {
                    const double b = awake.audio.out(0, ch, i);
                    const double gap = std::fabs(free.audio.out(0, ch, i) - b);
                    worst = std::max(worst, gap / std::max(1.0, 2.0 * std::fabs(b)));
                }
        };
        auto both = [&](uint64_t t, auto x, const th::InputEvents* evFree, const th::InputEvents* evAwake) {
            const clap_process_status st = free.play(t, x, evFree);
            EXPECT_EQ(awake.play(t, x, evAwake), CLAP_PROCESS_CONTINUE);
            compare();
            return st;
        };
        auto sound = [&](uint64_t t) { return note(c.fs, t); };
        auto silence = [](uint64_t) { return 0.0; };

        uint64_t t = 0;
        for (; t < noteFrames; t += c.block) EXPECT_EQ(both(t, sound, nullptr, &keepAwake), CLAP_PROCESS_CONTINUE);
        uint64_t slept = 0;
        for (; t < limit && !slept; t += c.block)
            if (both(t, silence, nullptr, &keepAwake) == CLAP_PROCESS_SLEEP) slept = t + c.block;
        ASSERT_NE(slept, 0u) << "never went to sleep";
        EXPECT_GE(slept - noteFrames, uint64_t(0.5 * c.fs)); // half a second at the least
        for (int k = 0; k < 4; ++k, t += c.block) { // a host that goes on calling
            EXPECT_EQ(both(t, silence, nullptr, &keepAwake), CLAP_PROCESS_SLEEP);
            EXPECT_EQ(free.audio.outputs()[0].constant_mask, 3u);
        }
        if (c.editWhileAsleep) {
            EXPECT_EQ(both(t, silence, &edit, &editAwake), CLAP_PROCESS_SLEEP);
            t += c.block;
            for (uint64_t end = t + uint64_t(0.3 * c.fs); t < end; t += c.block) both(t, silence, nullptr, &keepAwake);
        }
        const uint64_t start = t;
        for (; t < start + noteFrames; t += c.block) {
            auto again = [&](uint64_t f) { return note(c.fs, f - start); };
            EXPECT_EQ(both(t, again, nullptr, &keepAwake), CLAP_PROCESS_CONTINUE);
        }
        EXPECT_LE(worst, c.tolerance) << "slept at frame " << slept;
    }
}

// The constant flag goes exactly with the channels that hold one value for the whole block.
TEST(Rest, ConstantMaskFlagsTheChannelsThatHoldOneValue) {
    Amp fresh(48000.0, 256, 32), mono(48000.0, 256, 32, 1);
    auto silence = [](uint64_t) { return 0.0; };
    fresh.play(0, silence); // engines at rest from the start: exact zeros, before any sleep
    EXPECT_EQ(fresh.audio.outputs()[0].constant_mask, 3u);
    fresh.play(256, [](uint64_t f) { return note(48000.0, f); });
    EXPECT_EQ(fresh.audio.outputs()[0].constant_mask, 0u);
    fresh.play(512, silence); // the tail still rings
    EXPECT_EQ(fresh.audio.outputs()[0].constant_mask, 0u);
    mono.play(0, silence);
    EXPECT_EQ(mono.audio.outputs()[0].constant_mask, 1u);
}

// Denormal input is silence to the engines: the tail after a note sounds and sleeps exactly as
// with zeros, in 32- and 64-bit buffers (where a double may also be a float denormal). Each
// call restores the host's floating-point control, flush-to-zero off here.
TEST(Rest, DenormalInputIsSilenceAndTheHostsFloatingPointControlIsKept) {
    struct Case {
        const char* name;
        int bits;
        double tiny;
    };
    const Case cases[] = {{"32-bit denormals", 32, 1e-39}, {"64-bit denormals", 64, 1e-310},
                          {"doubles below the float range", 64, 1e-40}};
    const unsigned hostCsr = _mm_getcsr() & ~0x8040u;
    const unsigned FLAGS = 0x3F; // exception flags, raised by the test's own arithmetic too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _mm_setcsr(hostCsr);
        Amp tiny(48000.0, 480, c.bits), zero(48000.0, 480, c.bits);
        auto sound = [](uint64_t f) { return note(48000.0, f); };
        auto denormal = [&](uint64_t f) { return f % 2 ? c.tiny : -c.tiny; };
        auto silence = [](uint64_t) { return 0.0; };
        uint64_t t = 0;
        for (; t < 4800; t += 480) {
            tiny.play(t, sound);
            zero.play(t, sound);
        }
        bool asleep = false;
        for (; t < 48000 * 20 && !asleep; t += 480) {
            const clap_process_status a = tiny.play(t, denormal);
            EXPECT_EQ(_mm_getcsr() & ~FLAGS, hostCsr & ~FLAGS);
            ASSERT_EQ(a, zero.play(t, silence)) << "frame " << t;
            asleep = a == CLAP_PROCESS_SLEEP;
            for (uint32_t i = 0; i < 480; ++i)
                ASSERT_EQ(tiny.audio.out(0, 0, i), zero.audio.out(0, 0, i)) << "frame " << t + i;
        }
        EXPECT_TRUE(asleep);
    }
}

} // namespace

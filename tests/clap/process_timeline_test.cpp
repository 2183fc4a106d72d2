// Guards where in the timeline things happen: parameter events from their own frame on, long
// host blocks rendered in pieces without a trace, memory that does not follow the host's
// declared maximum, and no restart inside a timeline the host says is contiguous.
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>

#include "tests/clap/fixture.h"
#include "tests/host/alloc_counter.h"

namespace {

constexpr double FS = 48000.0;

/// One instance with a state, activated and started.
struct Amp {
    th::TestHost host;
    th::Instance inst{ct::module(), host};
    Amp(const char* state, uint32_t maxFrames = 512) {
        EXPECT_TRUE(inst.loadState(state));
        EXPECT_TRUE(inst.activate(FS, 1, maxFrames));
        EXPECT_TRUE(inst.start());
    }
};

/// A bass-like stereo signal (the channels differ) at frame t; its loudest sample, which
/// sets the automatic reference, comes first.
double signal(uint64_t t, uint32_t ch) {
    if (t == 10) return 0.6;
    const double x = 2.0 * std::numbers::pi * double(t) / FS;
    return 0.3 * std::sin(55.0 * x + ch) + 0.1 * std::sin(330.0 * x);
}

/// Renders `frames` frames from timeline position t in calls of the given lengths (cycled);
/// events[k] go with the k-th call. Both output channels, interleaved.
std::vector<float> play(th::Instance& inst, uint64_t t, uint64_t frames, std::vector<uint32_t> calls,
                        const std::vector<const th::InputEvents*>& events = {}) {
    uint32_t longest = 0;
    for (uint32_t c : calls) longest = std::max(longest, c);
    th::Audio audio({{2, 32}}, {{2, 32}}, longest);
    std::vector<float> out;
    for (size_t k = 0; frames > 0; ++k) {
        const uint32_t n = uint32_t(std::min<uint64_t>(calls[k % calls.size()], frames));
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < n; ++i) audio.setIn(0, ch, i, signal(t + i, ch));
        inst.process(audio, n, k < events.size() ? events[k] : nullptr);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t ch = 0; ch < 2; ++ch) out.push_back(float(audio.out(0, ch, i)));
        t += n;
        frames -= n;
    }
    return out;
}

// A long host block is rendered in fixed pieces inside; the result is the same as when the
// host itself cuts it into short calls, with controls gliding and the power amp clipping.
TEST(Timeline, LongBlocksSoundLikeShortOnes) {
    for (const char* state : {"15=1\n11=1\n12=3000\n", "15=0\n11=1\n13=1\n"}) {
        SCOPED_TRACE(state);
        Amp whole(state, 64), cut(state, 64);
        th::InputEvents change;
        change.addParam(P_BASS, 9.0);
        change.addParam(P_TAPER, 2.0);
        const std::vector<float> a = play(whole.inst, 0, 12000, {5000, 7000}, {&change});
        const std::vector<float> b = play(cut.inst, 0, 12000, {1000}, {&change});
        // Once the controls rest, the preamp switches to its modal form on a fixed control
        // step, but the two channels run as one pair only from a call's start: where that
        // begins depends on the cuts, and the two forms agree to rounding.
        ASSERT_EQ(a.size(), b.size());
        double gap = 0.0;
        for (size_t i = 0; i < a.size(); ++i) gap = std::max(gap, std::fabs(double(a[i]) - double(b[i])));
        EXPECT_LT(gap, 1e-6);
    }
}

// The work buffers are sized once and for all; a host may declare any maximum (even one
// that is not worth allocating) and then call with blocks of any length.
TEST(Timeline, ActivationMemoryDoesNotFollowTheDeclaredMaximum) {
    auto heapAfterActivate = [](uint32_t maxFrames) {
        th::TestHost host;
        th::Instance inst(ct::module(), host);
        const struct mallinfo2 before = mallinfo2();
        EXPECT_TRUE(inst.activate(FS, 1, maxFrames));
        const struct mallinfo2 after = mallinfo2();
        return int64_t(after.uordblks + after.hblkhd) - int64_t(before.uordblks + before.hblkhd);
    };
    if (th::countsMalloc()) { // the sanitizer's allocator does not report through mallinfo2
        const int64_t small = heapAfterActivate(512);
        const int64_t huge = heapAfterActivate(1u << 22);
        EXPECT_GT(small, 0);
        EXPECT_LT(huge - small, 4096) << small << " vs " << huge;
    }
    Amp amp("15=1\n", uint32_t(INT32_MAX));
    const std::vector<float> out = play(amp.inst, 0, 9000, {9000});
    Amp ref("15=1\n", 512);
    EXPECT_EQ(out, play(ref.inst, 0, 9000, {512}));
}

// A value event applies from its own frame: the block sounds exactly as if the host had cut
// it there and sent the event at the start of the second piece. Events stamped beyond the
// block take effect with the next one.
TEST(Timeline, ParameterEventsApplyFromTheirOwnFrame) {
    const char* state = "15=1\n11=1\n12=2000\n";
    Amp inBlock(state), split(state), none(state);
    play(inBlock.inst, 0, 2048, {1024});
    play(split.inst, 0, 2048, {1024});
    play(none.inst, 0, 2048, {1024});

    th::InputEvents atFrames, at900, at950, late;
    atFrames.addParam(P_OUTPUT_LEVEL, -12.0, 900);
    atFrames.addParam(P_VOLUME, 9.0, 950);
    atFrames.addParam(P_OUTPUT_LEVEL, 6.0, 950);
    atFrames.addParam(P_POWER_AMP, 0.0, 2000); // beyond this 1024-frame block
    at900.addParam(P_OUTPUT_LEVEL, -12.0);
    at950.addParam(P_VOLUME, 9.0);
    at950.addParam(P_OUTPUT_LEVEL, 6.0);
    late.addParam(P_POWER_AMP, 0.0);
    const std::vector<float> a = play(inBlock.inst, 2048, 2048, {1024}, {&atFrames});
    const std::vector<float> b = play(split.inst, 2048, 2048, {900, 50, 74, 1024}, {nullptr, &at900, &at950, &late});
    const std::vector<float> c = play(none.inst, 2048, 2048, {1024});
    ASSERT_EQ(a, b);
    for (size_t i = 0; i < 2 * 900; ++i) ASSERT_EQ(a[i], c[i]) << "before the first event, frame " << i / 2;
    EXPECT_NE(a[2 * 900 + 2], c[2 * 900 + 2]);
}

// Offline export with a slow neighbour: one long pause between two calls of a contiguous
// timeline is not a gap in the audio. Without the host's frame count, the pause restarts.
// A host whose counter runs into INT64_MAX (and stays there) still plays one timeline.
TEST(Timeline, PauseInsideAContiguousTimelineDoesNotRestart) {
    const char* state = "15=1\n11=1\n4=9\n";
    Amp paused(state), straight(state), uncounted(state), atEnd(state);
    uncounted.inst.setSteadyTime(-1);
    atEnd.inst.setSteadyTime(INT64_MAX - 4000); // the 8th call of 512 frames crosses the end
    const std::vector<float> ref = play(straight.inst, 0, 8192, {512});
    std::vector<float> a = play(paused.inst, 0, 4096, {512});
    std::vector<float> b = play(uncounted.inst, 0, 4096, {512});
    std::vector<float> c = play(atEnd.inst, 0, 4096, {512});
    std::this_thread::sleep_for(std::chrono::milliseconds(260)); // > 0.2 s and 3 blocks
    const std::vector<float> a2 = play(paused.inst, 4096, 4096, {512});
    const std::vector<float> b2 = play(uncounted.inst, 4096, 4096, {512});
    const std::vector<float> c2 = play(atEnd.inst, 4096, 4096, {512});
    a.insert(a.end(), a2.begin(), a2.end());
    b.insert(b.end(), b2.begin(), b2.end());
    c.insert(c.end(), c2.begin(), c2.end());
    EXPECT_EQ(a, ref);
    EXPECT_NE(b, ref); // restarted: its engines started from rest at frame 4096
    EXPECT_EQ(c, ref);
}

} // namespace

// Guards what the process loop lets in: parameter values that are not numbers, and input
// samples no recording can hold (non-finite, or beyond the input limit of +18 dBFS).
#include <cmath>
#include <limits>
#include <numbers>

#include "tests/clap/fixture.h"

namespace {

constexpr double FS = 48000.0;
constexpr uint32_t BLOCK = 256;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

struct Amp {
    th::TestHost host;
    th::Instance inst{ct::module(), host};
    explicit Amp(const std::string& state) {
        EXPECT_TRUE(inst.loadState(state));
        EXPECT_TRUE(inst.activate(FS, 1, BLOCK));
        EXPECT_TRUE(inst.start());
    }
};

double sineAt(uint64_t t) { return 0.4 * std::sin(2.0 * std::numbers::pi * 110.0 * double(t) / FS); }

// A value that is not a number, from the host's automation or a flush, leaves the parameter
// as it was: the sound does not change at all.
TEST(InputGuard, NonFiniteParameterValuesAreIgnored) {
    Amp hit("15=1\n11=1\n"), ref("15=1\n11=1\n");
    th::InputEvents bad;
    const clap_id ids[] = {P_OUTPUT_LEVEL, P_VOLUME, P_INSTRUMENT_LEVEL, P_TAPER, P_EQ60};
    for (clap_id id : ids)
        for (double v : {NaN, INF, -INF}) bad.addParam(id, v, 17);
    th::Audio a({{2, 32}}, {{2, 32}}, BLOCK), b({{2, 32}}, {{2, 32}}, BLOCK);
    for (uint64_t t = 0; t < 40 * BLOCK; t += BLOCK) {
        for (uint32_t i = 0; i < BLOCK; ++i)
            for (uint32_t c = 0; c < 2; ++c) {
                a.setIn(0, c, i, sineAt(t + i));
                b.setIn(0, c, i, sineAt(t + i));
            }
        if (t == 10 * BLOCK) hit.inst.params()->flush(hit.inst.plugin(), bad.list(), nullptr);
        hit.inst.process(a, BLOCK, t == 5 * BLOCK ? &bad : nullptr);
        ref.inst.process(b, BLOCK);
        for (uint32_t i = 0; i < BLOCK; ++i) ASSERT_EQ(a.out(0, 0, i), b.out(0, 0, i)) << t + i;
    }
    for (clap_id id : ids) EXPECT_EQ(hit.inst.value(id), ref.inst.value(id)) << id;
    EXPECT_EQ(hit.inst.saveState(), ref.inst.saveState());
}

// Samples beyond the input limit on the left channel are heard as silence: both outputs equal
// those of an instance given a zero in their place, and the automatic reference does not take
// them as a peak. Every output sample is finite, in both sample sizes.
TEST(InputGuard, SamplesBeyondTheInputLimitAreSilence) {
    struct Glitch {
        const char* name;
        double value;
        uint32_t length; // consecutive samples, alternating in sign
    };
    const Glitch glitches[] = {
        {"1e30", 1e30, 1}, {"a block of +-3e38", 3e38, BLOCK}, {"+20 dBFS", 10.0, 1},
        {"1e300", 1e300, 3}, {"infinity", INF, 1}, {"NaN", NaN, 2},
    };
    const char* states[] = {"1=10\n2=10\n4=10\n14=24\n15=0\n", "11=1\n13=1\n15=0\n"};
    for (const Glitch& g : glitches)
        for (const char* state : states)
            for (int bits : {32, 64}) {
                SCOPED_TRACE(testing::Message() << g.name << ", " << bits << " bit, state " << state);
                Amp hit(state), ref(state);
                th::Audio a({{2, bits}}, {{2, bits}}, BLOCK), b({{2, bits}}, {{2, bits}}, BLOCK);
                for (uint64_t t = 0; t < 30 * BLOCK; t += BLOCK) {
                    for (uint32_t i = 0; i < BLOCK; ++i) {
                        const uint64_t f = t + i;
                        const bool glitch = f >= 4 * BLOCK && f < 4 * BLOCK + g.length;
                        a.setIn(0, 0, i, glitch ? (f % 2 ? -g.value : g.value) : sineAt(f));
                        b.setIn(0, 0, i, glitch ? 0.0 : sineAt(f));
                        a.setIn(0, 1, i, sineAt(f));
                        b.setIn(0, 1, i, sineAt(f));
                    }
                    hit.inst.process(a, BLOCK);
                    ref.inst.process(b, BLOCK);
                    for (uint32_t i = 0; i < BLOCK; ++i)
                        for (uint32_t c = 0; c < 2; ++c) {
                            ASSERT_TRUE(std::isfinite(a.out(0, c, i))) << t + i;
                            ASSERT_EQ(a.out(0, c, i), b.out(0, c, i)) << "channel " << c << ", frame " << t + i;
                        }
                }
                EXPECT_EQ(hit.inst.saveState(), ref.inst.saveState()); // the same tracked peak
            }
}

} // namespace

// Guards the process loop's hidden state: the idle sleep and wake-up, the automatic input
// reference acting on the engines, and which engine runs for which block.
#include <gtest/gtest.h>

#include <cmath>

#include "plugin/dsp/hcore.h"
#include "plugin/events.h"
#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"
#include "tests/host/clap_test_host.h"

namespace {

constexpr double FS = 48000.0;
constexpr uint32_t BLOCK = 480; // 10 ms

class ProcessState : public ::testing::Test {
protected:
    th::TestHost host;
    Plugin* p = createPlugin(host.host());
    th::Audio audio{{{2, 32}}, {{2, 32}}, BLOCK};

    void SetUp() override {
        ASSERT_TRUE(p->plugin.activate(&p->plugin, FS, 1, BLOCK));
        ASSERT_TRUE(p->plugin.start_processing(&p->plugin));
    }
    ~ProcessState() override { p->plugin.destroy(&p->plugin); }

    /// One block; the answer is "sleep" exactly when the instance is asleep after it.
    void run(uint32_t frames = BLOCK) {
        clap_process pr{};
        pr.frames_count = frames;
        pr.audio_inputs = audio.inputs();
        pr.audio_outputs = audio.outputs();
        pr.audio_inputs_count = pr.audio_outputs_count = 1;
        const clap_process_status st = p->plugin.process(&p->plugin, &pr);
        ASSERT_EQ(st, p->idle.load() ? CLAP_PROCESS_SLEEP : CLAP_PROCESS_CONTINUE);
    }
    void loud() {
        for (uint32_t i = 0; i < BLOCK; ++i) {
            audio.setIn(0, 0, i, 0.3 * std::sin(0.013 * i));
            audio.setIn(0, 1, i, 0.3 * std::sin(0.013 * i));
        }
    }
    double levelL() const { return p->params[P_INSTRUMENT_LEVEL].load() / 1000.0; }
};

TEST_F(ProcessState, SleepsOnceTheTailHasDecayedAndAnyAudibleSampleWakes) {
    p->params[P_POWER_AMP].store(1.0);
    p->paramsDirty.store(true);
    loud();
    for (int k = 0; k < 20; ++k) run();
    EXPECT_GT(p->cpuLoad.load(), 0.0);
    EXPECT_GT(p->paMeter.load(), 0.0);
    audio.fillIn(0.0);
    int sleptAfter = -1;
    double tail = 0.0;
    for (int k = 0; k < 2000 && sleptAfter < 0; ++k) {
        tail = p->cores[0]->tailLevel();
        run();
        if (p->idle.load()) sleptAfter = k;
    }
    // Half a second (50 blocks) of output below the float noise floor at least, and then
    // until the preamp's slowest tail has decayed.
    ASSERT_GE(sleptAfter, 49);
    EXPECT_LT(tail, 1e-8);
    EXPECT_EQ(p->cpuLoad.load(), 0.0);
    EXPECT_EQ(p->paMeter.load(), 0.0);
    audio.fillOut(0.5);
    run();
    for (uint32_t i = 0; i < BLOCK; ++i) ASSERT_EQ(audio.out(0, 0, i), 0.0);
    EXPECT_TRUE(p->idle.load());

    // Any normal sample wakes (the amp's gain may lift it into hearing), here on the second
    // channel; a denormal one is silence, as the engines flush it to zero.
    audio.setIn(0, 1, 100, 1e-39);
    run();
    EXPECT_TRUE(p->idle.load());
    audio.setIn(0, 1, 100, 1e-30);
    run();
    EXPECT_FALSE(p->idle.load());
    EXPECT_EQ(p->silentFrames, 0);

    audio.fillIn(0.0);
    for (int k = 0; k < 60; ++k) run(); // that sample's tail is long gone: asleep again
    EXPECT_TRUE(p->idle.load());
    p->params[P_BASS].store(2.0); // a parameter change restarts the silence count, but the
    p->paramsDirty.store(true);   // instance stays asleep until sound comes
    run();
    EXPECT_TRUE(p->idle.load());
}

TEST_F(ProcessState, AutomaticReferenceFollowsTheLoudestSample) {
    audio.fillIn(0.0);
    run();
    EXPECT_DOUBLE_EQ(p->cores[0]->tgt.level, levelL() / 0.01); // no input yet
    audio.setIn(0, 0, 0, 0.5);
    run();
    EXPECT_DOUBLE_EQ(p->inPeak.load(), 0.5);
    EXPECT_DOUBLE_EQ(p->cores[0]->tgt.level, levelL() / 0.5);
    EXPECT_DOUBLE_EQ(p->cores[0]->levelNow, levelL() / 0.5); // lowered at once, from the first sample
    EXPECT_DOUBLE_EQ(p->cores[1]->levelNow, levelL() / 0.5);
    audio.setIn(0, 0, 0, 0.2);
    run();
    EXPECT_DOUBLE_EQ(p->cores[0]->tgt.level, levelL() / 0.5); // quieter: unchanged
    audio.setIn(0, 0, 0, -0.75);
    run();
    EXPECT_DOUBLE_EQ(p->cores[0]->levelNow, levelL() / 0.75); // louder: no glide
    resetPeakFromEditor(*p);
    audio.setIn(0, 0, 0, 0.125);
    run();
    EXPECT_DOUBLE_EQ(p->inPeak.load(), 0.125);
    EXPECT_DOUBLE_EQ(p->cores[0]->tgt.level, levelL() / 0.125); // glides up from here
    EXPECT_FALSE(p->peakReset.load());
}

// The power-amp meter reads volts at the clipper whichever scale the output is on: the
// level-true structure changes what comes out, not the drive.
TEST_F(ProcessState, ThePowerAmpMeterShowsTheClipperVoltsOnEitherScale) {
    Plugin* older = createPlugin(host.host());
    older->levelTrue.store(false); // as an older state leaves it
    ASSERT_TRUE(older->plugin.activate(&older->plugin, FS, 1, BLOCK));
    ASSERT_TRUE(older->plugin.start_processing(&older->plugin));
    th::Audio audio2{{{2, 32}}, {{2, 32}}, BLOCK};
    double sum[2] = {0.0, 0.0};
    for (Plugin* q : {p, older}) {
        q->params[P_POWER_AMP].store(1.0);
        q->params[P_VOLUME].store(10.0);
        q->paramsDirty.store(true);
    }
    loud();
    for (uint32_t i = 0; i < BLOCK; ++i)
        for (uint32_t c = 0; c < 2; ++c) audio2.setIn(0, c, i, audio.in(0, c, i));
    for (int k = 0; k < 20; ++k) {
        run();
        clap_process pr{};
        pr.frames_count = BLOCK;
        pr.audio_inputs = audio2.inputs();
        pr.audio_outputs = audio2.outputs();
        pr.audio_inputs_count = pr.audio_outputs_count = 1;
        older->plugin.process(&older->plugin, &pr);
        for (uint32_t i = 0; i < BLOCK; ++i) {
            sum[0] += audio.out(0, 0, i) * audio.out(0, 0, i);
            sum[1] += audio2.out(0, 0, i) * audio2.out(0, 0, i);
        }
    }
    EXPECT_GT(p->paMeter.load(), 38.0); // driven into the knee
    EXPECT_EQ(p->paMeter.load(), older->paMeter.load());
    EXPECT_GT(std::fabs(10.0 * std::log10(sum[0] / sum[1])), 3.0); // the outputs' scales differ
    older->plugin.destroy(&older->plugin);
}

TEST_F(ProcessState, FixedReferenceUsesTheInstrumentLevel) {
    p->params[P_INPUT_REF].store(1.0);
    p->params[P_INSTRUMENT_LEVEL].store(250.0);
    audio.setIn(0, 0, 0, 0.5);
    run();
    EXPECT_DOUBLE_EQ(p->cores[0]->tgt.level, 0.25);
    EXPECT_DOUBLE_EQ(p->inPeak.load(), 0.0); // not tracked
}

TEST_F(ProcessState, MonoBlocksRunOnlyTheFirstEngine) {
    th::Audio monoIn({{1, 32}}, {{2, 32}}, BLOCK);
    for (uint32_t i = 0; i < BLOCK; ++i) monoIn.setIn(0, 0, i, 0.3 * std::sin(0.01 * i));
    clap_process pr{};
    pr.frames_count = BLOCK;
    pr.audio_inputs = monoIn.inputs();
    pr.audio_outputs = monoIn.outputs();
    pr.audio_inputs_count = pr.audio_outputs_count = 1;
    p->plugin.process(&p->plugin, &pr); // the restart from start_processing syncs both
    EXPECT_TRUE(p->core1Synced);
    p->params[P_BASS].store(8.0);
    p->paramsDirty.store(true);
    p->plugin.process(&p->plugin, &pr);
    EXPECT_FALSE(p->core1Synced);
    EXPECT_NE(p->cores[1]->tgt.bass, p->cores[0]->tgt.bass);
    for (uint32_t i = 0; i < BLOCK; ++i) ASSERT_EQ(monoIn.out(0, 0, i), monoIn.out(0, 1, i));
    loud();
    run();
    EXPECT_TRUE(p->core1Synced);
}

TEST_F(ProcessState, ResetMakesTheGainJumpToItsTarget) {
    loud();
    run();
    p->params[P_OUTPUT_LEVEL].store(-20.0);
    p->paramsDirty.store(true);
    run();
    EXPECT_GT(p->outGain, 0.2); // gliding
    p->plugin.reset(&p->plugin);
    run();
    EXPECT_DOUBLE_EQ(p->outGain, 0.1);
}

TEST_F(ProcessState, DeactivationKeepsScratchAndIdleReactivationReplacesEngines) {
    q729::HCore* before = p->cores[0];
    p->idle.store(true);
    p->plugin.deactivate(&p->plugin);
    EXPECT_EQ(p->cores[0], nullptr);
    EXPECT_EQ(p->cores[1], nullptr);
    EXPECT_GE(p->scratch[0].size(), BLOCK + 16u);
    ASSERT_TRUE(p->plugin.activate(&p->plugin, 44100.0, 1, 64));
    EXPECT_NE(p->cores[0], nullptr);
    EXPECT_EQ(p->sampleRate, 44100.0);
    EXPECT_EQ(p->scratch[0].size(), PROCESS_CHUNK + 16u); // fixed, whatever the host declares
    EXPECT_TRUE(p->idle.load()); // activation does not wake the instance
    EXPECT_TRUE(p->paramsDirty.load());
    (void)before;
}

} // namespace

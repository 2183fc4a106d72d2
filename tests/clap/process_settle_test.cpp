// Guards when a new setting is heard at once rather than glided to: both engines restart at
// the same setting, edits made while asleep and a state loaded while playing are heard from
// the first audible sample.
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

#include "tests/clap/fixture.h"

namespace {

constexpr double FS = 48000.0;
constexpr uint32_t BLOCK = 480;

/// Renders `blocks` blocks of a 100 Hz sine (the same on both channels, or silence) from
/// frame t; both channels, interleaved.
std::vector<double> play(th::Instance& inst, uint32_t blocks, double amp = 0.3, const th::InputEvents* first = nullptr,
                         uint64_t t = 0) {
    th::Audio audio({{2, 32}}, {{2, 32}}, BLOCK);
    std::vector<double> out;
    for (uint32_t k = 0; k < blocks; ++k, t += BLOCK) {
        for (uint32_t i = 0; i < BLOCK; ++i) {
            const double x = amp * std::sin(2.0 * std::numbers::pi * 100.0 * double(t + i) / FS);
            audio.setIn(0, 0, i, x);
            audio.setIn(0, 1, i, x);
        }
        inst.process(audio, BLOCK, k == 0 ? first : nullptr);
        for (uint32_t i = 0; i < BLOCK; ++i) {
            out.push_back(audio.out(0, 0, i));
            out.push_back(audio.out(0, 1, i));
        }
    }
    return out;
}

double peak(const std::vector<double>& v, size_t from = 0, size_t to = SIZE_MAX) {
    double p = 0;
    for (size_t i = from; i < std::min(to, v.size()); ++i) p = std::max(p, std::fabs(v[i]));
    return p;
}

const char NEW_SETTING[] = "1=9\n2=8\n4=1\n10=2\n11=1\n12=800\n14=-6\n15=1\n";

void addNewSetting(th::InputEvents& ev) {
    const double v[][2] = {{1, 9}, {2, 8}, {4, 1}, {10, 2}, {11, 1}, {12, 800}, {14, -6}};
    for (const auto& p : v) ev.addParam(clap_id(p[0]), p[1]);
}

// The same input on both channels gives the same output on both, also when a restart comes
// in the same block as a new setting, or after one reached the instance before its first block.
TEST(Settle, ChannelsAgreeAfterARestartWithANewSetting) {
    struct Case {
        const char* name;
        std::function<void(th::Instance&, th::InputEvents&)> before;
    };
    const Case cases[] = {
        {"start with automation",
         [](th::Instance& i, th::InputEvents& ev) {
             play(i, 10);
             i.stop();
             i.start();
             addNewSetting(ev);
         }},
        {"reset with automation",
         [](th::Instance& i, th::InputEvents& ev) {
             play(i, 10);
             i.reset();
             addNewSetting(ev);
         }},
        {"stall with automation",
         [](th::Instance& i, th::InputEvents& ev) {
             i.setSteadyTime(-1);
             play(i, 10);
             std::this_thread::sleep_for(std::chrono::milliseconds(260));
             addNewSetting(ev);
         }},
        {"flush before the first block",
         [](th::Instance& i, th::InputEvents&) {
             th::InputEvents ev;
             addNewSetting(ev);
             i.stop();
             i.deactivate();
             EXPECT_TRUE(i.activate(FS, 1, BLOCK));
             i.params()->flush(i.plugin(), ev.list(), nullptr);
             EXPECT_TRUE(i.start());
         }},
        {"state load before the first block",
         [](th::Instance& i, th::InputEvents&) {
             i.stop();
             i.deactivate();
             EXPECT_TRUE(i.activate(FS, 1, BLOCK));
             EXPECT_TRUE(i.loadState(NEW_SETTING));
             EXPECT_TRUE(i.start());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        th::TestHost host;
        th::Instance inst(ct::module(), host);
        ASSERT_TRUE(inst.loadState("15=1\n"));
        ASSERT_TRUE(inst.activate(FS, 1, BLOCK));
        ASSERT_TRUE(inst.start());
        th::InputEvents ev;
        c.before(inst, ev);
        const std::vector<double> out = play(inst, 20, 0.3, &ev);
        double worst = 0;
        for (size_t i = 0; i < out.size(); i += 2) worst = std::max(worst, std::fabs(out[i] - out[i + 1]));
        EXPECT_EQ(worst, 0.0);
        EXPECT_GT(peak(out), 0.01);
    }
}

// Edits made while the instance sleeps (host stopped, still calling with silence) are heard
// from the first sample after waking: as if they had been made before the silence.
TEST(Settle, EditsMadeWhileAsleepAreHeardAtOnce) {
    th::TestHost h1, h2;
    th::Instance edited(ct::module(), h1), preset(ct::module(), h2);
    ASSERT_TRUE(edited.loadState("15=1\n"));
    ASSERT_TRUE(preset.loadState(NEW_SETTING));
    for (th::Instance* i : {&edited, &preset}) {
        ASSERT_TRUE(i->activate(FS, 1, BLOCK));
        ASSERT_TRUE(i->start());
        play(*i, 60, 0.0); // 0.6 s of silence: asleep
    }
    th::InputEvents ev;
    addNewSetting(ev);
    play(edited, 1, 0.0, &ev);
    play(preset, 1, 0.0);
    const std::vector<double> a = play(edited, 10, 0.3, nullptr, 61 * BLOCK);
    const std::vector<double> b = play(preset, 10, 0.3, nullptr, 61 * BLOCK);
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    EXPECT_LT(worst, 1e-6 * peak(b));
}

// Loading a state while playing: the loaded sound is there at once. Here the old setting
// drives the power amp into clipping and the loaded one does not; no trace of the old drive
// may overshoot the level the loaded setting settles to.
TEST(Settle, AStateLoadedWhilePlayingIsHeardAtOnce) {
    th::TestHost h1, h2;
    th::Instance playing(ct::module(), h1), preset(ct::module(), h2);
    ASSERT_TRUE(playing.loadState("11=1\n12=5000\n15=0\n"));
    ASSERT_TRUE(preset.loadState("11=1\n12=100\n14=-6\n15=0\n"));
    for (th::Instance* i : {&playing, &preset}) {
        ASSERT_TRUE(i->activate(FS, 1, BLOCK));
        ASSERT_TRUE(i->start());
        play(*i, 50);
    }
    ASSERT_TRUE(playing.loadState(preset.saveState()));
    const std::vector<double> a = play(playing, 10, 0.3, nullptr, 50 * BLOCK);
    const std::vector<double> b = play(preset, 10, 0.3, nullptr, 50 * BLOCK);
    // What is left of the old sound is the power amp's output high-pass (17.6 ms) still holding
    // the clipped drive: a fraction of a dB, fading as that filter does.
    const size_t ms45 = 2 * size_t(0.045 * FS), ms80 = 2 * size_t(0.08 * FS);
    EXPECT_LT(peak(a, 0, ms45), 1.12 * peak(b)); // 1 dB
    double late = 0;
    for (size_t i = ms80; i < a.size(); ++i) late = std::max(late, std::fabs(a[i] - b[i]));
    EXPECT_LT(late, 0.005 * peak(b));
}

} // namespace

// The tuner through the loaded module: TUNER pressed in the editor, tones processed as a host
// does, the display read back from the editor object after its timer ran. Also: no audio
// thread work while it is closed, the mute, and the reference kept with the state.
#include "tests/editor/x_fixture.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "plugin/dsp/pitch_tracker.h"
#include "plugin/editor/tuner_view.h"
#include "plugin/tuner_link.h"

namespace {

using xt::Editor;

constexpr double FS = 48000.0;
constexpr uint32_t BLOCK = 480; // 10 ms

/// A stereo host signal: a bass-like tone (or silence) into both inputs.
class Feed {
  public:
    explicit Feed(th::Instance& inst) : inst_(inst), audio_({{2, 32}}, {{2, 32}}, BLOCK) {}
    void tone(double hz, const std::vector<double>& harmonics = {1.0, 0.6, 0.45, 0.3, 0.2}) {
        hz_ = hz;
        harm_ = harmonics;
    }
    /// One block through the plug-in's process call.
    void block() {
        for (uint32_t i = 0; i < BLOCK; ++i, ++k_) {
            double v = 0.0;
            for (size_t h = 0; h < harm_.size(); ++h)
                v += harm_[h] * std::sin(2.0 * std::numbers::pi * hz_ * double(h + 1) * double(k_) / FS + 0.7 * h);
            audio_.setIn(0, 0, i, 0.15 * v);
            audio_.setIn(0, 1, i, 0.15 * v);
        }
        inst_.process(audio_, BLOCK);
    }
    double out(uint32_t ch, uint32_t i) const { return audio_.out(0, ch, i); }

  private:
    th::Instance& inst_;
    th::Audio audio_;
    double hz_ = 0.0;
    std::vector<double> harm_;
    uint64_t k_ = 0;
};

class EditorTuner : public xt::XFixture {
  protected:
    TunerLink& link(const Editor& e) { return e.rec().tuner; }

    /// A click on a point given in lower-area units (default window size: t = 1).
    void clickLower(const Editor& e, double lx, double ly) {
        const hgui::Gui& g = *e.obj();
        click(e, int(lx * g.lowerScale()), int(227.0 * g.panelScale() + ly * g.lowerScale()));
    }
    void clickBox(const Editor& e, const hgui::TunerBox& b) { clickLower(e, b.x + b.w / 2.0, b.y + b.h / 2.0); }

    /// Waits (at most 5 s) until the tuner's thread has a reading of everything the audio
    /// thread wrote, then ticks the editor once: the display then shows what the input so far
    /// says.
    void catchUp(const Editor& e) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        hgui::Gui& g = *e.obj();
        while (g.tunerWorker && g.tunerWorker->analysed() < link(e).ring.written() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        e.tick();
    }

    hgui::TunerTexts shown(const Editor& e) { return hgui::tunerTexts(e.obj()->tunerPaint()); }
};

TEST_F(EditorTuner, ReadsTonesThroughTheModule) {
    Editor e(mod);
    open(e, parent);
    ASSERT_TRUE(e.inst->activate(FS, 1, BLOCK));
    ASSERT_TRUE(e.inst->start());
    Feed feed(*e.inst);
    feed.tone(41.2034);
    for (int i = 0; i < 20; ++i) feed.block();
    EXPECT_EQ(link(e).ring.written(), 0u) << "the audio thread copied input with the tuner closed";

    clickBox(e, hgui::TUNER_BUTTON);
    ASSERT_TRUE(e.obj()->tunerShown);
    ASSERT_TRUE(link(e).open.load());

    struct Case {
        const char* note;
        double hz;
        std::vector<double> harmonics;
    };
    auto at = [](int midi, double cents) { return 440.0 * std::exp2((midi - 69 + cents / 100.0) / 12.0); };
    const Case cases[] = {
        {"B0", at(23, 0), {1.0, 0.6, 0.45, 0.3, 0.2}}, {"B0", at(23, -8), {0.4, 1.0, 0.35, 0.2}},
        {"E1", at(28, 0), {1.0, 0.6, 0.45, 0.3, 0.2}}, {"A1", at(33, 12), {1.0, 0.6, 0.45, 0.3, 0.2}},
        {"D2", at(38, -3), {0.4, 1.0, 0.35, 0.2}},     {"G2", at(43, 0), {1.0, 0.6, 0.45, 0.3, 0.2}},
        {"G3", at(55, 27), {1.0, 0.6, 0.45, 0.3, 0.2}}, {"G4", at(67, 0), {1.0, 0.6, 0.45, 0.3, 0.2}},
    };
    std::printf("%-5s %11s %6s %10s %8s\n", "note", "expected Hz", "shown", "shown Hz", "error c");
    for (const Case& c : cases) {
        feed.tone(c.hz, c.harmonics);
        for (int i = 0; i < 50; ++i) feed.block();
        catchUp(e);
        const hgui::TunerTexts t = shown(e);
        const tune::Note want = tune::noteOf(c.hz, 440.0);
        const double err = e.obj()->tunerView.valid ? 1200.0 * std::log2(e.obj()->tunerView.hz / c.hz) : 99.0;
        std::printf("%-5s %11.4f %4s%-2s %10s %+8.3f\n", c.note, c.hz, t.note.c_str(), t.octave.c_str(),
                    t.hz.c_str(), err);
        EXPECT_EQ(t.note + t.octave, c.note) << c.hz;
        EXPECT_LE(std::fabs(err), 0.5) << c.note;
        char cents[32];
        const long rc = std::lround(want.cents);
        std::snprintf(cents, sizeof cents, rc == 0 ? "0 cents" : "%+ld cents", rc);
        EXPECT_EQ(t.cents, cents) << c.note;
    }
    EXPECT_EQ(link(e).ring.dropped(), 0u);

    // Silence: the note goes away.
    feed.tone(0.0, {});
    for (int i = 0; i < 50; ++i) feed.block();
    catchUp(e);
    EXPECT_FALSE(e.obj()->tunerView.valid);
    EXPECT_EQ(shown(e).note, "-");

    // The display's own texts are what the window shows.
    std::vector<qsw::TextBox> texts;
    e.obj()->textLog = &texts;
    feed.tone(at(28, 0));
    for (int i = 0; i < 50; ++i) feed.block();
    catchUp(e);
    e.obj()->textLog = nullptr;
    auto drawn = [&](const std::string& s) {
        for (const qsw::TextBox& b : texts)
            if (b.text == s) return true;
        return false;
    };
    EXPECT_TRUE(drawn("E") && drawn("1") && drawn("0 cents") && drawn("A4 = 440 Hz")) << texts.size() << " texts";

    // Closed again: the audio thread stops copying.
    clickBox(e, hgui::TUNER_BUTTON);
    EXPECT_FALSE(link(e).open.load());
    EXPECT_FALSE(e.obj()->tunerWorker);
    const uint64_t before = link(e).ring.written();
    for (int i = 0; i < 20; ++i) feed.block();
    EXPECT_EQ(link(e).ring.written(), before);
}

TEST_F(EditorTuner, ANewNoteSettlesWithinAQuarterSecond) {
    Editor e(mod);
    open(e, parent);
    ASSERT_TRUE(e.inst->activate(FS, 1, BLOCK));
    ASSERT_TRUE(e.inst->start());
    clickBox(e, hgui::TUNER_BUTTON);
    Feed feed(*e.inst);
    struct Change {
        double from, to;
        const char* note;
    };
    const Change cases[] = {{41.2034, 55.0, "A1"}, {98.0, 30.8677, "B0"}, {30.8677, 392.0, "G4"}};
    for (const Change& c : cases) {
        feed.tone(c.from);
        for (int i = 0; i < 40; ++i) feed.block();
        catchUp(e);
        feed.tone(c.to);
        // The host's 33 ms timer in input time: a tick after every 3.3 blocks on average.
        double settled = -1.0;
        for (int i = 1; i <= 50; ++i) {
            feed.block();
            if (i % 3 != 0 && i % 10 != 1) continue;
            catchUp(e);
            const hgui::TunerTexts t = shown(e);
            const bool ok = t.note + t.octave == c.note && t.cents == "0 cents";
            if (!ok) settled = -1.0;
            else if (settled < 0.0) settled = i * BLOCK / FS;
        }
        std::printf("%.2f Hz -> %s: on the display after %.0f ms\n", c.from, c.note, settled * 1000.0);
        ASSERT_GT(settled, 0.0) << c.note;
        EXPECT_LE(settled, 0.25) << c.note;
    }
}

TEST_F(EditorTuner, MuteReferenceAndState) {
    Editor e(mod);
    open(e, parent);
    ASSERT_TRUE(e.inst->activate(FS, 1, BLOCK));
    ASSERT_TRUE(e.inst->start());
    Feed feed(*e.inst);
    feed.tone(55.0);
    clickBox(e, hgui::TUNER_BUTTON);

    // Mute on: after the fade the output is silent; the tuner still hears the input.
    const int dirty0 = e.host.markDirty;
    clickBox(e, hgui::TUNER_MUTE);
    EXPECT_TRUE(link(e).mute.load());
    feed.block();
    feed.block();
    double peak = 0.0;
    for (int i = 0; i < 3; ++i) {
        feed.block();
        for (uint32_t k = 0; k < BLOCK; ++k) peak = std::max(peak, std::fabs(feed.out(0, k)) + std::fabs(feed.out(1, k)));
    }
    EXPECT_EQ(peak, 0.0);
    for (int i = 0; i < 30; ++i) feed.block();
    catchUp(e);
    EXPECT_EQ(shown(e).note + shown(e).octave, "A1");

    // Reference steps: 1 Hz, clamped to 430-450; the note is named against it.
    for (int i = 0; i < 3; ++i) clickBox(e, hgui::TUNER_REF_UP);
    EXPECT_EQ(link(e).refHz.load(), 443.0);
    EXPECT_EQ(shown(e).cents, "-12 cents"); // 55 Hz against A4 = 443
    for (int i = 0; i < 25; ++i) clickBox(e, hgui::TUNER_REF_DOWN);
    EXPECT_EQ(link(e).refHz.load(), 430.0);
    EXPECT_GT(e.host.markDirty, dirty0);

    // Both are kept with the state; a state without them (older versions) means the defaults.
    const std::string saved = e.inst->saveState();
    EXPECT_NE(saved.find("\n2001=430\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\n2002=1\n"), std::string::npos) << saved;
    ASSERT_TRUE(e.inst->loadState("4=5\n"));
    EXPECT_EQ(link(e).refHz.load(), 440.0);
    EXPECT_FALSE(link(e).mute.load());
    ASSERT_TRUE(e.inst->loadState(saved));
    EXPECT_EQ(link(e).refHz.load(), 430.0);
    EXPECT_TRUE(link(e).mute.load());
    struct Ref {
        const char* text;
        double want;
    };
    for (const Ref& r : {Ref{"2001=445.4", 445}, Ref{"2001=500", 450}, Ref{"2001=nan", 440}, Ref{"2001=-3", 430}}) {
        ASSERT_TRUE(e.inst->loadState(std::string("1=5\n") + r.text + "\n"));
        EXPECT_EQ(link(e).refHz.load(), r.want) << r.text;
    }

    // Closing the tuner lifts the mute (with a fade); hiding the editor closes the tuner.
    ASSERT_TRUE(e.inst->loadState("2002=1\n"));
    EXPECT_TRUE(link(e).open.load());
    ASSERT_TRUE(e.gui->hide(e.plugin()));
    e.tick();
    EXPECT_FALSE(link(e).open.load());
    for (int i = 0; i < 3; ++i) feed.block();
    peak = 0.0;
    for (uint32_t k = 0; k < BLOCK; ++k) peak = std::max(peak, std::fabs(feed.out(0, k)));
    EXPECT_GT(peak, 0.0);
    ASSERT_TRUE(e.gui->show(e.plugin()));
    e.tick();
    EXPECT_TRUE(link(e).open.load()) << "shown again, the tuner listens again";
}

} // namespace

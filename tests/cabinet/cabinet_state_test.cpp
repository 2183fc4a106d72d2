// The cabinet IR's refusals, its stored copy in the state and its switching, through the
// loaded module.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "tests/cabinet/ir_fixture.h"

namespace {

constexpr double FS = 48000.0;
const std::vector<uint32_t> BLOCKS = {256};

th::Module& module() {
    static th::Module mod;
    return mod;
}

/// An instance with its own host, loaded with `state` (this version's gain structure unless
/// the state says otherwise).
struct Amp {
    th::TestHost host;
    th::Instance inst{module(), host};
    explicit Amp(const std::string& state = "997=1\n14=17\n") { EXPECT_TRUE(inst.loadState(state)); }
    bool load(const std::string& path, std::string* error = nullptr) {
        char buf[512] = "";
        const bool ok = cabt::cabinet(inst)->load(inst.plugin(), path.c_str(), buf, sizeof buf);
        if (error) *error = buf;
        return ok;
    }
    void run(double fs = FS) {
        ASSERT_TRUE(inst.activate(fs, 1, 8192));
        ASSERT_TRUE(inst.start());
    }
};

std::string writeIr(const cabt::TempDir& dir, const std::string& name, uint32_t seed, int channels = 1,
                    int rate = 48000, size_t frames = 600) {
    std::vector<float> x(frames * size_t(channels));
    for (int c = 0; c < channels; ++c) {
        const std::vector<float> h = cabt::cabinetResponse(frames, seed + uint32_t(c), frames / 5.0);
        for (size_t i = 0; i < frames; ++i) x[i * size_t(channels) + size_t(c)] = h[i];
    }
    const std::string path = dir.file(name);
    EXPECT_TRUE(cabt::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, channels, x));
    return path;
}

// Files that are not a cabinet IR are refused with a one-line reason; the IR in use, the
// state and the sound stay exactly as they were, also while playing.
TEST(CabinetFiles, RefusalsKeepTheSound) {
    cabt::TempDir dir;
    const std::string good = writeIr(dir, "good.wav", 1);
    struct Bad {
        const char* what;
        std::string path;
        const char* says;
    };
    std::vector<Bad> bad = {
        {"missing", dir.file("nothing-here.wav"), "cannot open"},
        {"a folder", dir.path.string(), "not a file"},
        {"text", dir.file("notes.wav"), "not an audio file"},
        {"empty", dir.file("empty.wav"), "no sound"},
        {"silent", dir.file("silent.wav"), "silent"},
        {"longer than 2 s", dir.file("long.wav"), "up to 2 s"},
        {"three channels", dir.file("three.wav"), "3 channels"},
        {"16 kHz", dir.file("low-rate.wav"), "22.05 to 192 kHz"},
        {"not finite", dir.file("nan.wav"), "not numbers"},
    };
    std::ofstream(dir.file("notes.wav")) << "RIFF? no, a shopping list\n";
    ASSERT_TRUE(cabt::writeAudio(dir.file("empty.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, {}));
    ASSERT_TRUE(cabt::writeAudio(dir.file("silent.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1,
                                 std::vector<float>(4800, 0.0f)));
    ASSERT_TRUE(cabt::writeAudio(dir.file("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1,
                                 std::vector<float>(44101, 0.1f)));
    ASSERT_TRUE(cabt::writeAudio(dir.file("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 3,
                                 std::vector<float>(300, 0.1f)));
    ASSERT_TRUE(cabt::writeAudio(dir.file("low-rate.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1,
                                 std::vector<float>(100, 0.1f)));
    std::vector<float> nan(100, 0.1f);
    nan[50] = NAN;
    ASSERT_TRUE(cabt::writeAudio(dir.file("nan.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, nan));

    Amp refused, twin;
    ASSERT_TRUE(refused.load(good));
    ASSERT_TRUE(twin.load(good));
    refused.run();
    twin.run();
    cabt::play(refused.inst, 2, FS, 0, 4800, BLOCKS);
    cabt::play(twin.inst, 2, FS, 0, 4800, BLOCKS);
    const std::string state = refused.inst.saveState();
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        std::string error;
        EXPECT_FALSE(refused.load(b.path, &error));
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(std::string(cabt::info(refused.inst).error), error);
        EXPECT_TRUE(cabt::info(refused.inst).loaded);
        EXPECT_EQ(std::string(cabt::info(refused.inst).path), good);
    }
    EXPECT_EQ(refused.inst.saveState(), state);
    const auto a = cabt::play(refused.inst, 2, FS, 4800, 4800, BLOCKS);
    const auto b = cabt::play(twin.inst, 2, FS, 4800, 4800, BLOCKS);
    EXPECT_EQ(a, b);
}

// The state carries the IR's samples: with the file deleted (or changed) the session plays
// exactly as before and says the stored copy plays; saved again, the state is the same.
TEST(CabinetState, TheStoredCopyPlaysWhenTheFileIsGoneOrChanged) {
    cabt::TempDir dir;
    // A path with bytes a line could not hold as they are.
    const std::string path = writeIr(dir, "odd %name\tw\xC3\xA4v\x01.wav", 5, 2, 44100, 900);
    Amp first;
    ASSERT_TRUE(first.load(path));
    const std::string state = first.inst.saveState();
    EXPECT_NE(state.find("\n3005="), std::string::npos);
    first.run();
    const auto heard = cabt::play(first.inst, 2, FS, 0, 9600, BLOCKS);

    for (const char* change : {"deleted", "changed"}) {
        SCOPED_TRACE(change);
        if (std::string(change) == "deleted") {
            std::filesystem::remove(path);
        } else {
            writeIr(dir, "odd %name\tw\xC3\xA4v\x01.wav", 9, 2, 44100, 900);
        }
        Amp later("4=1\n");
        ASSERT_TRUE(later.inst.loadState(state));
        const q729_cabinet_info_t i = cabt::info(later.inst);
        EXPECT_TRUE(i.loaded);
        EXPECT_TRUE(i.file_missing);
        EXPECT_EQ(std::string(i.path), path);
        EXPECT_EQ(i.channels, 2);
        EXPECT_EQ(i.frames, 900);
        EXPECT_EQ(i.rate, 44100.0);
        EXPECT_EQ(later.inst.saveState(), state);
        later.run();
        EXPECT_EQ(cabt::play(later.inst, 2, FS, 0, 9600, BLOCKS), heard);
    }
    // Back where it was, the file is found again.
    Amp found;
    ASSERT_TRUE(found.load(writeIr(dir, "plain.wav", 5)));
    Amp again;
    ASSERT_TRUE(again.inst.loadState(found.inst.saveState()));
    EXPECT_FALSE(cabt::info(again.inst).file_missing);
}

// A state whose IR lines are damaged is refused like any bad state: nothing changes.
TEST(CabinetState, DamagedIrLinesAreRefusedWithNothingChanged) {
    cabt::TempDir dir;
    Amp src;
    ASSERT_TRUE(src.load(writeIr(dir, "a.wav", 3)));
    const std::string good = src.inst.saveState();
    auto edit = [&](const std::string& key, const std::function<void(std::string&)>& f) {
        std::string s = good;
        const size_t at = s.find("\n" + key + "=") + 1;
        const size_t end = s.find('\n', at);
        std::string line = s.substr(at, end - at);
        f(line);
        return s.replace(at, end - at, line);
    };
    const std::pair<const char*, std::string> cases[] = {
        {"a sample byte flipped", edit("3005", [](std::string& l) { l[40] = l[40] == 'A' ? 'B' : 'A'; })},
        {"samples cut short", edit("3005", [](std::string& l) { l.resize(l.size() - 8); })},
        {"checksum changed", edit("3006", [](std::string& l) { l.back() = l.back() == '0' ? '1' : '0'; })},
        {"frames changed", edit("3004", [](std::string& l) { l = "3004=601"; })},
        {"three channels", edit("3003", [](std::string& l) { l = "3003=3"; })},
        {"rate out of range", edit("3002", [](std::string& l) { l = "3002=8000"; })},
        {"a line missing", edit("3002", [](std::string& l) { l = "3099=1"; })},
        {"a bad escape", edit("3001", [](std::string& l) { l += "%G"; })},
    };
    Amp target;
    ASSERT_TRUE(target.load(writeIr(dir, "b.wav", 4)));
    ASSERT_TRUE(target.inst.loadState("4=7\n"));  // the IR stays out of a state without one...
    EXPECT_FALSE(cabt::info(target.inst).loaded); // ...which is the sound before the IR existed
    ASSERT_TRUE(target.load(dir.file("b.wav")));
    const std::string before = target.inst.saveState();
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(target.inst.loadState(text));
        EXPECT_EQ(target.inst.saveState(), before);
    }
}

// A state from before the cabinet IR (no keys 18-21, no IR) plays the speaker model as it
// did, whatever the instance held: the same samples as a fresh instance given that state.
TEST(CabinetState, OlderStatesPlayAsBefore) {
    cabt::TempDir dir;
    const std::string old = "0=0\n1=6\n4=7\n11=1\n13=1\n14=3\n15=1\n16=100\n17=0\n997=1\n999=0\n";
    Amp held;
    ASSERT_TRUE(held.load(writeIr(dir, "a.wav", 2)));
    ASSERT_TRUE(held.inst.loadState("19=-6\n20=200\n21=3000\n997=1\n"));
    ASSERT_TRUE(held.load(dir.file("a.wav")));
    ASSERT_TRUE(held.inst.loadState(old));
    for (clap_id id : {18u, 19u, 20u, 21u}) {
        const double def[] = {0.0, 0.0, 20.0, 20000.0};
        EXPECT_EQ(held.inst.value(id), def[id - 18]) << id;
    }
    Amp fresh(old);
    held.run();
    fresh.run();
    EXPECT_EQ(cabt::play(held.inst, 2, FS, 0, 9600, BLOCKS), cabt::play(fresh.inst, 2, FS, 0, 9600, BLOCKS));
}

/// The largest sample-to-sample step of x[from, to).
double largestStep(const std::vector<float>& x, size_t from, size_t to) {
    double m = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < x.size(); ++i) m = std::max(m, double(std::fabs(x[i] - x[i - 1])));
    return m;
}

// Switching between the model and the IR, loading another IR, and moving the IR's level and
// cuts while a low note plays bring no step larger than the notes themselves make.
TEST(CabinetSwitching, NoClicks) {
    cabt::TempDir dir;
    const std::string a = writeIr(dir, "a.wav", 11, 1, 48000, 4800);
    const std::string b = writeIr(dir, "b.wav", 12, 2, 96000, 9000);
    Amp amp;
    ASSERT_TRUE(amp.load(a));
    amp.run();
    constexpr uint32_t N = 480; // 10 ms calls
    th::Audio audio({{2, 32}}, {{2, 32}}, N);
    std::vector<float> out;
    uint64_t at = 0;
    // Each step: what happens at its start, then 0.15 s of playing.
    const std::vector<std::pair<const char*, std::vector<std::pair<clap_id, double>>>> steps = {
        {"settle", {}}, {"to the model", {{18, 0}}}, {"to the IR", {{18, 1}}}, {"speaker off", {{13, 0}}},
        {"speaker on", {{13, 1}}}, {"load another", {}}, {"level -12 dB", {{19, -12}}}, {"low cut 300 Hz", {{20, 300}}},
        {"high cut 1 kHz", {{21, 1000}}}, {"cuts off", {{20, 20}, {21, 20000}}}, {"level back", {{19, 0}}},
    };
    std::vector<size_t> starts;
    for (const auto& [what, sets] : steps) {
        starts.push_back(out.size());
        if (std::string(what) == "load another") {
            ASSERT_TRUE(amp.load(b));
        }
        th::InputEvents ev;
        for (auto [id, v] : sets) ev.addParam(id, v);
        for (int k = 0; k < 15; ++k) {
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < N; ++i) audio.setIn(0, c, i, 0.5 * std::sin(2 * M_PI * 41.2 * double(at + i) / FS));
            amp.inst.process(audio, N, k == 0 ? &ev : nullptr);
            for (uint32_t i = 0; i < N; ++i) out.push_back(float(audio.out(0, 0, i)));
            at += N;
        }
    }
    // The calm reference: the last 50 ms of the steps, where every fade has ended.
    double calm = 0.0;
    for (size_t s = 1; s < starts.size(); ++s) calm = std::max(calm, largestStep(out, starts[s] - 2400, starts[s]));
    for (size_t s = 1; s < steps.size(); ++s) {
        SCOPED_TRACE(steps[s].first);
        EXPECT_LT(largestStep(out, starts[s], starts[s] + 2400), 1.5 * calm);
    }
}

} // namespace

namespace {

// Loading as the editor does, on the instance's loader thread while the audio runs: the sound
// in use plays on, then the IR comes in and is selected (Speaker on, Cabinet "Impulse
// response") from the main-thread callback the plug-in asks for; it then plays exactly as an
// IR loaded before the start. A refused file changes nothing and says why.
TEST(CabinetLoader, LoadsOnItsOwnThreadWhilePlaying) {
    cabt::TempDir dir;
    const std::string path = writeIr(dir, "a.wav", 31, 2, 44100, 2000);
    Amp live("997=1\n14=17\n13=1\n"), ready("997=1\n14=17\n13=1\n");
    ASSERT_TRUE(ready.load(path));
    live.run();
    ready.run();
    auto* cab = cabt::cabinet(live.inst);
    cabt::play(live.inst, 2, FS, 0, 2400, BLOCKS);
    cabt::play(ready.inst, 2, FS, 0, 2400, BLOCKS);

    writeIr(dir, "quiet.wav", 0, 1, 48000, 10);
    std::ofstream(dir.file("bad.wav")) << "no";
    ASSERT_TRUE(cab->request_load(live.inst.plugin(), dir.file("bad.wav").c_str()));
    uint64_t at = 2400;
    for (int k = 0; k < 2000 && cabt::info(live.inst).loading; ++k, at += 256) cabt::play(live.inst, 2, FS, at, 256, BLOCKS);
    EXPECT_FALSE(cabt::info(live.inst).loaded);
    EXPECT_NE(std::string(cabt::info(live.inst).error).find("bad.wav"), std::string::npos);

    const int asked = live.host.callbackRequests;
    ASSERT_TRUE(cab->request_load(live.inst.plugin(), path.c_str()));
    for (int k = 0; k < 2000 && cabt::info(live.inst).loading; ++k, at += 256) cabt::play(live.inst, 2, FS, at, 256, BLOCKS);
    ASSERT_TRUE(cabt::info(live.inst).loaded);
    EXPECT_STREQ(cabt::info(live.inst).error, "");
    EXPECT_GT(live.host.callbackRequests, asked);
    EXPECT_EQ(live.inst.value(18), 0.0); // selected on the main thread, not before
    live.inst.plugin()->on_main_thread(live.inst.plugin());
    EXPECT_EQ(live.inst.value(18), 1.0);
    EXPECT_EQ(live.inst.value(13), 1.0);
    // Past the warm-up, the fades and the IR's length both play the same.
    cabt::play(live.inst, 2, FS, at, 24000, BLOCKS);
    cabt::play(ready.inst, 2, FS, 2400, at + 24000 - 2400, BLOCKS);
    const auto a = cabt::play(live.inst, 2, FS, at + 24000, 4800, BLOCKS);
    const auto b = cabt::play(ready.inst, 2, FS, at + 24000, 4800, BLOCKS);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < a[c].size(); ++i) ASSERT_NEAR(a[c][i], b[c][i], 1e-6) << c << " " << i;
}

} // namespace

namespace {

// A new session rate makes the IR anew from its stored samples before the first block: after
// deactivating at 44.1 kHz and activating at 96 kHz, the instance plays exactly as one that
// started at 96 kHz.
TEST(CabinetRate, ReactivationAtAnotherRateRebuildsBeforeTheFirstBlock) {
    cabt::TempDir dir;
    const std::string path = writeIr(dir, "a.wav", 41, 2, 48000, 1200);
    // The fixed input reference: the tracked peak of the first run would set the level apart.
    Amp moved("997=1\n14=17\n15=1\n"), fresh("997=1\n14=17\n15=1\n");
    ASSERT_TRUE(moved.load(path));
    ASSERT_TRUE(fresh.load(path));
    moved.run(44100.0);
    cabt::play(moved.inst, 2, 44100.0, 0, 4410, BLOCKS);
    moved.inst.deactivate();
    std::filesystem::remove(path); // the stored copy is all there is now
    moved.run(96000.0);
    fresh.run(96000.0);
    EXPECT_EQ(cabt::play(moved.inst, 2, 96000.0, 0, 9600, BLOCKS), cabt::play(fresh.inst, 2, 96000.0, 0, 9600, BLOCKS));
}

} // namespace

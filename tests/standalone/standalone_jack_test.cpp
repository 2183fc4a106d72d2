// sorvane-q729 against a real JACK server (jackd, dummy backend, private name): audio through
// it equals q729-render's output, it follows a buffer-size change, it keeps its settings
// whole when the server dies, on SIGTERM, and when the saved file is corrupt, and a MIDI foot
// controller loads presets, moves controls and switches the tuner.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cairo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>

#include "tests/standalone/child_process.h"
#include "tests/standalone/jack_rig.h"
#include "tests/tools/cli_run.h"

namespace {

using namespace std::chrono_literals;

const std::string APP = Q729_APP_PATH;
const std::string RENDER = Q729_RENDER_PATH;
const std::string MODULE = Q729_CLAP_PATH;
constexpr uint32_t PERIOD = 256;
constexpr int RATE = 48000;

/// One second of two picked notes (low E, then A) with their first harmonics.
std::vector<float> bassLine() {
    std::vector<float> s(RATE);
    for (size_t n = 0; n < s.size(); ++n) {
        const double t = double(n % (RATE / 2)) / RATE;
        const double w = 2.0 * std::numbers::pi * (n < s.size() / 2 ? 41.2 : 55.0) * t;
        const double tone = std::sin(w) + 0.5 * std::sin(2 * w) + 0.25 * std::sin(3 * w);
        s[n] = float(0.3 * std::exp(-3.0 * t) * std::min(1.0, t * 300.0) * tone);
    }
    return s;
}

/// q729-render's output for `signal` in `channels` identical channels, per channel.
std::vector<std::vector<float>> reference(const TempDir& dir, const std::vector<float>& signal, int channels,
                                          uint32_t block, const std::vector<std::string>& sets) {
    std::vector<float> inter;
    for (float x : signal) inter.insert(inter.end(), size_t(channels), x);
    SF_INFO info{};
    info.samplerate = RATE;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open((dir / "signal.wav").c_str(), SFM_WRITE, &info);
    sf_writef_float(f, inter.data(), sf_count_t(signal.size()));
    sf_close(f);
    std::vector<std::string> args = {RENDER, "--plugin", MODULE, "--quiet", "--block", std::to_string(block)};
    for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
    args.insert(args.end(), {"signal.wav", "ref.wav"});
    const RunResult r = runProgram(args, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    const Audio a = readAudio(dir / "ref.wav");
    std::vector<std::vector<float>> out(static_cast<size_t>(channels));
    for (size_t i = 0; i < a.samples.size(); ++i) out[i % size_t(channels)].push_back(a.samples[i]);
    return out;
}

struct Alignment {
    size_t delay = 0;
    double error = INFINITY;
};

/// The delay (up to `maxDelay`) at which `recording` best matches `ref`, and the largest
/// difference there.
Alignment align(const std::vector<float>& recording, const std::vector<float>& ref, size_t maxDelay) {
    Alignment best;
    for (size_t d = 0; d <= maxDelay && d + ref.size() <= recording.size(); ++d) {
        double e = 0.0;
        for (size_t t = 0; t < ref.size() && e < best.error; ++t)
            e = std::max(e, double(std::fabs(recording[t + d] - ref[t])));
        if (e < best.error) best = {d, e};
    }
    return best;
}

double rms(const std::vector<float>& x) {
    double s = 0.0;
    for (float v : x) s += double(v) * v;
    return x.empty() ? 0.0 : std::sqrt(s / double(x.size()));
}

/// Sends the window the WM_DELETE_WINDOW message a window manager sends for its close button.
bool askToClose(unsigned long window) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(dpy, window, False, NoEventMask, &ev) != 0;
    XCloseDisplay(dpy);
    return sent;
}

class StandaloneJack : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<JackServer> server;
    std::string config = dir / "config";
    std::string stateFile = config + "/sorvane-q729/state";

    void SetUp() override {
        server = std::make_unique<JackServer>("q729test", PERIOD, dir / "jackd.log");
        ASSERT_TRUE(server->ready()) << "jackd did not start: " << readBytes(dir / "jackd.log");
    }

    void TearDown() override {
        if (server) {
            server->process().signal(SIGTERM);
            if (server->process().wait(5s) < 0) server->process().signal(SIGKILL);
        }
    }

    /// The application, headless and unconnected, as JACK client "q729"; waits until it runs.
    std::unique_ptr<Child> startApp(std::vector<std::string> args) {
        args.insert(args.begin(), {APP, "--plugin", MODULE, "--no-gui", "--no-connect", "--name", "q729"});
        auto app = std::make_unique<Child>(args, std::vector<std::string>{server->env(), "XDG_CONFIG_HOME=" + config},
                                           dir / "app.err");
        EXPECT_TRUE(app->waitForText("running as JACK client", 10s)) << app->err();
        return app;
    }

    /// Plays the bass line through the running application and compares what comes back with
    /// q729-render's output at `block` frames per call.
    void checkRoundTrip(uint32_t channels, uint32_t block, const std::vector<std::string>& sets) {
        const std::vector<float> signal = bassLine();
        const size_t maxDelay = 2 * block;  // the loop through two clients costs at most a period
        Loopback loop(server->name(), channels, signal.size() + maxDelay);
        ASSERT_TRUE(loop.ok());
        ASSERT_TRUE(loop.connect("loopback:play", "q729:in"));
        const char* outs[2] = {channels == 1 ? "q729:out" : "q729:out_l", "q729:out_r"};
        for (uint32_t c = 0; c < channels; ++c)
            ASSERT_TRUE(loop.connect(outs[c], "loopback:rec_" + std::to_string(c + 1)));
        loop.start(signal);
        ASSERT_TRUE(loop.waitDone(20.0)) << "the server stalled";

        const auto ref = reference(dir, signal, int(channels), block, sets);
        ASSERT_EQ(ref.size(), channels);
        for (uint32_t c = 0; c < channels; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c));
            ASSERT_EQ(ref[c].size(), signal.size());
            ASSERT_GT(rms(ref[c]), 1e-3);  // the comparison is over sound, not silence
            const Alignment a = align(loop.recorded(c), ref[c], maxDelay);
            EXPECT_LE(a.error, 1e-6) << "best delay " << a.delay << ", xruns " << loop.xruns();
            EXPECT_LE(a.delay, maxDelay);
            std::printf("channel %u: delay %zu frames, largest difference %.3g\n", c, a.delay, a.error);
        }
    }

    /// The state q729-render saves for these settings (the application's state after silence).
    std::string referenceState(const std::vector<std::string>& sets, const std::string& preset = "") {
        std::vector<std::string> args = {RENDER, "--plugin", MODULE};
        if (!preset.empty()) args.insert(args.end(), {"--preset", preset});
        for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
        args.insert(args.end(), {"--save-state", "ref.state"});
        const RunResult r = runProgram(args, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        return readBytes(dir / "ref.state");
    }
};

TEST_F(StandaloneJack, RoundTripEqualsTheRendererAndSavesTheSettingsSoonAfter) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        uint32_t channels;
    };
    const std::vector<std::string> sets = {"Bass=7", "Power amp=On"};
    const Case cases[] = {{"stereo", {}, 2}, {"mono", {"--mono"}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
        auto app = startApp(args);
        checkRoundTrip(c.channels, PERIOD, sets);
        if (std::string(c.name) == "stereo") {
            // The tracked input peak changed the state: it is written while the program runs.
            for (int i = 0; i < 100 && !std::filesystem::exists(stateFile); ++i) std::this_thread::sleep_for(100ms);
            EXPECT_NE(readBytes(stateFile).find("\n999=0."), std::string::npos) << readBytes(stateFile);
            EXPECT_EQ(app->wait(0ms), -1) << "written at exit instead: " << app->err();
        }
        app->signal(SIGTERM);
        EXPECT_EQ(app->wait(10s), 0) << app->err();
        std::filesystem::remove(stateFile);
    }
}

TEST_F(StandaloneJack, BufferSizeChangeReactivatesThePlugin) {
    auto app = startApp({});
    Child bufsize({"/usr/bin/jack_bufsize", "1024"}, {server->env()}, dir / "bufsize.err");
    ASSERT_EQ(bufsize.wait(10s), 0) << bufsize.err();
    ASSERT_TRUE(app->waitForText("1024 frames: plug-in reactivated", 10s)) << app->err();
    // Audio passes at the new size exactly as a render in blocks of that size.
    checkRoundTrip(2, 1024, {});
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(10s), 0) << app->err();
}

TEST_F(StandaloneJack, ServerGoneEndsWithAMessageAndSavedSettings) {
    // The state file is named here; its folder does not exist yet.
    const std::string state = dir / "mine/state";
    const std::vector<std::string> sets = {"Treble=3", "Speaker=On"};
    auto app = startApp({"--state", state, "--set", sets[0], "--set", sets[1]});
    // As kill(1) or a service manager stops it. (SIGKILL would leave the server's shared
    // memory behind on the machine.)
    server->process().signal(SIGTERM);
    EXPECT_EQ(server->process().wait(10s), 0);
    const int status = app->wait(10s);
    EXPECT_EQ(status, 1) << app->err();
    EXPECT_NE(app->err().find("the JACK server has gone away"), std::string::npos) << app->err();
    EXPECT_EQ(readBytes(state), referenceState(sets));
}

TEST_F(StandaloneJack, SigtermSavesWholeSettingsWhereTheDesktopKeepsThem) {
    const std::vector<std::string> sets = {"Middle=2", "Input jack=LOW (-12 dB)"};
    auto app = startApp({"--set", sets[0], "--set", sets[1]});
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(10s), 0) << app->err();
    EXPECT_EQ(readBytes(stateFile), referenceState(sets));
    // Nothing but the file itself: no temporary file left beside it.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(config + "/sorvane-q729")) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"state"});

    // The next start loads them: saved again unchanged at the next exit.
    auto again = startApp({});
    again->signal(SIGINT);
    EXPECT_EQ(again->wait(10s), 0) << again->err();
    EXPECT_EQ(readBytes(stateFile), referenceState(sets));
}

// A user preset saved from a script is found by --preset, and the settings kept at exit name it.
TEST_F(StandaloneJack, PresetFindsTheUsersOwn) {
    const std::string data = dir / "data";
    const char* was = std::getenv("XDG_DATA_HOME");
    const std::string previous = was ? was : "";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1); // for the renderer, which takes this environment
    const RunResult saved = runProgram({RENDER, "--plugin", MODULE, "-q", "--set", "Bass=2.5", "--save-preset", "Sunday gig"},
                                       dir.path);
    if (was) ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(saved.status, 0) << saved.err;
    std::vector<std::string> args = {APP, "--plugin", MODULE, "--no-gui", "--no-connect", "--name", "q729", "--preset", "sunday"};
    Child app(args, {server->env(), "XDG_CONFIG_HOME=" + config, "XDG_DATA_HOME=" + data}, dir / "app.err");
    ASSERT_TRUE(app.waitForText("running as JACK client", 10s)) << app.err();
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(10s), 0) << app.err();
    const std::string state = readBytes(stateFile);
    EXPECT_NE(state.find("\n4=2.5\n"), std::string::npos) << state;
    EXPECT_NE(state.find("\n2101=" + data + "/sorvane-q729/presets/Sunday gig.q729preset\n"), std::string::npos) << state;
}

// --ir loads a cabinet IR into the speaker's place and the settings keep it: the state saved
// at exit is the one q729-render saves with the same IR.
TEST_F(StandaloneJack, IrFileIsPlayedAndKeptWithTheSettings) {
    writeTone(dir / "cab.wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 96000, 3000);
    auto app = startApp({"--ir", dir / "cab.wav"});
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(10s), 0) << app->err();
    const RunResult r = runProgram({RENDER, "--plugin", MODULE, "--ir", dir / "cab.wav", "--save-state", "ref.state"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string state = readBytes(stateFile);
    EXPECT_NE(state.find("\n18=1\n"), std::string::npos);
    EXPECT_NE(state.find("\n3005="), std::string::npos);
    EXPECT_EQ(state, readBytes(dir / "ref.state"));
}

TEST_F(StandaloneJack, CorruptSettingsAreReportedKeptAsideAndReplacedByDefaults) {
    std::filesystem::create_directories(config + "/sorvane-q729");
    const std::string garbage = "\x89PNG\r\n\x1a\n this is not a state\n";
    writeBytes(stateFile, garbage);
    auto app = startApp({});
    EXPECT_NE(app->err().find("could not be used"), std::string::npos) << app->err();
    EXPECT_NE(app->err().find("kept as '" + stateFile + ".bad'"), std::string::npos) << app->err();
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(10s), 0) << app->err();
    EXPECT_EQ(readBytes(stateFile + ".bad"), garbage);
    EXPECT_EQ(readBytes(stateFile), referenceState({}));
}

TEST_F(StandaloneJack, StartupProblemsArePlainAndNonZero) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"--set", "Bass=eleven"}, {server->env()}, 1, "cannot read the value 'eleven' for 'Bass'"},
        {{"--preset", "Theremin"}, {server->env()}, 1, "no preset is named 'Theremin'"},
        {{"--ir", dir / "no-such.wav"}, {server->env()}, 1, "--ir: no-such.wav: cannot open the file"},
        {{"--frobnicate"}, {server->env()}, 2, "unknown option '--frobnicate' (see --help)"},
        {{}, {"JACK_DEFAULT_SERVER=q729-no-such-server"}, 1, "no JACK server is running"},
        // A settings path that is not a file is the user's, not ours to rename or replace.
        {{"--state", dir / "folder"}, {server->env()}, 1, "/folder' is a folder, not a settings file"},
        {{"--state", dir / "fifo"}, {server->env()}, 1, "/fifo' is a FIFO, not a settings file"},
        {{"--state", dir / "fifolink"}, {server->env()}, 1, "/fifolink' is a FIFO, not a settings file"},
    };
    std::filesystem::create_directories(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo", (dir / "fifolink").c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {APP, "--plugin", MODULE, "--no-gui", "--state", dir / "state"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<std::string> env = c.env;
        Child app(args, env, dir / "app.err");
        EXPECT_EQ(app.wait(10s), c.status) << app.err();
        EXPECT_NE(app.err().find(c.message), std::string::npos) << app.err();
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "fifolink"));
    for (const char* moved : {"folder.bad", "fifo.bad", "fifolink.bad"}) EXPECT_FALSE(std::filesystem::exists(dir / moved));
}

// A settings file kept elsewhere through a symbolic link: read through it, and written to its
// target with the link kept.
TEST_F(StandaloneJack, SymlinkedSettingsAreReadAndWrittenThroughTheLink) {
    std::filesystem::create_directories(dir / "kept");
    writeBytes(dir / "kept/amp.state", referenceState({"Bass=2"}));
    ASSERT_EQ(symlink("kept/amp.state", (dir / "link.state").c_str()), 0);
    auto app = startApp({"--state", dir / "link.state", "--set", "Treble=8"});
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(10s), 0) << app->err();
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.state"));
    EXPECT_EQ(readBytes(dir / "kept/amp.state"), referenceState({"Bass=2", "Treble=8"}));
}

// A foot controller on the MIDI input: a Program Change loads the preset at that place of
// q729-render's list, and the CC moves sent with it in the same burst apply after it.
TEST_F(StandaloneJack, MidiProgramChangeAndControllersReachTheSavedSettings) {
    const RunResult list = runProgram({RENDER, "--plugin", MODULE, "--list-presets"}, dir.path);
    ASSERT_EQ(list.status, 0) << list.err;
    std::vector<std::string> names;
    for (size_t b = 0, e; (e = list.out.find('\n', b)) != std::string::npos; b = e + 1)
        names.push_back(list.out.substr(b, list.out.find('\t', b) - b));
    ASSERT_GT(names.size(), 6u);
    const uint8_t program = 6;
    const uint8_t past = uint8_t(std::min<size_t>(names.size(), 127));

    auto app = startApp({"--midi-cc", "level=20"});
    MidiSender midi(server->name());
    ASSERT_TRUE(midi.ok());
    ASSERT_TRUE(midi.connect("q729:midi_in"));
    ASSERT_TRUE(midi.send({{0xC0, past}}));
    EXPECT_TRUE(app->waitForText("Program Change " + std::to_string(past) + " ignored: there are " +
                                     std::to_string(names.size()) + " presets", 5s))
        << app->err();
    ASSERT_TRUE(midi.send({{0xC0, program},
                           {0xB0, 20, 127},                  // level to the top, after the preset
                           {0xB0, 11, 0},                    // blend all DI
                           {0xB0, 64, 127}, {0xB0, 64, 0},   // bypass pressed and let go
                           {0xB0, 7, 0},                     // CC 7 no longer moves the level
                           {0xB0, 69, 127}}));               // tuner: there is no window
    EXPECT_TRUE(app->waitForText("Program Change 6: preset '" + names[program] + "'", 5s)) << app->err();
    EXPECT_TRUE(app->waitForText("the tuner switch needs the window", 5s)) << app->err();
    std::this_thread::sleep_for(300ms);  // the held-back level goes out in the next cycle
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(10s), 0) << app->err();
    EXPECT_EQ(readBytes(stateFile),
              referenceState({"Output level (dB)=24", "Blend (DI / amp)=0", "Bypass=On"}, names[program]));
}

// The tuner switch shows the editor's tuner; with MUTE WHILE TUNING on, the output is silent
// while it shows, as behind a pedal tuner, and sounds again once it is switched off.
TEST_F(StandaloneJack, MidiTunerSwitchShowsTheTunerAndMutes) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    writeBytes(dir / "tuner.state", "2002=1\n");
    auto app = std::make_unique<Child>(
        std::vector<std::string>{APP, "--plugin", MODULE, "--no-connect", "--name", "q729", "--state",
                                 dir / "tuner.state"},
        std::vector<std::string>{server->env(), "XDG_CONFIG_HOME=" + config}, dir / "app.err");
    ASSERT_TRUE(app->waitForText("running as JACK client", 10s)) << app->err();
    MidiSender midi(server->name());
    ASSERT_TRUE(midi.ok());
    ASSERT_TRUE(midi.connect("q729:midi_in"));
    std::vector<float> tone = bassLine();
    tone.resize(RATE / 2);
    Loopback loop(server->name(), 1, tone.size());
    ASSERT_TRUE(loop.ok());
    ASSERT_TRUE(loop.connect("loopback:play", "q729:in"));
    ASSERT_TRUE(loop.connect("q729:out_l", "loopback:rec_1"));
    auto playedRms = [&]() {
        loop.start(tone);
        EXPECT_TRUE(loop.waitDone(20.0));
        // The second half: past the 10 ms fade and the first period.
        const std::vector<float>& r = loop.recorded(0);
        return rms(std::vector<float>(r.begin() + long(r.size() / 2), r.end()));
    };
    EXPECT_GT(playedRms(), 1e-3);
    ASSERT_TRUE(midi.send({{0xB0, 69, 127}, {0xB0, 69, 0}}));
    ASSERT_TRUE(app->waitForText("MIDI: tuner shown", 5s)) << app->err();
    std::this_thread::sleep_for(100ms);  // the audio thread sees the tuner open in its next cycle
    EXPECT_LT(playedRms(), 1e-6);
    ASSERT_TRUE(midi.send({{0xB0, 69, 127}}));
    ASSERT_TRUE(app->waitForText("MIDI: tuner hidden", 5s)) << app->err();
    std::this_thread::sleep_for(100ms);
    EXPECT_GT(playedRms(), 1e-3);
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(10s), 0) << app->err();
}

// Started from the desktop menu without a JACK server: a window with the icon and the process
// says so, and the program goes on once a server is there (its Retry button is clicked here).
TEST_F(StandaloneJack, WithoutAServerAWindowWaitsAndRetries) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const std::string name = server->name();
    server->process().signal(SIGTERM);
    ASSERT_GE(server->process().wait(5s), 0);
    server.reset();

    Child app({APP, "--plugin", MODULE, "--no-connect", "--name", "q729wait"},
              {"JACK_DEFAULT_SERVER=" + name, "XDG_CONFIG_HOME=" + config}, dir / "app.err");
    ASSERT_TRUE(app.waitForText("no JACK server is running", 10s)) << app.err();
    auto findWindow = [&](const std::string& title) {
        for (int i = 0; i < 50; ++i) {
            const RunResult r = runProgram({"/usr/bin/xdotool", "search", "--name", title}, dir.path);
            if (r.status == 0) return r.out.substr(0, r.out.find('\n'));
            std::this_thread::sleep_for(100ms);
        }
        return std::string();
    };
    const std::string waitWindow = findWindow("^q729wait - no JACK server$");
    ASSERT_FALSE(waitWindow.empty()) << app.err();
    const RunResult pid = runProgram({"/usr/bin/xprop", "-id", waitWindow, "_NET_WM_PID"}, dir.path);
    EXPECT_EQ(pid.out, "_NET_WM_PID(CARDINAL) = " + std::to_string(app.pid()) + "\n");
    const RunResult icon = runProgram({"/usr/bin/xprop", "-id", waitWindow, "-notype", "_NET_WM_ICON"}, dir.path);
    EXPECT_NE(icon.out.find("Icon (48 x 48)"), std::string::npos) << icon.out.substr(0, 200);
    EXPECT_NE(icon.out.find("Icon (128 x 128)"), std::string::npos);

    Child jackd({"/usr/bin/jackd", "--no-realtime", "--sync", "-n", name, "-d", "dummy", "-r", "48000", "-p",
                 std::to_string(PERIOD)},
                {"JACK_NO_AUDIO_RESERVATION=1"}, dir / "jackd.log");
    std::this_thread::sleep_for(500ms);
    runProgram({"/usr/bin/xdotool", "mousemove", "--window", waitWindow, "490", "175", "click", "1"}, dir.path);
    ASSERT_TRUE(app.waitForText("running as JACK client", 10s)) << app.err();
    const std::string editor = findWindow("^q729wait .* 48000 Hz");
    ASSERT_FALSE(editor.empty());
    const RunResult editorPid = runProgram({"/usr/bin/xprop", "-id", editor, "_NET_WM_PID"}, dir.path);
    EXPECT_EQ(editorPid.out, "_NET_WM_PID(CARDINAL) = " + std::to_string(app.pid()) + "\n");
    ASSERT_TRUE(askToClose(std::stoul(editor, nullptr, 0)));
    EXPECT_EQ(app.wait(10s), 0) << app.err();
    jackd.signal(SIGTERM);
    jackd.wait(5s);
}

TEST_F(StandaloneJack, WindowShowsThePaintedEditor) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    auto app = std::make_unique<Child>(
        std::vector<std::string>{APP, "--plugin", MODULE, "--no-connect", "--name", "q729gui"},
        std::vector<std::string>{server->env(), "XDG_CONFIG_HOME=" + config}, dir / "app.err");
    ASSERT_TRUE(app->waitForText("running as JACK client", 10s)) << app->err();
    // The title names the client and the server's figures.
    RunResult found;
    for (int i = 0; i < 50; ++i) {
        found = runProgram({"/usr/bin/xdotool", "search", "--name", "^q729gui .* 48000 Hz, 256 frames"}, dir.path);
        if (found.status == 0) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(found.status, 0) << "no window titled for the client";
    const std::string id = found.out.substr(0, found.out.find('\n'));
    std::this_thread::sleep_for(1s);  // a few editor timer ticks
    const RunResult shot = runProgram({"/usr/bin/import", "-window", id, dir / "window.png"}, dir.path);
    ASSERT_EQ(shot.status, 0) << shot.err;

    cairo_surface_t* s = cairo_image_surface_create_from_png((dir / "window.png").c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    EXPECT_EQ(w, 1200);
    EXPECT_NEAR(h, 601, 2);
    // Painted: the panel photo and the plot give thousands of colours; a blank window has one.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<uint32_t> colours;
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3) colours.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xffffff);
    cairo_surface_destroy(s);
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 500);

    // Closing the window as a window manager does ends the program with the settings saved.
    ASSERT_TRUE(askToClose(std::stoul(id)));
    EXPECT_EQ(app->wait(10s), 0) << app->err();
    EXPECT_TRUE(std::filesystem::exists(stateFile));
}

}  // namespace

// sorvane-q729: the Sorvane Q729-II bass amp as a JACK application. It hosts the plug-in
// module through its CLAP entry, shows its editor in a window, follows the server, and keeps
// the settings between runs. The process callback only calls the plug-in (with the cycle's
// MIDI controller moves as parameter events); everything else runs here on the main thread,
// which polls a few times per frame of the editor.
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "tools/hostkit/cabinet_ir.h"
#include "tools/hostkit/editor_window.h"
#include "tools/hostkit/host_error.h"
#include "tools/hostkit/hosted_plugin.h"
#include "tools/hostkit/module_path.h"
#include "tools/hostkit/param_text.h"
#include "tools/hostkit/presets.h"
#include "tools/sorvane-q729/app_options.h"
#include "tools/sorvane-q729/audio_bridge.h"
#include "tools/sorvane-q729/foot_control.h"
#include "tools/sorvane-q729/jack_client.h"
#include "tools/sorvane-q729/server_wait_window.h"
#include "tools/sorvane-q729/state_store.h"
#include "version.h"

namespace {

using namespace std::chrono_literals;

constexpr auto TICK = 30ms;             // the editor's meters refresh at about this rate
constexpr auto SAVE_DELAY = 3s;         // after a change, before the settings are written
constexpr auto STOP_WAIT = 1s;          // for a running callback to stop the plug-in
constexpr uint32_t WINDOW_WIDTH = 0;    // the size the editor picks for the screen
constexpr auto RETRY_PERIOD = 3s;       // between attempts to reach a JACK server

std::atomic<int> g_signal{0};
extern "C" void onSignal(int sig) { g_signal.store(sig); }

void say(const std::string& text) {
    std::fprintf(stderr, "sorvane-q729: %s\n", text.c_str());
    std::fflush(stderr);
}

std::string title(const std::string& client, const JackClient& jack, uint32_t xruns) {
    return client + " - " + std::to_string(jack.sampleRate()) + " Hz, " + std::to_string(jack.bufferSize()) +
           " frames, " + std::to_string(xruns) + (xruns == 1 ? " xrun" : " xruns");
}

/// The JACK client. Without a server, and with a window allowed, shows a window that says so
/// and retries (on its button, and every few seconds) until a server is there; null when the
/// user closes it or a signal ends the wait. Without a window the missing server is an error.
std::unique_ptr<JackClient> openJack(const AppOptions& o, uint32_t channels, AudioBridge& bridge, MidiInput* midi) {
    std::unique_ptr<ServerWaitWindow> window;
    for (;;) {
        try {
            return std::make_unique<JackClient>(o.name, channels, bridge, midi);
        } catch (const JackServerMissing& e) {
            if (o.noGui) throw;
            if (!window) {
                try {
                    window = std::make_unique<ServerWaitWindow>(o.name + " - no JACK server", e.what());
                } catch (const HostError&) {
                    throw e;  // no display either: the missing server is the news
                }
                say(std::string(e.what()) + "; waiting for one");
            }
        }
        const auto tried = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        char when[16];
        std::strftime(when, sizeof when, "%H:%M:%S", std::localtime(&tried));
        window->setStatus(std::string("Last tried at ") + when + "; trying again every few seconds.");
        for (auto waited = 0ms; waited < RETRY_PERIOD; waited += TICK) {
            if (g_signal.load()) return nullptr;
            const ServerWaitWindow::Action a = window->pump();
            if (a == ServerWaitWindow::Action::Quit) {
                say("no JACK server is running; the window was closed");
                return nullptr;
            }
            if (a == ServerWaitWindow::Action::Retry) break;
            std::this_thread::sleep_for(TICK);
        }
    }
}

int run(int argc, char** argv) {
    const AppOptions o = parseAppOptions(argc, argv);
    if (o.help) {
        std::fputs(appUsageText(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("sorvane-q729 %s\n", Q729_VERSION);
        return 0;
    }
    StateStore store(o.state.empty() ? defaultStatePath() : o.state);
    const std::string modulePath = o.plugin.empty() ? findModule() : o.plugin;
    HostedPlugin plugin(modulePath, "sorvane-q729");
    if (o.verbose) say("loaded " + modulePath + " (" + plugin.name() + " " + plugin.version() + ")");
    if (const std::string report = store.load(plugin); !report.empty()) say(report);
    if (!o.preset.empty()) applyPreset(plugin, o.preset);
    if (!o.ir.empty()) loadCabinetIr(plugin, o.ir);
    applySets(plugin, o.sets);

    const uint32_t channels = o.mono ? 1 : 2;
    plugin.configureChannels(channels);
    AudioBridge bridge(plugin, channels);
    std::unique_ptr<FootControl> foot;
    if (!o.noMidi) {
        foot = std::make_unique<FootControl>(plugin, o.midi);
        for (const std::string& w : foot->warnings()) say(w);
    }
    std::unique_ptr<JackClient> jackClient = openJack(o, channels, bridge, foot ? &foot->input() : nullptr);
    if (!jackClient) return 1;  // the user closed the window that waited for a server
    JackClient& jack = *jackClient;
    const std::string client = jack.name();
    bridge.activate(jack.sampleRate(), jack.bufferSize());
    jack.activate();
    if (!o.noConnect) {
        const std::string warnings = jack.connect(true, o.in, o.outs, o.midiIn);
        for (size_t b = 0, e; b < warnings.size(); b = e + 1) say(warnings.substr(b, (e = warnings.find('\n', b)) - b));
    }

    std::unique_ptr<EditorWindow> window;
    uint32_t shownXruns = 0;
    if (!o.noGui) {
        window = std::make_unique<EditorWindow>(plugin.plugin(), WINDOW_WIDTH, title(client, jack, 0));
        window->show();
    }
    say("running as JACK client '" + client + "' at " + std::to_string(jack.sampleRate()) + " Hz, " +
        std::to_string(jack.bufferSize()) + " frames; settings in " + store.path());

    int status = 0;
    auto lastXrunNote = std::chrono::steady_clock::now() - 1h;
    for (;;) {
        if (const int sig = g_signal.load()) {
            say(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "a signal"));
            break;
        }
        if (window && !window->pump()) break;
        if (jack.serverGone()) {
            say("the JACK server has gone away (" + jack.goneReason() + "); stopping");
            status = 1;
            break;
        }
        if (jack.sampleRate() != uint32_t(bridge.sampleRate()) || jack.bufferSize() != bridge.maxFrames()) {
            bridge.deactivate(STOP_WAIT);
            bridge.activate(jack.sampleRate(), jack.bufferSize());
            say("the server now runs at " + std::to_string(jack.sampleRate()) + " Hz, " +
                std::to_string(jack.bufferSize()) + " frames: plug-in reactivated");
            if (window) window->setTitle(title(client, jack, shownXruns));
        }
        if (const uint32_t x = jack.xruns(); x != shownXruns) {
            shownXruns = x;
            if (window) window->setTitle(title(client, jack, x));
            if (const auto now = std::chrono::steady_clock::now(); now - lastXrunNote >= 10s) {
                lastXrunNote = now;
                say(std::to_string(x) + (x == 1 ? " xrun" : " xruns") + " so far");
            }
        }
        plugin.serviceRequests();
        if (foot)
            for (const std::string& line : foot->poll()) say(line);
        plugin.fireTimers();
        try {
            if (const std::string err = store.poll(plugin, plugin.takeStateDirty(), SAVE_DELAY); !err.empty()) say(err);
        } catch (const HostError& e) {
            say(e.what());
        }
        std::this_thread::sleep_for(TICK);
    }

    // With the server gone no callback runs any more, so there is nothing to wait for.
    bridge.deactivate(jack.serverGone() ? 0ms : STOP_WAIT);
    try {
        store.save(plugin);
        say("settings saved to " + store.path());
    } catch (const HostError& e) {
        say(std::string("the settings could not be saved: ") + e.what());
        status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        say(std::string(e.what()) + " (see --help)");
        return 2;
    } catch (const std::exception& e) {
        say(e.what());
        return 1;
    }
}

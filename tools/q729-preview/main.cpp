// q729-preview: opens the plug-in's editor in a top-level X11 window.
//
//   q729-preview [--module FILE.clap] [--width N] [--set ID=VALUE]... [--click X,Y]...
//                [--type TEXT] [--screenshot FILE.png [--ticks N]]
//
// The editor opens at the size it picks for the screen (larger on a high-density one) unless
// --width says otherwise. Without --screenshot it runs until the window is closed. With it,
// it runs N timer ticks (default 90, about three seconds of the synthetic bass line), writes
// the window to the PNG file and exits. --click presses button 1 at a point of the editor
// (window pixels) on the first tick, as a user would (the TUNER button, say). --type sends
// the text's keys to the editor a third of a second later (into its preset name field, say).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "preview_host.h"
#include "tools/hostkit/editor_window.h"
#include "tools/hostkit/host_error.h"

namespace {

struct Options {
    std::string module = Q729_DEFAULT_MODULE;
    uint32_t width = 0;  // the editor's own size for the screen
    std::string screenshot;
    int ticks = 90;
    std::vector<std::pair<clap_id, double>> sets;
    std::vector<std::pair<int, int>> clicks;
    std::string typed;
};

int usage() {
    std::fprintf(stderr, "usage: q729-preview [--module FILE.clap] [--width N] [--set ID=VALUE]... "
                         "[--click X,Y]... [--type TEXT] [--screenshot FILE.png [--ticks N]]\n");
    return 2;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        char* end = nullptr;
        if (a == "--module") {
            o.module = v;
        } else if (a == "--width") {
            o.width = uint32_t(std::strtoul(v, &end, 10));
            if (*end) return false;
        } else if (a == "--screenshot") {
            o.screenshot = v;
        } else if (a == "--ticks") {
            o.ticks = int(std::strtol(v, &end, 10));
            if (*end || o.ticks < 1) return false;
        } else if (a == "--click") {
            const long x = std::strtol(v, &end, 10);
            if (*end != ',') return false;
            const long y = std::strtol(end + 1, &end, 10);
            if (*end) return false;
            o.clicks.emplace_back(int(x), int(y));
        } else if (a == "--type") {
            o.typed = v;
        } else if (a == "--set") {
            const unsigned long id = std::strtoul(v, &end, 10);
            if (*end != '=') return false;
            const double value = std::strtod(end + 1, &end);
            if (*end) return false;
            o.sets.emplace_back(clap_id(id), value);
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return usage();
    try {
        HostedPlugin plugin(o.module, "q729-preview");
        EditorWindow window(plugin.plugin(), o.width, "Sorvane Q729-II Bass Amp (preview)");
        preview::BassFeed feed(plugin);
        for (const auto& [id, v] : o.sets) plugin.setValue(id, v);
        feed.start();
        window.show();

        const auto period = std::chrono::milliseconds(33);
        auto next = std::chrono::steady_clock::now();
        for (int tick = 0; o.screenshot.empty() || tick < o.ticks; ++tick) {
            if (!window.pump()) break;
            if (tick == 1)
                for (const auto& [x, y] : o.clicks) window.click(x, y);
            if (tick == 10 && !o.typed.empty()) window.type(o.typed);
            feed.run(1584);  // 33 ms of audio at 48 kHz
            plugin.fireTimers();
            next += period;
            std::this_thread::sleep_until(next);
        }
        if (!o.screenshot.empty() && !window.savePng(o.screenshot)) {
            std::fprintf(stderr, "q729-preview: could not write %s\n", o.screenshot.c_str());
            return 1;
        }
        return 0;
    } catch (const HostError& e) {
        std::fprintf(stderr, "q729-preview: %s\n", e.what());
        return 1;
    }
}

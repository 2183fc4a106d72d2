#include "tools/sorvane-q729/app_options.h"

const char* appUsageText() {
    return "usage: sorvane-q729 [options]\n"
           "The Sorvane Q729-II bass amp as a JACK application (JACK2 or PipeWire's JACK).\n"
           "\n"
           "  --plugin FILE       the CLAP module (default: ../lib/clap/ beside this program,\n"
           "                      then ~/.clap/Sorvane-Q729-II.clap)\n"
           "  --name NAME         JACK client name (default \"Sorvane Q729-II\")\n"
           "  --mono              one output instead of two\n"
           "  --in PORT           connect the input to PORT (default: the first capture port)\n"
           "  --out PORT          connect an output to PORT, once per output (default: the\n"
           "                      first playback ports)\n"
           "  --no-connect        leave all connections to you\n"
           "  --no-gui            no window: run until SIGINT or SIGTERM (without it, a\n"
           "                      missing JACK server is shown in a window that retries)\n"
           "  --state FILE        keep the settings in FILE (default\n"
           "                      $XDG_CONFIG_HOME/sorvane-q729/state, ~/.config/... without it)\n"
           "  --preset NAME       start from one of the module's presets\n"
           "  --ir FILE           load a cabinet impulse response (WAV, AIFF, FLAC; up to\n"
           "                      2 s) and play it in the speaker's place (after --preset)\n"
           "  --set NAME=VALUE    set a parameter as q729-render does: \"Bass=7\",\n"
           "                      \"Input jack=LOW (-12 dB)\" (repeatable; after --preset)\n"
           "  -v, --verbose       say which module was loaded\n"
           "  -h, --help          this text\n"
           "  --version           print the version and exit\n"
           "\n"
           "Settings are saved a few seconds after each change and when the program ends.\n";
}

AppOptions parseAppOptions(int argc, char** argv) {
    AppOptions o;
    ArgReader args(argc, argv);
    while (args.next()) {
        const std::string& arg = args.arg();
        if (args.positional()) throw UsageError("unexpected argument '" + arg + "'");
        if (arg == "-h" || arg == "--help") o.help = args.flag();
        else if (arg == "--version") o.version = args.flag();
        else if (arg == "-v" || arg == "--verbose") o.verbose = args.flag();
        else if (arg == "--mono") o.mono = args.flag();
        else if (arg == "--no-connect") o.noConnect = args.flag();
        else if (arg == "--no-gui") o.noGui = args.flag();
        else if (arg == "--plugin") o.plugin = args.value();
        else if (arg == "--name") o.name = args.value();
        else if (arg == "--state") o.state = args.value();
        else if (arg == "--preset") o.preset = args.value();
        else if (arg == "--ir") o.ir = args.value();
        else if (arg == "--set") o.sets.push_back(args.value());
        else if (arg == "--in") o.in = args.value();
        else if (arg == "--out") o.outs.push_back(args.value());
        else throw UsageError("unknown option '" + arg + "'");
    }
    if (o.name.empty()) throw UsageError("--name needs a name");
    if (o.noConnect && (!o.in.empty() || !o.outs.empty()))
        throw UsageError("--no-connect and --in/--out contradict each other");
    if (o.outs.size() > 2) throw UsageError("at most two --out ports (a mono output feeds both)");
    return o;
}

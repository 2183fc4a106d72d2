/*
 * Reads the JACK application's command line into AppOptions and supplies its help text.
 * parseAppOptions() fills the fields in one pass, stopping at the first bad argument, and then
 * tests the combinations that can be judged only when all options are known. Errors leave as
 * UsageError. The MIDI options write directly into the nested MidiMap, the type that FootControl
 * takes.
 */
#include "tools/sorvane-q729/app_options.h"

// Returns a string literal that the caller must not free. The client name and the 64 threshold for
// foot switches are repeated here by hand, so a change to AppOptions or to
// FootControl::tunerSwitch() needs one here too.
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
           "  --preset NAME       start from a factory or user preset (name or unique start)\n"
           "  --ir FILE           load a cabinet impulse response (WAV, AIFF, FLAC; up to\n"
           "                      2 s) and play it in the speaker's place (after --preset)\n"
           "  --set NAME=VALUE    set a parameter as q729-render does: \"Bass=7\",\n"
           "                      \"Input jack=LOW (-12 dB)\" (repeatable; after --preset)\n"
           "  -v, --verbose       say which module was loaded\n"
           "  -h, --help          this text\n"
           "  --version           print the version and exit\n"
           "\n"
           "Foot control: the MIDI input port midi_in, connected to every hardware MIDI\n"
           "source. Program Change n (0-based on the wire) loads the n-th preset in the\n"
           "order of q729-render --list-presets; the controls follow the CCs below.\n"
           "  --no-midi           no MIDI input port\n"
           "  --midi-in PORT      connect the MIDI input to PORT only\n"
           "  --midi-channel N    hear MIDI channel N (1-16) only (default: every channel)\n"
           "  --midi-cc LIST      controller numbers (0-119, or off) of the controls, e.g. the\n"
           "                      defaults: bypass=64,tuner=69,blend=11,level=7\n"
           "  --midi-switch MODE  toggle: each press (value 64-127) flips bypass or tuner\n"
           "                      (default); direct: 64-127 on, 0-63 off (latching switches)\n"
           "\n"
           "Settings are saved a few seconds after each change and when the program ends.\n";
}

AppOptions parseAppOptions(int argc, char** argv) {
    AppOptions o;
    ArgReader args(argc, argv);
    while (args.next()) {
        const std::string& arg = args.arg();
        // The program takes no file names, so the first bare word ends the parse.
        if (args.positional()) throw UsageError("unexpected argument '" + arg + "'");
        // Repeating a single-valued option overwrites the earlier value, while --set and --out
        // append: "--out a --out b" leaves a first and b second. --midi-channel keeps the number
        // as typed, 1 to 16, not the 0 to 15 used on the wire.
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
        else if (arg == "--no-midi") o.noMidi = args.flag();
        else if (arg == "--midi-in") o.midiIn = args.value();
        else if (arg == "--midi-channel") o.midi.channel = int(readInt(arg, args.value(), 1, 16));
        else if (arg == "--midi-cc") applyMidiCcs(o.midi, args.value());
        else if (arg == "--midi-switch") {
            // The word is checked before it is stored because the map keeps only a bool: a
            // misspelt "togle" would otherwise pass for direct.
            const std::string mode = args.value();
            if (mode != "toggle" && mode != "direct")
                throw UsageError("--midi-switch is toggle or direct, not '" + mode + "'");
            o.midi.toggle = mode == "toggle";
        }
        else throw UsageError("unknown option '" + arg + "'");
    }
    // The field starts with a default, so it can be empty here only if --name was given an empty
    // value.
    if (o.name.empty()) throw UsageError("--name needs a name");
    // Tested after the loop, so the conflict is found whichever option came first.
    if (o.noConnect && (!o.in.empty() || !o.outs.empty()))
        throw UsageError("--no-connect and --in/--out contradict each other");
    // A MIDI source to connect to makes no sense without the port or without connections. If both
    // switches are given, the message names --no-midi.
    if ((o.noConnect || o.noMidi) && !o.midiIn.empty())
        throw UsageError(std::string(o.noMidi ? "--no-midi" : "--no-connect") + " and --midi-in contradict each other");
    // The limit is the same with --mono, since a single output may be connected to two ports.
    if (o.outs.size() > 2) throw UsageError("at most two --out ports (a mono output feeds both)");
    return o;
}

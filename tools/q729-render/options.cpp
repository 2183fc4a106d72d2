/*
 * Turns the command line into an Options record and supplies the help text. parseOptions() walks
 * the arguments once, filling fields and setting bare file names aside, and only then works out
 * from the number of names and the mode switches what is read and written. An empty input stands
 * for the demo riff and an empty output for no render. Bad values and contradictions leave as
 * UsageError, so a returned record has passed the checks made here.
 */
#include "tools/q729-render/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Used for --demo without a name and for a run that asks for nothing else. Neither case goes
// through the exists() check that guards a lone file name.
constexpr const char* DEFAULT_DEMO_OUTPUT = "q729-demo.wav";

// Accepts what strtod() reads as a number, so "2.5" and "1e2" (100 s) both work, and throws
// UsageError for the rest.
double readSeconds(const std::string& opt, const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The number must fill the whole text: "10s" stops at the 's' and is refused. isfinite() is
    // needed for "nan", for which both range comparisons would be false. Zero is refused, exactly
    // 600 is accepted.
    if (text.empty() || *end != 0 || !std::isfinite(v) || v <= 0.0 || v > 600.0)
        throw UsageError(opt + " needs a duration in seconds (up to 600), not '" + text + "'");
    return v;
}

// Follows symbolic links, so a dangling link counts as absent, while a directory or a device
// counts as existing. A path that cannot be examined for another reason also reads as absent.
bool exists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

// Returns a string literal: the caller must not free it. The defaults quoted in it (512 frames,
// 48000 Hz, 10 s) are typed by hand and have to follow the initial values in Options.
const char* usageText() {
    return "usage: q729-render [options] INPUT OUTPUT     re-amp an audio file\n"
           "       q729-render [options] --demo [OUTPUT]  render the built-in 10 s DI bass riff\n"
           "       q729-render [options] --list           show the parameters\n"
           "\n"
           "  --plugin PATH       the CLAP module (default: ../lib/clap/ beside this program,\n"
           "                      then ~/.clap/Sorvane-Q729-II.clap)\n"
           "  --set NAME=VALUE    set a parameter by name, start of name or id, with a value\n"
           "                      in the plug-in's own words: \"Input jack=LOW (-12 dB)\",\n"
           "                      Bass=7, \"EQ 60 Hz=+3\", \"Power amp=On\" (repeatable)\n"
           "  --state FILE        load a saved state first (--preset, --set apply after it)\n"
           "  --preset NAME       load a factory or user preset by name or a unique start of\n"
           "                      it, any case: --preset \"old-school\" (--set applies after it)\n"
           "  --list-presets      one preset a line: name, category, description (tabs);\n"
           "                      the factory presets, then the user presets\n"
           "  --save-preset NAME  save the settings (after --state, --preset, --set) as the\n"
           "                      user preset NAME, replacing one of that name\n"
           "  --ir FILE           load a cabinet impulse response (WAV, AIFF, FLAC; up to\n"
           "                      2 s) and play it in the speaker's place (--set after it)\n"
           "  --save-state FILE   save the state (after the render, with its input peak)\n"
           "  --list              list parameters with ranges and current values\n"
           "  --block N           frames per process call (default 512)\n"
           "  --format F          wav, flac or aiff (default: from OUTPUT's name, else wav)\n"
           "  --bits B            16, 24, 32 or float (default float; 24 for FLAC)\n"
           "  --no-dither         round 16- and 24-bit output without TPDF dither\n"
           "  --demo              render the built-in DI bass riff (to q729-demo.wav without\n"
           "                      OUTPUT)\n"
           "  --channels N        demo only: 1 (default) or 2 channels\n"
           "  --rate HZ           demo only: sample rate (default 48000)\n"
           "  --seconds S         demo only: length (default 10)\n"
           "  --bench             print the processing time and real-time factor\n"
           "  -q, --quiet         no progress bar and no summary line (warnings still show)\n"
           "  -v, --verbose       say which module was loaded\n"
           "  -h, --help          this text\n"
           "  --version           print the version and exit\n"
           "\n"
           "The input file is never modified. A file output is written to a temporary file\n"
           "beside it and renamed when complete (through a symbolic link, its target);\n"
           "a character device such as /dev/null is written directly. Output is 32-bit\n"
           "float WAV by default; clipped samples in integer output are reported.\n";
}

// Options may come in any order and mix with file names, so the checks that combine several of
// them wait until the loop has ended.
Options parseOptions(int argc, char** argv) {
    Options o;
    std::vector<std::string> positional;
    std::string demoOption;  // the last demo-only option given, for the check below
    ArgReader args(argc, argv);
    while (args.next()) {
        // What a bare name means depends on --demo and on how many names there are, and either may
        // still change further along the line.
        if (args.positional()) {
            positional.push_back(args.arg());
            continue;
        }
        const std::string& arg = args.arg();
        auto takeValue = [&] { return args.value(); };
        auto flag = [&] { return args.flag(); };
        // Noted apart from the fields because those have defaults: a demoRate of 48000 does not
        // show whether --rate was given. The chain below still stores the value.
        if (arg == "--channels" || arg == "--rate" || arg == "--seconds") demoOption = arg;
        // Only the matching branch asks for a value, so a switch does not swallow the argument
        // after it. Repeating a single-valued option overwrites the earlier value, while --set
        // appends and keeps its order. --format and --bits are stored as typed, without a check
        // here.
        if (arg == "-h" || arg == "--help") o.help = flag();
        else if (arg == "--version") o.version = flag();
        else if (arg == "--verbose" || arg == "-v") o.verbose = flag();
        else if (arg == "--no-dither") o.noDither = flag();
        else if (arg == "--demo") o.demo = flag();
        else if (arg == "--list") o.list = flag();
        else if (arg == "--list-presets") o.listPresets = flag();
        else if (arg == "--preset") o.preset = takeValue();
        else if (arg == "--save-preset") o.savePreset = takeValue();
        else if (arg == "--bench") o.bench = flag();
        else if (arg == "--quiet" || arg == "-q") o.quiet = flag();
        else if (arg == "--plugin") o.plugin = takeValue();
        else if (arg == "--set") o.sets.push_back(takeValue());
        else if (arg == "--state") o.stateIn = takeValue();
        else if (arg == "--ir") o.ir = takeValue();
        else if (arg == "--save-state") o.stateOut = takeValue();
        else if (arg == "--format") o.format = takeValue();
        else if (arg == "--bits") o.bits = takeValue();
        else if (arg == "--block") o.block = static_cast<uint32_t>(readInt(arg, takeValue(), 1, 1 << 16));
        else if (arg == "--channels") o.demoChannels = static_cast<int>(readInt(arg, takeValue(), 1, 2));
        else if (arg == "--rate") o.demoRate = static_cast<int>(readInt(arg, takeValue(), 8000, 384000));
        else if (arg == "--seconds") o.demoSeconds = readSeconds(arg, takeValue());
        else throw UsageError("unknown option '" + arg + "'");
    }
    // Leaves before the file rules, so "--help a b c" still gives help. An unknown option has
    // already thrown in the loop.
    if (o.help || o.version) return o;

    if (positional.size() > 2) throw UsageError("too many files: give INPUT OUTPUT");
    // With --demo a single name is the output, and it may exist already: asking for the demo
    // outright is taken as consent to overwrite.
    if (o.demo) {
        if (positional.size() == 2) throw UsageError("--demo renders the built-in riff and takes no INPUT");
        o.output = positional.empty() ? DEFAULT_DEMO_OUTPUT : positional[0];
    } else if (positional.size() == 2) {
        o.input = positional[0];
        o.output = positional[1];
    } else if (positional.size() == 1) {
        // One file and no --demo: render the demo into it, but never over an existing file,
        // which is more likely an input given without its output.
        if (exists(positional[0]))
            throw UsageError("'" + positional[0] + "' exists: give INPUT OUTPUT to re-amp it, or --demo to overwrite it");
        // The input stays empty, so "q729-render new.flac" renders the riff into new.flac.
        o.output = positional[0];
    } else if (!o.list && !o.listPresets && o.stateOut.empty() && o.savePreset.empty()) {
        // Reached only with no names and no other job. "--save-preset Mine" alone, for example,
        // skips this and leaves the output empty, so nothing is rendered.
        o.output = DEFAULT_DEMO_OUTPUT;  // plain "q729-render" works out of the box
    }
    // Has to follow the assignment of the input above. "--rate 44100 in.wav out.wav" is refused,
    // "--rate 44100 --demo" passes.
    if (!o.input.empty() && !demoOption.empty())
        throw UsageError(demoOption + " shapes the demo riff; a file is rendered at its own rate and channels");
    return o;
}

// q729-render: renders audio files through the Sorvane Q729-II CLAP plug-in, loaded from
// its module file exactly as a DAW loads it. Errors end with one line and a non-zero exit.
#include <atomic>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "tools/hostkit/hosted_plugin.h"
#include "tools/hostkit/module_path.h"
#include "tools/hostkit/param_text.h"
#include "tools/hostkit/cabinet_ir.h"
#include "tools/hostkit/presets.h"
#include "tools/hostkit/small_file.h"
#include "tools/q729-render/audio_file.h"
#include "tools/q729-render/options.h"
#include "tools/q729-render/render.h"
#include "tools/q729-render/render_error.h"
#include "version.h"

namespace {

// Shared between the signal handler and the render, which receives it as an argument. The handler
// does nothing but set it, because very little else may be done inside a signal handler.
std::atomic<bool> g_stop{false};
extern "C" void onSignal(int) { g_stop.store(true); }

// 8 MiB (8388608 bytes), the limit handed to readSmallFile for --state.
constexpr size_t STATE_FILE_LIMIT = 8u << 20;  // above any real state, a stored cabinet IR included

// Shows the values in force after run() has applied the state, preset, cabinet and --set options.
// Numbers go through the plug-in's own text conversion; a stepped parameter lists its choices
// where others show minimum and maximum.
void printList(const HostedPlugin& plugin) {
    std::printf("%s: %zu parameters\n", plugin.name().c_str(), plugin.params().size());
    for (const ParamInfo& p : plugin.params()) {
        const std::string now = plugin.text(p.id, plugin.value(p.id));
        const std::string range = p.stepped() ? "choices: " + choiceList(plugin, p)
                                              : plugin.text(p.id, p.min) + " to " + plugin.text(p.id, p.max);
        std::printf("%3u  %s = %s    (%s; default %s)\n", p.id, p.name.c_str(), now.c_str(), range.c_str(),
                    plugin.text(p.id, p.def).c_str());
    }
}

std::string dbfs(double x) {
    // Written as a negation so that NaN also lands here, along with zero and negatives, which have
    // no logarithm. A level of 0.5 prints as -6.0 dBFS.
    if (!(x > 0.0)) return "-inf dBFS";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+.1f dBFS", 20.0 * std::log10(x));
    return buf;
}

void printSummary(const Options& o, const RenderStats& st) {
    const double secs = static_cast<double>(st.frames) / st.sampleRate;
    std::printf("wrote %s: %.2f s, %s, %d Hz, peak %s, RMS %s\n", o.output.c_str(), secs,
                st.channels == 1 ? "mono" : "stereo", st.sampleRate, dbfs(st.peak).c_str(), dbfs(st.rms).c_str());
    if (o.bench && secs > 0.0) {
        // Time spent in the plug-in per second of audio: 0.5 s for 10 s gives 0.0500, printed as
        // 20.0x faster. A measured time of zero prints 0.0x instead of dividing by zero.
        const double rtf = st.processSeconds / secs;
        std::printf("processing: %.3f s in the plug-in (%.3f s in all) for %.2f s of audio, "
                    "block %u: real-time factor %.4f (%.1fx faster than real time)\n",
                    st.processSeconds, st.wallSeconds, secs, o.block, rtf, rtf > 0.0 ? 1.0 / rtf : 0.0);
    }
    // stdout may be buffered while stderr is not; flushing here keeps the summary ahead of the
    // warnings that follow.
    std::fflush(stdout);
}

/// Warnings that hold whatever --quiet says: the output is not what the user may think.
void warnAbout(const Options& o, const RenderStats& st) {
    if (!o.input.empty() && st.frames < st.declaredFrames) {
        std::fprintf(stderr,
                     "q729-render: warning: '%s' is cut short: its header announces %lld frames, but only %lld "
                     "(%.3f s of %.3f s) could be read; the output holds those\n",
                     o.input.c_str(), static_cast<long long>(st.declaredFrames), static_cast<long long>(st.frames),
                     double(st.frames) / st.sampleRate, double(st.declaredFrames) / st.sampleRate);
    }
    // The extra 0.1 dB covers the rounding to one decimal. A peak of 2.0 is 6.02 dB over: advice
    // of 6.0 would still leave it just above full scale, while 6.1 brings it under.
    if (st.integerOutput && st.clipped > 0) {
        std::fprintf(stderr,
                     "q729-render: warning: %lld samples were clipped at full scale (peak %s); lower "
                     "\"Output level\" by %.1f dB or write float (--bits float)\n",
                     static_cast<long long>(st.clipped), dbfs(st.peak).c_str(), 20.0 * std::log10(st.peak) + 0.1);
    }
}

/// Refuses file names that would make the render write over one of its own inputs.
void checkPaths(const Options& o) {
    if (!o.input.empty() && sameFile(o.input, o.output))
        throw RenderError("the output '" + o.output + "' is the input file; choose another output");
    if (!o.input.empty() && !o.stateOut.empty() && sameFile(o.input, o.stateOut))
        throw RenderError("--save-state '" + o.stateOut + "' is the input file; choose another file");
    // Equal names match as plain text, before sameFile is asked. The same file for --state and
    // --save-state is not refused: run() has read the old state in full before it writes the new
    // one.
    if (!o.output.empty() && !o.stateOut.empty() && (o.output == o.stateOut || sameFile(o.output, o.stateOut)))
        throw RenderError("--save-state '" + o.stateOut + "' is the audio output; choose another file");
    if (!o.output.empty() && !o.stateIn.empty() && sameFile(o.output, o.stateIn))
        throw RenderError("the output '" + o.output + "' is the --state file; choose another output");
}

int run(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    if (o.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("q729-render %s\n", Q729_VERSION);
        return 0;
    }
    checkPaths(o);
    // Throws on an impossible choice, such as float samples in FLAC, before any file is opened or
    // the plug-in loaded. The 0 is never used, since rendering also requires an output name.
    const int format = o.output.empty() ? 0 : outputFormat(o.output, o.format, o.bits);
    // Open the input before loading the plug-in, so a bad file fails fast.
    std::unique_ptr<AudioReader> reader;
    if (!o.input.empty()) reader = std::make_unique<AudioReader>(o.input);

    const std::string modulePath = o.plugin.empty() ? findModule() : o.plugin;
    HostedPlugin plugin(modulePath);
    if (o.verbose)
        std::fprintf(stderr, "q729-render: loaded %s (%s %s)\n", modulePath.c_str(), plugin.name().c_str(),
                     plugin.version().c_str());
    // The order decides who wins: the saved state is the base, the preset and cabinet go over it,
    // and the --set values come last so that they override both. Saving a preset and listing
    // follow, and so see the final settings.
    if (!o.stateIn.empty()) plugin.loadState(readSmallFile(o.stateIn, STATE_FILE_LIMIT));
    if (!o.preset.empty()) applyPreset(plugin, o.preset);
    if (!o.ir.empty()) loadCabinetIr(plugin, o.ir);
    applySets(plugin, o.sets);
    if (!o.savePreset.empty()) {
        const std::string path = saveUserPreset(plugin, o.savePreset);
        if (!o.quiet) std::fprintf(stderr, "q729-render: saved the preset to %s\n", path.c_str());
    }
    if (o.listPresets) printPresets(plugin);
    if (o.list) printList(plugin);
    if (!o.output.empty()) {
        // The reader pointer is null when no input file was named.
        const RenderStats st = renderFile(plugin, o, reader.get(), format, g_stop);
        // --bench prints the summary even under --quiet, because its timings are part of it.
        if (!o.quiet || o.bench) printSummary(o, st);
        warnAbout(o, st);
    }
    // Comes last, so a render that throws leaves no state file written, and a successful one saves
    // the state as it stands after processing.
    if (!o.stateOut.empty()) writeFileAtomically(o.stateOut, plugin.saveState());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Installed before run() starts, so the handler is in place for the whole job. All three
    // signals set the same flag.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "q729-render: %s (see --help)\n", e.what());
        // Exit status 2 marks a bad command line; 1 marks a job that failed.
        return 2;
    } catch (const RenderError& e) {
        std::fprintf(stderr, "q729-render: %s\n", e.what());
        return 1;
    } catch (const Interrupted&) {
        std::fprintf(stderr, "\nq729-render: interrupted; no output written\n");
        // 128 plus 2, the number of SIGINT, as shells report it. SIGTERM and SIGHUP share the
        // flag, so they end with this status too.
        return 130;
    } catch (const std::exception& e) {
        // Catches what the standard library throws, such as std::bad_alloc, so that it too ends in
        // one line and not in std::terminate.
        std::fprintf(stderr, "q729-render: %s\n", e.what());
        return 1;
    }
}

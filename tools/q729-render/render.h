// The render loop: input (a file or the demo riff) through the plug-in into the output file.
#pragma once

#include <atomic>
#include <cstdint>

#include "tools/hostkit/hosted_plugin.h"
#include "tools/q729-render/audio_file.h"
#include "tools/q729-render/options.h"

struct RenderStats {
    int64_t frames = 0;
    int channels = 0;
    int sampleRate = 0;
    double peak = 0.0;            // largest absolute output sample
    double rms = 0.0;             // over all output samples
    double processSeconds = 0.0;  // time spent inside the plug-in's process calls
    double wallSeconds = 0.0;     // the whole render, file reading and writing included
    int64_t declaredFrames = 0;   // what the input's header announced
    int64_t clipped = 0;          // samples beyond full scale in an integer output
    bool integerOutput = false;
};

/// Thrown when `stop` was raised (a signal); the output is left untouched.
struct Interrupted {};

/// Renders `reader` (or the demo riff when null) into options.output, which appears only
/// when the render completes. The plug-in must be inactive; it is left inactive.
RenderStats renderFile(HostedPlugin& plugin, const Options& options, AudioReader* reader, int format,
                       const std::atomic<bool>& stop);

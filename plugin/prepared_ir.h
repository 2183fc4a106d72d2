// A cabinet IR made ready for one session rate: what the audio thread plays.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/cabinet.h"
#include "plugin/dsp/partitioned_convolver.h"

struct PreparedIr {
    double fs = 0.0;                 // the session rate it was made for
    int32_t channels = 0;            // of the source; 0: no IR (an unload travels like a load)
    std::shared_ptr<const StoredIr> source;
    // The loudness match of each convolver: side channels, and the mid of a stereo IR.
    double gain = 1.0;
    double gainMid = 1.0;
    q729::PartitionedConvolver side[2]; // left/right output (a mono IR in both)
    q729::PartitionedConvolver mid;     // a stereo IR on a mono instance: (L + R) / 2
};

/// Resamples `ir` to `fs`, measures its loudness match and builds the convolvers for calls
/// of up to `maxBlock` frames. Null with a one-line message when memory or the resampler
/// fails. Not on the audio thread.
std::unique_ptr<PreparedIr> prepareIr(std::shared_ptr<const StoredIr> ir, double fs, size_t maxBlock,
                                      std::string& error);

/// The response one convolver of a prepared IR plays for source channel `ch` (0, 1, or 2 for
/// the mid), resampled to `fs`, before the loudness match.
std::vector<float> sessionResponse(const StoredIr& ir, int ch, double fs);

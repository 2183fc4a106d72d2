// The built-in demo input: a synthesized DI bass riff, so the tool works without a file.
#pragma once

#include <vector>

/// A mono riff in E at 110 BPM, plucked-string tones (harmonics with a pluck-position comb,
/// faster decay for higher ones), peaking at -6 dBFS. Deterministic for a given rate and length.
std::vector<float> demoRiff(double sampleRate, double seconds);

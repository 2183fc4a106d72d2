// The audio thread's share of the tuner: a copy of the input while it is open, and the
// optional mute of the output. Both return at once while the tuner is closed.
#pragma once

#include <cstdint>

#include "sdk/clap/clap.h"

struct TunerLink;

/// While the tuner is open, appends frames [0, n) of the input (the mean of its channels)
/// to the tuner's ring. Audio thread; no allocation, no lock.
void tunerFeed(TunerLink& t, const clap_audio_buffer& in, uint32_t n, double rate) noexcept;

/// Fades the output to silence while the tuner is open with its mute on, and back when
/// either ends (10 ms, no click). Call after the block's output is written.
void tunerMuteOutput(TunerLink& t, const clap_audio_buffer& out, uint32_t n, double rate) noexcept;

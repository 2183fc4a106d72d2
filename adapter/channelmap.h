// Conversions between VST3 speaker arrangements (64-bit speaker masks) and CLAP port layouts:
// surround channel maps, ambisonic configurations and plain channel counts.
#pragma once

#include <cstdint>

#include "sdk/clap/clap.h"

namespace Clap {

struct Vst3Channels {
    struct Row { uint64_t speakerBit; uint8_t clapPosition; };
    /// VST3 speaker bits 0-17 are CLAP positions 0-17; bits 24 and 25 are the top side pair.
    static const Row kSpeakers[20];

    /// OR of the speaker bits of a CLAP channel map; 0 when a position is unknown, when the
    /// channels are not in ascending speaker order, or for an empty map.
    static uint64_t arrangementFromChannelMap(const uint8_t* map, uint32_t count);
    /// CLAP positions of the set bits, lowest first; `map` needs room for popcount entries.
    /// False for an empty arrangement or a speaker CLAP cannot name.
    static bool channelMapFromArrangement(uint64_t arrangement, uint8_t* map);
    /// ACN/SN3D for the VST3 ambisonic arrangements of orders 1 to 7; false otherwise.
    static bool ambisonicConfigFromArrangement(uint64_t arrangement, clap_ambisonic_config* config);
    /// Orders 1 to 3 in ACN; 0 for anything else.
    static uint64_t arrangementFromAmbisonicConfig(const clap_ambisonic_config& config, uint32_t channels);
};

/// The arrangement a port of `channels` channels gets when its type says nothing more.
uint64_t arrangementForChannelCount(uint32_t channels);

/// Number of speakers in an arrangement.
inline uint32_t channelCountOf(uint64_t arrangement) {
    return static_cast<uint32_t>(__builtin_popcountll(arrangement));
}

constexpr uint64_t kArrMono = 0x80000;  // centre speaker alone
constexpr uint64_t kArrStereo = 0x3;    // left + right

} // namespace Clap

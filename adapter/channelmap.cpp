// Speaker arrangement conversions.
#include "adapter/channelmap.h"

namespace Clap {

// Both lookups below search these rows, one by position and one by bit, so each value may appear
// only once per column. Position 18 pairs with bit 24; bits 18 to 23 have no row and make a
// conversion fail.
const Vst3Channels::Row Vst3Channels::kSpeakers[20] = {
    {1ull << 0, 0},   {1ull << 1, 1},   {1ull << 2, 2},   {1ull << 3, 3},   {1ull << 4, 4},
    {1ull << 5, 5},   {1ull << 6, 6},   {1ull << 7, 7},   {1ull << 8, 8},   {1ull << 9, 9},
    {1ull << 10, 10}, {1ull << 11, 11}, {1ull << 12, 12}, {1ull << 13, 13}, {1ull << 14, 14},
    {1ull << 15, 15}, {1ull << 16, 16}, {1ull << 17, 17}, {1ull << 24, 18}, {1ull << 25, 19},
};

namespace {

// The VST3 ambisonic arrangements (orders 1 to 7) in ACN order.
constexpr uint64_t kAmbisonic[] = {
    0xF00000ull,          0x7C000F00000ull,      0x3FFC000F00000ull, 0x7FFFFC000F00000ull,
    0xFFFFFFFFFull,       0x1FFFFFFFFFFFFull,    ~0ull,
};

// Leaves `bit` untouched when the position has no row.
bool bitForPosition(uint8_t position, uint64_t& bit) {
    for (const auto& row : Vst3Channels::kSpeakers)
        if (row.clapPosition == position) { bit = row.speakerBit; return true; }
    return false;
}

bool positionForBit(uint64_t bit, uint8_t& position) {
    for (const auto& row : Vst3Channels::kSpeakers)
        if (row.speakerBit == bit) { position = row.clapPosition; return true; }
    return false;
}

} // namespace

// {0, 1, 2} gives 0x7, while {1, 0} gives 0.
uint64_t Vst3Channels::arrangementFromChannelMap(const uint8_t* map, uint32_t count) {
    if (!map || count == 0) return 0;
    uint64_t result = 0, previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t bit = 0;
        // A mask cannot record channel order, so only strictly rising bits are accepted. This also
        // rejects a position listed twice.
        if (!bitForPosition(map[i], bit) || bit <= previous) return 0;
        result |= bit;
        previous = bit;
    }
    return result;
}

// On false, `map` may already hold entries for the lower bits. kArrMono fails here, since its bit
// 19 has no row.
bool Vst3Channels::channelMapFromArrangement(uint64_t arrangement, uint8_t* map) {
    if (arrangement == 0 || !map) return false;
    uint32_t n = 0;
    for (int b = 0; b < 64; ++b) {
        const uint64_t bit = 1ull << b;
        if (!(arrangement & bit)) continue;
        uint8_t position = 0;
        if (!positionForBit(bit, position)) return false;
        map[n++] = position;
    }
    return true;
}

// The whole mask must match. `config` may be null when only the answer is wanted.
bool Vst3Channels::ambisonicConfigFromArrangement(uint64_t arrangement, clap_ambisonic_config* config) {
    for (uint64_t a : kAmbisonic) {
        if (a != arrangement) continue;
        if (config) {
            config->ordering = CLAP_AMBISONIC_ORDERING_ACN;
            config->normalization = CLAP_AMBISONIC_NORMALIZATION_SN3D;
        }
        return true;
    }
    return false;
}

// An ambisonic order n has (n + 1) squared channels, hence 4, 9 and 16. The normalization is not
// checked.
uint64_t Vst3Channels::arrangementFromAmbisonicConfig(const clap_ambisonic_config& config, uint32_t channels) {
    if (config.ordering != CLAP_AMBISONIC_ORDERING_ACN) return 0;
    switch (channels) {
    case 4: return kAmbisonic[0];
    case 9: return kAmbisonic[1];
    case 16: return kAmbisonic[2];
    default: return 0;
    }
}

// Each result up to 64 channels has as many bits set as there are channels; more than 64 gives 0.
// 0x37 skips bit 3, the LFE.
uint64_t arrangementForChannelCount(uint32_t channels) {
    switch (channels) {
    case 0: return 0;
    case 1: return kArrMono;
    case 2: return kArrStereo;
    case 5: return 0x37;  // L R C Ls Rs
    case 6: return 0x3F;  // L R C LFE Ls Rs
    case 7: return 0xF7;  // L R C Ls Rs Lc Rc
    case 8: return 0xFF;  // L R C LFE Ls Rs Lc Rc
    case 64: return ~0ull;
    // Sets the lowest bits: 4 channels give 0xF. A shift by 64 would be undefined, so 64 has its
    // own case.
    default: return channels < 64 ? (1ull << channels) - 1 : 0;
    }
}

} // namespace Clap

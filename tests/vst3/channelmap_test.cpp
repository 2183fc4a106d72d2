// Speaker arrangement conversions: port widths, CLAP surround maps and ambisonic layouts.
#include <gtest/gtest.h>

#include "adapter/channelmap.h"

namespace {

using Clap::Vst3Channels;

TEST(ChannelMap, ArrangementByChannelCount) {
    // Each speaker is one bit, so the number of set bits equals the channel count: 0x37 has five
    // and 0xF7 seven. Mono has a bit of its own, 19, instead of the left speaker's. 64 is written
    // as ~0 because shifting a 64-bit value by 64 is undefined, and 65 speakers do not fit, which
    // gives 0.
    const struct { uint32_t channels; uint64_t arrangement; } cases[] = {
        {0, 0},      {1, 0x80000}, {2, 0x3},  {3, 0x7},  {4, 0xF},   {5, 0x37},
        {6, 0x3F},   {7, 0xF7},    {8, 0xFF}, {9, 0x1FF}, {63, (1ull << 63) - 1},
        {64, ~0ull}, {65, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        EXPECT_EQ(Clap::arrangementForChannelCount(c.channels), c.arrangement);
    }
}

TEST(ChannelMap, ChannelMapToArrangement) {
    const uint8_t fiveOne[] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(Vst3Channels::arrangementFromChannelMap(fiveOne, 6), 0x3Full);
    // Positions 18 and 19 map to bits 24 and 25, not to bits of the same number: 0x3000000 plus
    // 0x3 for left and right.
    const uint8_t topSides[] = {0, 1, 18, 19};
    EXPECT_EQ(Vst3Channels::arrangementFromChannelMap(topSides, 4), 0x3000003ull);
    // A bit mask cannot carry an order, so only ascending maps can be converted; the rest give 0.
    const uint8_t descending[] = {1, 0};
    EXPECT_EQ(Vst3Channels::arrangementFromChannelMap(descending, 2), 0u);
    const uint8_t repeated[] = {0, 0};
    EXPECT_EQ(Vst3Channels::arrangementFromChannelMap(repeated, 2), 0u);
    const uint8_t unknown[] = {0, 20};
    EXPECT_EQ(Vst3Channels::arrangementFromChannelMap(unknown, 2), 0u);
    EXPECT_EQ(Vst3Channels::arrangementFromChannelMap(fiveOne, 0), 0u);
}

TEST(ChannelMap, ArrangementToChannelMap) {
    uint8_t map[64] = {};
    ASSERT_TRUE(Vst3Channels::channelMapFromArrangement(0x3000003ull, map));
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 1);
    EXPECT_EQ(map[2], 18);
    EXPECT_EQ(map[3], 19);
    EXPECT_FALSE(Vst3Channels::channelMapFromArrangement(0, map));
    EXPECT_FALSE(Vst3Channels::channelMapFromArrangement(1ull << 20, map)); // no CLAP position
}

TEST(ChannelMap, Ambisonics) {
    clap_ambisonic_config cfg{};
    // The first three masks have 4, 9 and 16 bits set, the channel counts (order + 1)² of orders 1
    // to 3.
    for (uint64_t a : {0xF00000ull, 0x7C000F00000ull, 0x3FFC000F00000ull, ~0ull}) {
        // Cleared each time, so that a result left from the previous mask cannot pass.
        cfg = {};
        EXPECT_TRUE(Vst3Channels::ambisonicConfigFromArrangement(a, &cfg));
        EXPECT_EQ(cfg.ordering, CLAP_AMBISONIC_ORDERING_ACN);
        EXPECT_EQ(cfg.normalization, CLAP_AMBISONIC_NORMALIZATION_SN3D);
    }
    EXPECT_FALSE(Vst3Channels::ambisonicConfigFromArrangement(0x3F, &cfg));

    const clap_ambisonic_config acn{CLAP_AMBISONIC_ORDERING_ACN, CLAP_AMBISONIC_NORMALIZATION_SN3D};
    const clap_ambisonic_config fuma{CLAP_AMBISONIC_ORDERING_FUMA, CLAP_AMBISONIC_NORMALIZATION_MAXN};
    EXPECT_EQ(Vst3Channels::arrangementFromAmbisonicConfig(acn, 4), 0xF00000ull);
    EXPECT_EQ(Vst3Channels::arrangementFromAmbisonicConfig(acn, 9), 0x7C000F00000ull);
    EXPECT_EQ(Vst3Channels::arrangementFromAmbisonicConfig(acn, 16), 0x3FFC000F00000ull);
    // 25 channels would be order 4, which gets no arrangement.
    EXPECT_EQ(Vst3Channels::arrangementFromAmbisonicConfig(acn, 25), 0u);
    EXPECT_EQ(Vst3Channels::arrangementFromAmbisonicConfig(fuma, 4), 0u);
}

} // namespace

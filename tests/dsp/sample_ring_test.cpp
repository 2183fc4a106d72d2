// The tuner's input ring: order across the wrap, a full ring dropping the newest samples, and
// one producer and one consumer thread seeing one unbroken sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "plugin/tuner_link.h"

namespace {

constexpr uint32_t CAP = SampleRing::CAPACITY;

TEST(SampleRing, KeepsOrderAcrossTheWrapAndDropsWhatDoesNotFit) {
    SampleRing ring;
    ASSERT_TRUE(ring.allocate());
    std::vector<float> out(CAP);
    float next = 0.0f, expect = 0.0f;
    // Offsets that straddle the end of the storage on the second and third round.
    for (uint32_t n : {CAP - 100, 300u, CAP - 7}) {
        EXPECT_EQ(ring.write(n, [&](uint32_t) { return next++; }), n);
        ASSERT_EQ(ring.read(out.data(), CAP), n);
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(out[i], expect++) << i;
    }
    // Full: the oldest stay, the newest are counted as dropped.
    const uint64_t before = ring.written();
    EXPECT_EQ(ring.write(CAP + 50, [&](uint32_t i) { return float(i); }), CAP);
    EXPECT_EQ(ring.write(10, [](uint32_t) { return -1.0f; }), 0u);
    EXPECT_EQ(ring.dropped(), 60u);
    EXPECT_EQ(ring.written() - before, CAP);
    ASSERT_EQ(ring.read(out.data(), 3), 3u);
    EXPECT_EQ(out[2], 2.0f);
    ring.skipAll();
    EXPECT_EQ(ring.read(out.data(), CAP), 0u);
}

TEST(SampleRing, OneProducerOneConsumerSeeOneSequence) {
    SampleRing ring;
    ASSERT_TRUE(ring.allocate());
    constexpr uint32_t TOTAL = 2'000'000; // floats hold these integers exactly
    std::thread producer([&] {
        uint32_t v = 0;
        while (v < TOTAL) {
            const uint32_t n = std::min(512u, TOTAL - v);
            v += ring.write(n, [&](uint32_t i) { return float(v + i); });
        }
    });
    std::vector<float> buf(4096);
    uint32_t expect = 0;
    bool ordered = true;
    while (expect < TOTAL && ordered) {
        const uint32_t got = ring.read(buf.data(), 4096);
        for (uint32_t i = 0; i < got; ++i) ordered = ordered && buf[i] == float(expect++);
        if (got == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(ordered) << "broken at " << expect;
    EXPECT_EQ(ring.written(), uint64_t(TOTAL));
}

} // namespace

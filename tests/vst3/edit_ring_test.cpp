// The edit ring keeps the plug-in's gesture order across any number of rounds, wraps around,
// and when flooded drops value messages before it would drop a gesture's begin or end.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "adapter/edit_ring.h"

namespace {

clap_event_param_value valueEvent(uint32_t id, double v) {
    clap_event_param_value ev{};
    ev.header.size = sizeof(ev);
    ev.header.type = CLAP_EVENT_PARAM_VALUE;
    ev.param_id = id;
    ev.value = v;
    return ev;
}

TEST(EditRing, KeepsOrderAndWrapsAround) {
    auto ring = std::make_unique<Clap::EditRing>();
    Clap::EditMessage m;
    EXPECT_FALSE(ring->pop(m));
    // Three laps of the ring, draining after every gesture.
    for (int lap = 0; lap < 3 * 8192 / 4; ++lap) {
        ASSERT_TRUE(ring->pushBegin(7));
        ASSERT_TRUE(ring->pushPerform(valueEvent(7, lap)));
        ASSERT_TRUE(ring->pushPerform(valueEvent(7, lap + 0.5)));
        ASSERT_TRUE(ring->pushEnd(7));
        ASSERT_TRUE(ring->pop(m));
        EXPECT_EQ(m.kind, Clap::EditMessage::kBegin);
        EXPECT_EQ(m.vstId, 7u);
        ASSERT_TRUE(ring->pop(m));
        EXPECT_EQ(m.kind, Clap::EditMessage::kPerform);
        EXPECT_EQ(m.event.value, lap);
        ASSERT_TRUE(ring->pop(m));
        EXPECT_EQ(m.event.value, lap + 0.5);
        ASSERT_TRUE(ring->pop(m));
        EXPECT_EQ(m.kind, Clap::EditMessage::kEnd);
    }
    EXPECT_TRUE(ring->empty());
    EXPECT_EQ(ring->droppedCount(), 0u);
}

TEST(EditRing, FloodDropsValuesButKeepsGestureEnds) {
    auto ring = std::make_unique<Clap::EditRing>();
    ASSERT_TRUE(ring->pushBegin(3));
    for (int i = 0; i < 20000; ++i) ring->pushPerform(valueEvent(3, i));
    EXPECT_TRUE(ring->pushEnd(3));
    EXPECT_GT(ring->droppedCount(), 0u);

    Clap::EditMessage m;
    std::vector<uint64_t> kinds;
    double lastValue = -1;
    while (ring->pop(m)) {
        kinds.push_back(m.kind);
        if (m.kind == Clap::EditMessage::kPerform) {
            EXPECT_GT(m.event.value, lastValue); // survivors stay in order
            lastValue = m.event.value;
        }
    }
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds.front(), Clap::EditMessage::kBegin);
    EXPECT_EQ(kinds.back(), Clap::EditMessage::kEnd);
    EXPECT_LT(kinds.size(), 8192u);
}

TEST(EditRing, OneWriterOneReaderAcrossThreads) {
    auto ring = std::make_unique<Clap::EditRing>();
    constexpr int kCount = 200000;
    std::thread writer([&] {
        for (int i = 0; i < kCount;) {
            if (ring->pushPerform(valueEvent(1, i))) ++i;
            else std::this_thread::yield();
        }
    });
    int expected = 0;
    Clap::EditMessage m;
    while (expected < kCount) {
        if (!ring->pop(m)) { std::this_thread::yield(); continue; }
        ASSERT_EQ(m.event.value, expected);
        ++expected;
    }
    writer.join();
    // The writer's own retries are counted as drops; none of them was lost.
    EXPECT_TRUE(ring->empty());
}

} // namespace

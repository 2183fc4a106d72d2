// Guards the test host itself: a broken helper would make every other test lie.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/host/alloc_counter.h"
#include "tests/host/clap_test_host.h"

namespace {

TEST(TestHost, MemoryStreamsInjectShortTransfersAndFailures) {
    // The failing call is counted from 0, so it is the third write. The cap of 3 cuts the first
    // write to "abc", the caller sends "def" again, and the refused "x" adds nothing to data.
    th::MemOStream os({/*maxChunk*/ 3, /*failAtCall*/ 2, /*failResult*/ 0});
    const clap_ostream* o = os.stream();
    EXPECT_EQ(o->write(o, "abcdef", 6), 3);
    EXPECT_EQ(o->write(o, "def", 3), 3);
    EXPECT_EQ(o->write(o, "x", 1), 0);
    EXPECT_EQ(os.data, "abcdef");

    // Call 1 fails without moving the read position: the reads give "he", the error, "ll", "o" and
    // then 0 for the end.
    th::MemIStream is("hello", {2, 1, -1});
    const clap_istream* i = is.stream();
    char buf[8];
    EXPECT_EQ(i->read(i, buf, 8), 2);
    EXPECT_EQ(i->read(i, buf, 8), -1);
    EXPECT_EQ(i->read(i, buf, 8), 2);
    EXPECT_EQ(i->read(i, buf, 8), 1);
    EXPECT_EQ(i->read(i, buf, 8), 0);
}

TEST(TestHost, EventListsCarryWhatWasAddedAndPushed) {
    th::InputEvents in;
    in.addParam(3, 7.5, 12);
    const clap_input_events* l = in.list();
    ASSERT_EQ(l->size(l), 1u);
    auto* ev = reinterpret_cast<const clap_event_param_value*>(l->get(l, 0));
    // The 16-byte header, the id, cookie, note address and value make 56 with padding, where
    // pointers take 8 bytes.
    EXPECT_EQ(ev->header.size, 56u);
    EXPECT_EQ(ev->header.time, 12u);
    EXPECT_EQ(ev->param_id, 3u);
    EXPECT_EQ(ev->value, 7.5);
    EXPECT_EQ(l->get(l, 1), nullptr);

    th::OutputEvents out;
    const clap_output_events* o = out.list();
    EXPECT_TRUE(o->try_push(o, &ev->header));
    // Size 20 is the 16-byte header plus the 4-byte parameter id.
    clap_event_param_gesture g{{20, 0, 0, CLAP_EVENT_PARAM_GESTURE_END, 0}, 3};
    EXPECT_TRUE(o->try_push(o, &g.header));
    EXPECT_EQ(out.describe(), "value 3=7.5, end 3");
    out.refuse = true;
    EXPECT_FALSE(o->try_push(o, &g.header));
}

TEST(TestHost, AudioBuffersOfEveryShape) {
    th::Audio a({{1, 32}, {2, 64}}, {{2, 0}}, 16);
    ASSERT_EQ(a.inputCount(), 2u);
    EXPECT_NE(a.inputs()[0].data32, nullptr);
    EXPECT_EQ(a.inputs()[0].data64, nullptr);
    EXPECT_EQ(a.inputs()[1].data32, nullptr);
    EXPECT_NE(a.inputs()[1].data64, nullptr);
    EXPECT_EQ(a.outputs()[0].data32, nullptr);
    EXPECT_EQ(a.outputs()[0].data64, nullptr);
    // The highest valid indexes: channel 1 of 2, frame 15 of 16.
    a.setIn(1, 1, 15, 0.25);
    EXPECT_EQ(a.inputs()[1].data64[1][15], 0.25);
}

TEST(TestHost, LoadsTheModuleAndRecordsHostCalls) {
    th::Module mod;
    th::TestHost host;
    {
        // The inner scope ends the instance before the checks, so that calls made during its
        // destruction are recorded too.
        th::Instance plug(mod, host);
        EXPECT_STREQ(plug.plugin()->desc->id, mod.descriptor()->id);
    }
    // Destroy asks for the timer support; nothing else happens in a bare lifecycle.
    EXPECT_EQ(host.callsBesidesQueries(), 0);
    // Has to stop the test on failure, since front() of an empty vector is undefined.
    ASSERT_FALSE(host.queries.empty());
    EXPECT_EQ(host.queries.front(), CLAP_EXT_TIMER_SUPPORT);
}

TEST(AllocCounter, SeesAllocationsOfTheLoadedModule) {
    th::Module mod;
    th::TestHost host;
    th::Instance plug(mod, host);
    uint64_t n = 0;
    {
        th::AllocScope scope;
        EXPECT_TRUE(plug.loadState("4=3\n" + std::string(300, ' '))); // the loader gathers text in a string
        n = scope.count();
    }
    EXPECT_GT(n, 0u);
    {
        th::AllocScope scope;
        auto p = std::make_unique<int>(1);
        void* (*volatile mallocFn)(size_t) = std::malloc; // keeps the pair from being optimised out
        void* m = mallocFn(8);
        std::free(m);
        // make_unique gives one allocation, the direct malloc a second where malloc is counted.
        // The free does not lower the number: it counts allocations made, not blocks still held.
        EXPECT_EQ(scope.count(), th::countsMalloc() ? 2u : 1u);
    }
}

} // namespace

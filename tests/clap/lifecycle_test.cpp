// Guards the instance lifecycle through dlopen: destroy in any state, repeated activation,
// and the answers of process outside the active state.
#include <cmath>
#include <limits>

#include "tests/clap/fixture.h"
#include "tests/host/alloc_counter.h"

namespace {

using Lifecycle = ct::Core;

TEST(LifecycleBare, CreateDestroyOnlyAsksForTimerSupport) {
    th::TestHost host;
    {
        th::Instance plug(ct::module(), host);
    }
    EXPECT_EQ(host.queries, (std::vector<std::string>{"clap.timer-support"}));
    EXPECT_EQ(host.callsBesidesQueries(), 0);
}

TEST(LifecycleBare, HostWithoutExtensionsOrCallbacks) {
    clap_host bare{};
    bare.clap_version = CLAP_VERSION;
    bare.name = "bare";
    bare.version = "0";
    const clap_plugin_factory* f = ct::module().factory();
    const clap_plugin* p = f->create_plugin(f, &bare, ct::module().descriptor()->id);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->init(p));
    EXPECT_TRUE(p->activate(p, 44100, 1, 256));
    p->destroy(p); // active, no get_extension: still clean
}

TEST_F(Lifecycle, DestroyWhileActiveAndActivateTwice) {
    EXPECT_TRUE(plug->activate(48000, 1, 512));
    EXPECT_TRUE(p()->activate(p(), 44100, 1, 2048)); // again, without deactivate
    EXPECT_TRUE(plug->start());
    plug->reset();
    plug->stop();
    // The instance is destroyed active by the fixture; ASan checks that nothing leaks.
}

TEST_F(Lifecycle, ProcessWhileInactiveIsSilentForEveryBufferShape) {
    th::Audio audio({{2, 32}}, {{2, 32}, {1, 64}, {2, 0}}, 128);
    audio.fillIn(0.5);
    audio.fillOut(0.25);
    EXPECT_EQ(plug->process(audio, 100, nullptr, nullptr), CLAP_PROCESS_CONTINUE);
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(audio.out(0, 0, i), 0.0);
        EXPECT_EQ(audio.out(0, 1, i), 0.0);
        EXPECT_EQ(audio.out(1, 0, i), 0.0);
    }
    EXPECT_EQ(audio.out(0, 0, 100), 0.25); // only the block's frames are written
    clap_process none{};
    none.frames_count = 64;
    EXPECT_EQ(plug->processRaw(none), CLAP_PROCESS_CONTINUE); // no ports, no lists
    EXPECT_EQ(p()->process(p(), nullptr), CLAP_PROCESS_CONTINUE);
}

TEST_F(Lifecycle, ParamFlushWhileInactiveAppliesHostValues) {
    th::InputEvents in;
    in.addParam(P_OUTPUT_LEVEL, -20);
    params().flush(p(), in.list(), nullptr);
    EXPECT_EQ(plug->value(P_OUTPUT_LEVEL), -20.0);
    params().flush(p(), nullptr, nullptr);
}

} // namespace

namespace {

// Memory exhaustion at every allocation of create and activate: a defined answer each time,
// never an exception through the C boundary, and nothing leaked (checked by the ASan run).
TEST(LifecycleMemory, CreateAndActivateUnderExhaustion) {
    const clap_plugin_factory* f = ct::module().factory();
    const char* id = ct::module().descriptor()->id;
    th::TestHost host;
    bool created = false;
    for (uint64_t k = 0; k < 64 && !created; ++k) {
        const clap_plugin* p = nullptr;
        {
            th::AllocFailScope fail(k);
            p = f->create_plugin(f, host.host(), id);
        }
        if (k == 0) {
            EXPECT_EQ(p, nullptr);
        }
        if (p) {
            created = true;
            p->destroy(p);
        }
    }
    EXPECT_TRUE(created);

    bool activated = false;
    for (uint64_t k = 0; k < 1024 && !activated; ++k) {
        th::Instance plug(ct::module(), host);
        bool ok;
        {
            th::AllocFailScope fail(k);
            ok = plug.activate(48000, 1, 512);
        }
        if (k == 0) {
            EXPECT_FALSE(ok);
        }
        if (ok) {
            activated = true;
            th::Audio audio({{2, 32}}, {{2, 32}}, 64);
            audio.fillIn(0.1);
            EXPECT_TRUE(plug.start());
            EXPECT_EQ(plug.process(audio, 64), CLAP_PROCESS_CONTINUE);
        } else {
            th::Audio audio({{2, 32}}, {{2, 32}}, 64);
            audio.fillOut(0.5);
            EXPECT_EQ(plug.process(audio, 64), CLAP_PROCESS_CONTINUE); // inactive: silence
            EXPECT_EQ(audio.out(0, 0, 0), 0.0);
        }
    }
    EXPECT_TRUE(activated);
}

TEST(LifecycleBare, ActivateRefusesAnUnusableSampleRate) {
    th::TestHost host;
    th::Instance plug(ct::module(), host);
    for (double rate : {0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(plug.activate(rate, 1, 512)) << rate;
    EXPECT_TRUE(plug.activate(8000.0, 1, 512));
}

} // namespace

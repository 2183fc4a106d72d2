// The idle thread: ticks at its period without busy-waiting, skips instances that have their
// own run loop, never calls an instance after detach, and stops and restarts cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "adapter/linux.h"

namespace {

struct Counter : os::IPlugObject {
    std::atomic<int> calls{0};
    std::atomic<bool> ownSource{false};
    std::atomic<bool> detached{false};
    std::atomic<bool> calledAfterDetach{false};
    void onIdle() override {
        if (detached) calledAfterDetach = true;
        ++calls;
    }
    bool hasOwnIdleSource() const override { return ownSource; }
};

using namespace std::chrono_literals;

TEST(IdleService, TicksAtTenMillisecondsWithoutBusyWaiting) {
    os::LinuxHelper helper;
    Counter c;
    helper.attach(&c);
    std::this_thread::sleep_for(200ms);
    helper.detach(&c);
    // Each round sets a fresh 10 ms deadline, so 200 ms can hold at most ~20 rounds.
    EXPECT_GE(c.calls.load(), 1);
    EXPECT_LE(c.calls.load(), 21);
    helper.stop();
    EXPECT_FALSE(helper.isRunning());
}

TEST(IdleService, InstanceWithOwnRunLoopIsLeftAlone) {
    os::LinuxHelper helper;
    Counter served, own;
    own.ownSource = true;
    helper.attach(&own);
    helper.attach(&served);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(own.calls.load(), 0);
    EXPECT_GE(served.calls.load(), 1);
    // Losing the run loop hands the instance back to the thread.
    own.ownSource = false;
    helper.idleSourceChanged();
    std::this_thread::sleep_for(60ms);
    EXPECT_GE(own.calls.load(), 1);
    helper.stop();
}

TEST(IdleService, DetachWaitsForTheRoundAndEndsCalls) {
    os::LinuxHelper helper;
    Counter c;
    for (int i = 0; i < 20; ++i) {
        helper.attach(&c);
        std::this_thread::sleep_for(3ms);
        helper.detach(&c);
        c.detached = true;
        std::this_thread::sleep_for(12ms);
        EXPECT_FALSE(c.calledAfterDetach.load());
        c.detached = false;
    }
    helper.stop();
}

TEST(IdleService, StopJoinsAndAttachRestarts) {
    os::LinuxHelper helper;
    helper.stop(); // never started: harmless
    Counter c;
    helper.attach(&c);
    EXPECT_TRUE(helper.isRunning());
    helper.stop();
    EXPECT_FALSE(helper.isRunning());
    const int before = c.calls.load();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(c.calls.load(), before); // stopped means no more rounds, even while listed
    helper.attach(&c);                 // a new instance after a module re-entry
    EXPECT_TRUE(helper.isRunning());
    std::this_thread::sleep_for(40ms);
    EXPECT_GT(c.calls.load(), before);
    helper.stop();
}

TEST(IdleService, ModulePathHelpersNameTheTestBinary) {
    // Linked statically into this executable, the adapter's own path is the executable's.
    EXPECT_FALSE(os::getPluginPath().empty());
    EXPECT_EQ(os::getBinaryName(), "vst3_unit_tests");
    EXPECT_EQ(os::getParentFolderName(), "vst3");
}

} // namespace

extern "C" bool ModuleEntry(void*) noexcept;
extern "C" bool ModuleExit() noexcept;

namespace {

TEST(IdleService, LastModuleExitStopsTheThread) {
    Counter c;
    ASSERT_TRUE(ModuleEntry(nullptr));
    os::attach(&c);
    EXPECT_TRUE(os::gLinuxHelper.isRunning());
    os::detach(&c);
    EXPECT_TRUE(ModuleExit());
    EXPECT_FALSE(os::gLinuxHelper.isRunning());
}

} // namespace

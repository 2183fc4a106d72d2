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

// Waits for an idle round to have happened. The deadline is generous because a loaded CI
// machine may not schedule the idle thread for a while; only the outcome is checked.
bool waitForCalls(const Counter& c, int atLeast) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (c.calls.load() < atLeast) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(IdleService, TicksAtTenMillisecondsWithoutBusyWaiting) {
    os::LinuxHelper helper;
    Counter c;
    helper.attach(&c);
    ASSERT_TRUE(waitForCalls(c, 1));
    std::this_thread::sleep_for(200ms);
    helper.detach(&c);
    // Each round sets a fresh 10 ms deadline, so the wait plus 200 ms can hold at most ~21 rounds
    // after the first one (more would mean a busy loop).
    EXPECT_LE(c.calls.load(), 22);
    helper.stop();
    EXPECT_FALSE(helper.isRunning());
}

TEST(IdleService, InstanceWithOwnRunLoopIsLeftAlone) {
    os::LinuxHelper helper;
    Counter served, own;
    own.ownSource = true;
    helper.attach(&own);
    helper.attach(&served);
    EXPECT_TRUE(waitForCalls(served, 2));
    EXPECT_EQ(own.calls.load(), 0);
    // Losing the run loop hands the instance back to the thread.
    own.ownSource = false;
    helper.idleSourceChanged();
    EXPECT_TRUE(waitForCalls(own, 1));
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
    EXPECT_TRUE(waitForCalls(c, before + 1));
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

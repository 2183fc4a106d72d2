// Values a careless or hostile host may hand the module, through the loaded module: numbers
// that are not numbers, view rectangles at the ends of the 32-bit range, sample rates that
// throw the steady time to the end of the 64-bit range. Run under UBSan in the sanitizer pass.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/vst3/fake_plugin.h"
#include "tests/vst3/host_objects.h"
#include "tests/vst3/vst3_module.h"

namespace Steinberg { // found by argument lookup from gtest's comparisons
inline bool operator==(const ViewRect& a, const ViewRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& o, const ViewRect& r) {
    return o << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
} // namespace Steinberg

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(HostileValues, NonFiniteParameterValuesAreRefusedAndTheOldValueKept) {
    vh::Module mod(Q729_VST3_PATH);
    vh::Instance inst(mod);
    vh::Application app(u"Hostile Host");
    ASSERT_EQ(inst.component->initialize(&app), kResultOk);
    const int32 count = inst.controller->getParameterCount();
    ASSERT_GE(count, 16);
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(inst.controller->getParameterInfo(i, info), kResultOk);
        const double before = inst.controller->getParamNormalized(info.id);
        for (const double v : {kNaN, kInf, -kInf}) {
            EXPECT_NE(inst.controller->setParamNormalized(info.id, v), kResultOk) << "id " << info.id << " value " << v;
            EXPECT_EQ(inst.controller->getParamNormalized(info.id), before) << "id " << info.id << " value " << v;
        }
    }
    inst.component->terminate();
}

struct FakeModule : ::testing::Test {
    vh::Module mod{FAKE_VST3_PATH};
    fake::Control* c = mod.symbol<fake::Control*()>("fake_control")();
    vh::Application app{u"Hostile Host"};
    std::unique_ptr<vh::Instance> inst;

    void SetUp() override {
        mod.symbol<void()>("fake_reset")();
        c->gui = true;
    }
    void start() {
        inst = std::make_unique<vh::Instance>(mod);
        ASSERT_EQ(inst->component->initialize(&app), kResultOk);
    }
    void TearDown() override {
        if (!inst) return;
        inst->processor->setProcessing(false);
        inst->component->setActive(false);
        inst->component->terminate();
        inst.reset();
    }
    std::string lastGuiCall() {
        std::lock_guard<std::mutex> g(c->lock);
        return c->guiCalls.empty() ? std::string() : c->guiCalls.back();
    }
};


// Sizes are worked out in 64 bits and held to 65535 (the largest the plug-in may ask for);
// a rectangle whose size would end past INT32_MAX moves back. The plug-in here keeps 2:1.
TEST_F(FakeModule, ExtremeViewRectanglesAreComputedIn64BitsAndClamped) {
    enum Call { Check, Size, Get };
    struct Row {
        const char* what;
        Call call;
        ViewRect in, out;
        const char* setSize; // what the plug-in was given by onSize, or null
    };
    const Row rows[] = {
        {"extent past INT32_MAX", Check, {-INT32_MAX, 0, 1, 100}, {-INT32_MAX, 0, -INT32_MAX + 65535, 32767}, nullptr},
        {"ends at INT32_MAX", Check, {INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX},
         {INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX - 5}, nullptr},
        {"reversed corners", Check, {100, 100, -100, -100}, {100, 100, 100, 100}, nullptr},
        {"whole range", Size, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
         {INT32_MIN, INT32_MIN, INT32_MIN + 65535, INT32_MIN + 32767}, "set_size 65535x32767"},
        {"near INT32_MAX", Size, {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX},
         {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX - 1}, "set_size 1x0"},
        {"size moved back", Get, {INT32_MAX - 5, INT32_MAX - 5, 0, 0},
         {INT32_MAX - 65535, INT32_MAX - 40000, INT32_MAX, INT32_MAX}, nullptr},
    };
    start();
    IPlugView* view = inst->controller->createView("editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(42)), "X11EmbedWindowID"), kResultOk);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ViewRect r = row.in;
        switch (row.call) {
        case Check: EXPECT_EQ(view->checkSizeConstraint(&r), kResultOk); break;
        case Size:
            EXPECT_EQ(view->onSize(&r), kResultOk);
            EXPECT_EQ(lastGuiCall(), row.setSize);
            EXPECT_EQ(view->getSize(&r), kResultOk); // the plug-in's new size at the host's corner
            break;
        case Get:
            c->guiWidth = 70000; // more than any size handed over
            c->guiHeight = 40000;
            EXPECT_EQ(view->getSize(&r), kResultOk);
            break;
        }
        EXPECT_EQ(r, row.out);
    }
    view->release();
}

// The steady time is a sample counter that a real-time pause moves on by the pause. With an
// absurd sample rate it stops at INT64_MAX; without a usable one it stays contiguous.
TEST_F(FakeModule, SteadyTimeSaturatesInsteadOfOverflowing) {
    struct Row {
        const char* what;
        double rate;
        std::vector<int64_t> expected;
    };
    const Row rows[] = {
        {"1e300 Hz", 1e300, {0, INT64_MAX, INT64_MAX}},
        {"infinite rate", kInf, {0, INT64_MAX, INT64_MAX}},
        {"4e19 Hz", 4e19, {0, INT64_MAX, INT64_MAX}},
        {"NaN rate", kNaN, {0, 32, 64}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mod.symbol<void()>("fake_reset")();
        start();
        ProcessSetup setup{kRealtime, kSample32, 32, row.rate};
        ASSERT_EQ(inst->processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(inst->component->setActive(true), kResultOk);
        ASSERT_EQ(inst->processor->setProcessing(true), kResultOk);
        vh::Block block(32);
        EXPECT_EQ(inst->processor->process(block.data), kResultOk);
        std::this_thread::sleep_for(250ms); // a pause of the host's stream
        EXPECT_EQ(inst->processor->process(block.data), kResultOk);
        EXPECT_EQ(inst->processor->process(block.data), kResultOk);
        std::vector<int64_t> seen;
        {
            std::lock_guard<std::mutex> g(c->lock);
            seen = c->steadyTimes;
        }
        EXPECT_EQ(seen, row.expected);
        TearDown();
    }
}

} // namespace

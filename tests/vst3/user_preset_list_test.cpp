// User presets in the VST3 program list: factory presets first, then the user folder's; a
// preset saved, renamed or deleted by another instance (the CLAP module here, as a second
// plug-in or the standalone program would) reaches the list and the host is told.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "plugin/ext_user_presets.h"
#include "plugin/factory_presets.h"
#include "plugin/params_table.h"
#include "tests/host/clap_test_host.h"
#include "tests/vst3/host_objects.h"
#include "tests/vst3/vst3_module.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace fs = std::filesystem;

std::string utf8(const String128 s) {
    std::string out;
    for (const char16_t* c = reinterpret_cast<const char16_t*>(s); *c; ++c) out += char(*c); // ASCII names
    return out;
}

bool waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

struct UserPresetList : ::testing::Test {
    fs::path home;
    void SetUp() override {
        char tmpl[] = "/tmp/q729-vst3-up-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        home = tmpl;
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(home); }
};

TEST_F(UserPresetList, SavesRenamesAndDeletesElsewhereReachTheListAndTheHost) {
    vh::Module mod{Q729_VST3_PATH};
    vh::Application app{u"Test Host"};
    vh::ComponentHandler3 handler;
    vh::Instance inst(mod);
    ASSERT_EQ(inst.component->initialize(&app), kResultOk);
    inst.controller->setComponentHandler(&handler);
    const int32 n = factoryPresetCount();
    ProgramListInfo list{};
    ASSERT_EQ(inst.units->getProgramListInfo(0, list), kResultOk);
    ASSERT_EQ(list.programCount, n);
    // Playing, as in a session: the adapter's idle round serves an active instance.
    ProcessSetup setup{kRealtime, kSample32, 256, 48000};
    inst.processor->setupProcessing(setup);
    inst.component->setActive(true);
    inst.processor->setProcessing(true);

    // Another instance saves its sound as a user preset.
    th::Module clap;
    th::TestHost host;
    th::Instance other(clap, host);
    ASSERT_TRUE(other.loadState("4=2.5\n2=7\n"));
    auto* up = other.ext<q729_plugin_user_presets>(CLAP_EXT_Q729_USER_PRESETS);
    char error[256] = "";
    ASSERT_TRUE(up->save(other.plugin(), "Late night", false, error, sizeof error)) << error;

    auto countIs = [&](int32 want) {
        return inst.units->getProgramListInfo(0, list) == kResultOk && list.programCount == want;
    };
    ASSERT_TRUE(waitFor([&] { return countIs(n + 1) && !handler.programListChangesSeen().empty(); }));
    EXPECT_EQ(handler.programListChangesSeen().back().first, list.id);
    String128 name{};
    ASSERT_EQ(inst.units->getProgramName(list.id, n, name), kResultOk);
    EXPECT_EQ(utf8(name), "User / Late night");
    ASSERT_EQ(inst.units->getProgramName(list.id, 0, name), kResultOk);
    EXPECT_EQ(utf8(name), std::string("Factory / ") + factoryPreset(0)->name);
    ParameterInfo selector{};
    ASSERT_EQ(inst.controller->getParameterInfo(PD_COUNT, selector), kResultOk);
    EXPECT_EQ(selector.stepCount, n);

    // Choosing it loads its values.
    vh::ParamChanges changes;
    int32 index = 0;
    changes.addParameterData(selector.id, index)->addPoint(0, 1.0, index);
    vh::Block block(256);
    block.data.inputParameterChanges = &changes;
    ASSERT_EQ(inst.processor->process(block.data), kResultOk);
    EXPECT_TRUE(waitFor([&] { return inst.controller->getParamNormalized(P_BASS) == 0.25; }));
    EXPECT_DOUBLE_EQ(inst.controller->getParamNormalized(P_TREBLE), 0.7);

    // A rename keeps the count and changes the name; the host hears of it again.
    const size_t seen = handler.programListChangesSeen().size();
    char path[4096];
    ASSERT_TRUE(up->current(other.plugin(), path, sizeof path));
    ASSERT_TRUE(up->rename(other.plugin(), path, "After hours", error, sizeof error)) << error;
    ASSERT_TRUE(waitFor([&] {
        return inst.units->getProgramName(list.id, n, name) == kResultOk && utf8(name) == "User / After hours";
    }));
    EXPECT_TRUE(waitFor([&] { return handler.programListChangesSeen().size() > seen; }));

    const std::string renamed = (home / "sorvane-q729/presets/After hours.q729preset").string();
    ASSERT_TRUE(up->remove(other.plugin(), renamed.c_str(), error, sizeof error)) << error;
    EXPECT_TRUE(waitFor([&] { return countIs(n); }));
    EXPECT_EQ(inst.units->getProgramName(list.id, n, name), kResultFalse);

    inst.processor->setProcessing(false);
    inst.component->setActive(false);
    inst.controller->setComponentHandler(nullptr);
    inst.component->terminate();
}

} // namespace

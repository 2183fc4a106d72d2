// The factory presets through the VST3 entry: the program list is complete when the host first
// asks (before activation), names each preset, and the selector loads them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "plugin/factory_presets.h"
#include "plugin/params_table.h"
#include "tests/vst3/host_objects.h"
#include "tests/vst3/vst3_module.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::u16string utf16(const char* s) {
    std::u16string out;
    // Going through unsigned char keeps a byte above 127 from being sign-extended into a wrong
    // code unit.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(s); *c; ++c) out += char16_t(*c); // ASCII names
    return out;
}

// Members are destroyed in reverse order, so the module is unloaded last. The instance is a local
// of each test body and is gone before the handler and application it was given.
struct PresetSelector : ::testing::Test {
    vh::Module mod{Q729_VST3_PATH};
    vh::Application app{u"Test Host"};
    vh::ComponentHandler2 handler;
};

// Runs after initialize alone, without setActive, so the list cannot depend on activation. It then
// checks that list, root unit and selector parameter agree on one id and one order.
TEST_F(PresetSelector, TheProgramListIsCompleteAtTheFirstQueryAndNamesThePresets) {
    vh::Instance inst(mod);
    ASSERT_EQ(inst.component->initialize(&app), kResultOk);
    const int32 n = factoryPresetCount();
    ASSERT_EQ(inst.units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(inst.units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(std::u16string(list.name), u"Presets");
    EXPECT_EQ(list.programCount, n);
    EXPECT_EQ(inst.units->getProgramListInfo(1, list), kResultFalse);
    UnitInfo root{};
    ASSERT_EQ(inst.units->getUnitInfo(0, root), kResultOk);
    EXPECT_EQ(root.programListId, list.id);

    // PD_COUNT is used as a parameter index here, not as an id; the id found there has to equal
    // the list's.
    ParameterInfo selector{};
    ASSERT_EQ(inst.controller->getParameterInfo(PD_COUNT, selector), kResultOk);
    EXPECT_EQ(selector.id, ParamID(list.id));
    EXPECT_EQ(selector.flags, ParameterInfo::kIsProgramChange | ParameterInfo::kIsList);
    // A list of n programs has n - 1 steps between them: with 5 presets, stepCount is 4 and the
    // positions are 0, 0.25, 0.5, 0.75 and 1.
    EXPECT_EQ(selector.stepCount, n - 1);
    for (int32 i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        String128 name{};
        ASSERT_EQ(inst.units->getProgramName(list.id, i, name), kResultOk);
        EXPECT_EQ(std::u16string(name), utf16(factoryPreset(i)->name));
        // The position of program i, so i = 2 of 5 gives 0.5. The formula needs at least two
        // presets.
        const double normalized = double(i) / (n - 1);
        String128 text{};
        ASSERT_EQ(inst.controller->getParamStringByValue(selector.id, normalized, text), kResultOk);
        EXPECT_EQ(std::u16string(text), std::u16string(name)); // the preset, not "Program N"
        // Starts outside the normalized range, so a call that reports success without writing a
        // value is caught.
        ParamValue back = -1;
        ASSERT_EQ(inst.controller->getParamValueByString(selector.id, name, back), kResultOk);
        EXPECT_DOUBLE_EQ(back, normalized);
    }
    String128 none{};
    EXPECT_EQ(inst.units->getProgramName(list.id, n, none), kResultFalse);
    EXPECT_EQ(inst.units->getProgramName(list.id, -1, none), kResultFalse);
    inst.component->terminate();
}

// Follows one change through the layers: the host's parameter queue, process, the idle round that
// loads the preset, then the controller values, the restart message and the saved state.
TEST_F(PresetSelector, MovingTheSelectorLoadsThePresetAndTellsTheHost) {
    vh::Instance inst(mod);
    ASSERT_EQ(inst.component->initialize(&app), kResultOk);
    // Set before the block is processed, so the restart request has somewhere to be recorded.
    inst.controller->setComponentHandler(&handler);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000};
    inst.processor->setupProcessing(setup);
    inst.component->setActive(true);
    inst.processor->setProcessing(true);
    // Kept to show below that loading a preset leaves the instrument level as the player set it.
    const double levelBefore = inst.controller->getParamNormalized(P_INSTRUMENT_LEVEL);

    const int32 dub = factoryPresetByKey("dub-sub");
    ParameterInfo selector{};
    ASSERT_EQ(inst.controller->getParameterInfo(PD_COUNT, selector), kResultOk);
    vh::ParamChanges changes;
    int32 index = 0;
    // The preset's index divided by the step count is the selector position that stands for it,
    // sent at the first sample of the block.
    changes.addParameterData(selector.id, index)->addPoint(0, double(dub) / selector.stepCount, index);
    vh::Block block(256);
    block.data.inputParameterChanges = &changes;
    ASSERT_EQ(inst.processor->process(block.data), kResultOk);

    // The idle round loads it; the host hears of the new values.
    const double bass = factoryPreset(dub)->tone.bass / 10.0;
    // One deadline covers both waits below, so a failing run ends after about five seconds rather
    // than ten.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (inst.controller->getParamNormalized(P_BASS) != bass && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_DOUBLE_EQ(inst.controller->getParamNormalized(P_BASS), bass);
    EXPECT_DOUBLE_EQ(inst.controller->getParamNormalized(P_SPEAKER), 1.0);
    EXPECT_EQ(inst.controller->getParamNormalized(P_INSTRUMENT_LEVEL), levelBefore);
    // The restart is queued with the load and delivered by the next idle round, a little after
    // the values can be read.
    bool valuesRestart = false;
    while (!valuesRestart) {
        // A restart carries its flags as a bit mask in the edit's value, possibly several at once,
        // hence the bit test instead of a comparison.
        for (const vh::Edit& e : handler.snapshot())
            if (e.kind == vh::Edit::Restart && (int32(e.value) & kParamValuesChanged)) valuesRestart = true;
        // The deadline is tested after the scan, so the edits are examined at least once even if
        // the first wait used up all the time.
        if (valuesRestart || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(valuesRestart);

    vh::MemoryStream saved;
    ASSERT_EQ(inst.component->getState(&saved), kResultOk);
    // The state holds the preset's number, not its index in the list. The newline in the search
    // text stops a number such as 1 from matching 12.
    EXPECT_NE(saved.bytes.find("998=" + std::to_string(factoryPreset(dub)->number) + "\n"), std::string::npos);
    inst.processor->setProcessing(false);
    inst.component->setActive(false);
    inst.component->terminate();
}

} // namespace

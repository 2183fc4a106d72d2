// The adapter around a scriptable CLAP plug-in: edits from the plug-in reach the host's
// component handler as begin/perform/end in order (also when deactivation cuts a gesture),
// flushes outside processing, timers on the idle thread at the raised period, thread identity,
// refusals, rescans, host requests and the parameter model.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/vst3/fake_plugin.h"
#include "tests/vst3/host_objects.h"
#include "tests/vst3/vst3_module.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;
using vh::Edit;

std::u16string str(const TChar* s) { return std::u16string(s); }

template <class F> bool waitFor(F done, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::vector<Edit> only(const std::vector<Edit>& edits, Edit::Kind a, Edit::Kind b = Edit::Kind(-1),
                       Edit::Kind c = Edit::Kind(-1)) {
    std::vector<Edit> out;
    for (const Edit& e : edits)
        if (e.kind == a || e.kind == b || e.kind == c) out.push_back(e);
    return out;
}

struct FakeVst3 : ::testing::Test {
    vh::Module mod{FAKE_VST3_PATH};
    fake::Control* c = mod.symbol<fake::Control*()>("fake_control")();
    vh::Application app{u"Test Host"};
    vh::ComponentHandler2 handler;
    std::unique_ptr<vh::Instance> inst;

    void SetUp() override { mod.symbol<void()>("fake_reset")(); }
    void TearDown() override {
        if (inst) {
            inst->processor->setProcessing(false);
            inst->component->setActive(false);
            inst->component->terminate();
            inst.reset();
        }
    }
    vh::Instance& start(bool activate = true, bool process = true) {
        inst = std::make_unique<vh::Instance>(mod);
        EXPECT_EQ(inst->component->initialize(&app), kResultOk);
        inst->controller->setComponentHandler(&handler);
        if (activate) {
            EXPECT_EQ(inst->component->setActive(true), kResultOk);
        }
        if (process) {
            EXPECT_EQ(inst->processor->setProcessing(true), kResultOk);
        }
        return *inst;
    }
    void runBlock() {
        vh::Block block(32);
        EXPECT_EQ(inst->processor->process(block.data), kResultOk);
    }
    void script(std::vector<fake::Out> events) {
        std::lock_guard<std::mutex> g(c->lock);
        c->script = std::move(events);
    }
    template <class T> const T* hostExt(const char* id) { return static_cast<const T*>(c->host->get_extension(c->host, id)); }
};

TEST_F(FakeVst3, RefusedInitLeavesNoPlugin) {
    c->failInit = true;
    vh::Instance i(mod);
    EXPECT_EQ(i.component->initialize(&app), kResultFalse);
    EXPECT_EQ(i.component->setActive(true), kResultFalse);
    EXPECT_EQ(i.controller->getParameterCount(), 0);
    EXPECT_EQ(i.component->terminate(), kResultOk);
}

TEST_F(FakeVst3, PluginSeesTheHostName) {
    start(false, false);
    EXPECT_EQ(c->hostName, "Test Host (CLAP-as-VST3)");
    vh::Instance anonymous(mod);
    ASSERT_EQ(anonymous.component->initialize(nullptr), kResultOk); // no IHostApplication
    EXPECT_EQ(c->hostName, "CLAP-As-VST3-Wrapper");
    anonymous.component->terminate();
}

TEST_F(FakeVst3, ParameterModel) {
    auto& i = start(false, false);
    ASSERT_EQ(i.controller->getParameterCount(), 3);
    ParameterInfo gain{}, mode{}, flat{};
    i.controller->getParameterInfo(0, gain);
    i.controller->getParameterInfo(1, mode);
    i.controller->getParameterInfo(2, flat);
    EXPECT_EQ(gain.id, 3u); // CLAP id 0x80000003
    EXPECT_EQ(str(gain.title), u"Gain");
    EXPECT_EQ(gain.flags, ParameterInfo::kCanAutomate);
    EXPECT_EQ(gain.defaultNormalizedValue, 0.5);
    EXPECT_EQ(mode.id, 5u);
    EXPECT_EQ(mode.stepCount, 2);
    EXPECT_EQ(mode.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
    EXPECT_EQ(flat.flags, ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly);
    EXPECT_EQ(flat.defaultNormalizedValue, 0.0); // an empty range has no position

    // "/Amp/Stage" makes units Amp (1) and Stage (2, in Amp); "Amp" finds unit 1 again.
    EXPECT_EQ(gain.unitId, 2);
    EXPECT_EQ(mode.unitId, 1);
    EXPECT_EQ(flat.unitId, 0);
    ASSERT_EQ(i.units->getUnitCount(), 3);
    UnitInfo stage{};
    i.units->getUnitInfo(2, stage);
    EXPECT_EQ(str(stage.name), u"Stage");
    EXPECT_EQ(stage.parentUnitId, 1);

    String128 text{};
    ASSERT_EQ(i.controller->getParamStringByValue(3, 0.75, text), kResultOk);
    EXPECT_EQ(str(text), u"v=6.00");
    ASSERT_EQ(i.controller->getParamStringByValue(5, 0.5, text), kResultOk);
    EXPECT_EQ(str(text), u"v=1.00");
    ASSERT_EQ(i.controller->getParamStringByValue(7, 0.3, text), kResultOk); // the plug-in has no text
    EXPECT_EQ(str(text), u"0.3000");
    std::u16string input = u"v=-6";
    ParamValue v = 0;
    ASSERT_EQ(i.controller->getParamValueByString(3, input.data(), v), kResultOk);
    EXPECT_EQ(v, 0.25);
    // Stepped values go to the nearest step; anything beyond the range to its end.
    const struct { ParamID id; std::u16string text; double normalized; } toValue[] = {
        {5, u"v=1.7", 1.0}, {5, u"v=1.2", 0.5}, {5, u"v=9", 1.0}, {3, u"v=30", 1.0}, {3, u"v=-30", 0.0},
    };
    for (const auto& k : toValue) {
        input = k.text;
        v = -1;
        ASSERT_EQ(i.controller->getParamValueByString(k.id, input.data(), v), kResultOk) << k.id;
        EXPECT_EQ(v, k.normalized) << k.id;
    }
    input = u"junk";
    EXPECT_EQ(i.controller->getParamValueByString(3, input.data(), v), kResultFalse);
}

TEST_F(FakeVst3, ActivationUsesTheLastSetup) {
    start(false, false);
    const struct { int32 maxBlock; double rate; uint32_t min, max; } cases[] = {
        {16, 96000, 1, 16}, {512, 44100, 1, 512}, {32, 48000, 1, 32}}; // hosts may send single frames
    for (const auto& k : cases) {
        ProcessSetup setup{kRealtime, kSample32, k.maxBlock, k.rate};
        ASSERT_EQ(inst->processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(inst->component->setActive(true), kResultOk);
        EXPECT_EQ(c->activateRate, k.rate);
        EXPECT_EQ(c->activateMin, k.min);
        EXPECT_EQ(c->activateMax, k.max);
        inst->component->setActive(false);
    }
    c->failActivate = true;
    EXPECT_EQ(inst->component->setActive(true), kResultFalse);
    EXPECT_EQ(inst->processor->setProcessing(true), kResultFalse);
}

TEST_F(FakeVst3, PluginEditsReachTheHandlerInOrderAcrossBlocks) {
    start();
    script({{CLAP_EVENT_PARAM_GESTURE_BEGIN, 5, 0}});
    runBlock();
    script({{CLAP_EVENT_PARAM_VALUE, 5, 1.0}, {CLAP_EVENT_PARAM_VALUE, 5, 2.0}});
    runBlock();
    script({{CLAP_EVENT_PARAM_GESTURE_END, 5, 0}, {CLAP_EVENT_PARAM_VALUE, 0x80000003u, 3.0}});
    runBlock();
    ASSERT_TRUE(waitFor([&] { return only(handler.snapshot(), Edit::Begin, Edit::Perform, Edit::End).size() >= 4; }));
    const auto edits = only(handler.take(), Edit::Begin, Edit::Perform, Edit::End);
    const std::vector<Edit> expected = {
        {Edit::Begin, 5, 0}, {Edit::Perform, 5, 0.5}, {Edit::Perform, 5, 1.0}, {Edit::End, 5, 0}};
    EXPECT_EQ(edits, expected); // the value outside a gesture stays with the audio path
    for (const Edit& e : edits) EXPECT_NE(e.thread, std::this_thread::get_id()); // served by the idle thread
}

TEST_F(FakeVst3, DeactivationClosesAnOpenGesture) {
    start();
    script({{CLAP_EVENT_PARAM_GESTURE_BEGIN, 0x80000003u, 0}, {CLAP_EVENT_PARAM_VALUE, 0x80000003u, 6.0}});
    runBlock();
    inst->processor->setProcessing(false);
    inst->component->setActive(false);
    // Delivered by the idle thread after the call, not from inside it.
    ASSERT_TRUE(waitFor([&] { return only(handler.snapshot(), Edit::Begin, Edit::Perform, Edit::End).size() >= 3; }));
    const auto edits = only(handler.take(), Edit::Begin, Edit::Perform, Edit::End);
    const std::vector<Edit> expected = {{Edit::Begin, 3, 0}, {Edit::Perform, 3, 0.75}, {Edit::End, 3, 0}};
    EXPECT_EQ(edits, expected);
    // The next activation starts without the old gesture: host automation of 3 reaches the plug-in.
    inst->component->setActive(true);
    inst->processor->setProcessing(true);
    vh::ParamChanges changes;
    int32 index = 0;
    changes.addParameterData(3, index)->addPoint(0, 0.25, index);
    vh::Block block(32);
    block.data.inputParameterChanges = &changes;
    inst->processor->process(block.data);
    std::lock_guard<std::mutex> g(c->lock);
    ASSERT_FALSE(c->received.empty());
    EXPECT_EQ(c->received.back().value, -6.0);
}

TEST_F(FakeVst3, FlushRequestsServedOnlyWhileNotProcessing) {
    start(true, false);
    const auto* params = hostExt<clap_host_params_t>(CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);
    script({{CLAP_EVENT_PARAM_GESTURE_BEGIN, 5, 0}, {CLAP_EVENT_PARAM_VALUE, 5, 2.0}, {CLAP_EVENT_PARAM_GESTURE_END, 5, 0}});
    params->request_flush(c->host);
    ASSERT_TRUE(waitFor([&] { return c->flushes.load() == 1; }));
    ASSERT_TRUE(waitFor([&] { return only(handler.snapshot(), Edit::End).size() == 1; }));
    const std::vector<Edit> expected = {{Edit::Begin, 5, 0}, {Edit::Perform, 5, 1.0}, {Edit::End, 5, 0}};
    EXPECT_EQ(only(handler.take(), Edit::Begin, Edit::Perform, Edit::End), expected);

    // Processing and process already called: the next block serves the plug-in instead.
    inst->processor->setProcessing(true);
    runBlock();
    params->request_flush(c->host);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(c->flushes.load(), 1);
}

TEST_F(FakeVst3, TimersRunOnTheIdleThreadAtTheRaisedPeriod) {
    c->timerPeriod = 5;
    start(false, false);
    EXPECT_EQ(c->timerId, 1000u);
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(c->timerFires.load(), 0); // inactive: nobody serves the instance yet
    inst->component->setActive(true);
    ASSERT_TRUE(waitFor([&] { return c->timerFires.load() >= 4; }));
    {
        std::lock_guard<std::mutex> g(c->lock);
        for (size_t k = 1; k < c->timerTimesMs.size(); ++k)
            EXPECT_GE(c->timerTimesMs[k] - c->timerTimesMs[k - 1], 30u) << k;
    }
    const auto* timers = hostExt<clap_host_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
    EXPECT_TRUE(timers->unregister_timer(c->host, 1000));
    EXPECT_FALSE(timers->unregister_timer(c->host, 1000));
    EXPECT_FALSE(timers->unregister_timer(c->host, 4242));
    const int fired = c->timerFires.load();
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(c->timerFires.load(), fired);
    clap_id again = CLAP_INVALID_ID;
    EXPECT_TRUE(timers->register_timer(c->host, 40, &again));
    EXPECT_EQ(again, 1000u); // the freed slot is reused
}

TEST_F(FakeVst3, HostRunLoopTakesOverTimersAndIdleRounds) {
    c->timerPeriod = 33;
    start(true, false);
    ASSERT_TRUE(waitFor([&] { return c->timerFires.load() >= 1; })); // emulated on the idle thread
    const auto runLoopChanged = mod.symbol<void(IComponent*, Linux::IRunLoop*)>("fake_run_loop_changed");
    vh::RunLoop loop;
    runLoopChanged(inst->component, &loop);
    ASSERT_EQ(loop.timers.size(), 2u);
    EXPECT_EQ(loop.timers[0].interval, 30u); // the adapter's own round
    EXPECT_EQ(loop.timers[1].interval, 33u); // the plug-in's timer as a host timer
    std::this_thread::sleep_for(40ms);       // a round in progress may still finish
    const int fired = c->timerFires.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(c->timerFires.load(), fired); // the idle thread leaves this instance alone now
    loop.fire(33);
    EXPECT_EQ(c->timerFires.load(), fired + 1);
    c->host->request_callback(c->host);
    loop.fire(30); // the idle round, on the host's main thread
    EXPECT_EQ(c->mainThreadCallbacks.load(), 1);

    runLoopChanged(inst->component, nullptr); // the frame went away: back to emulation
    EXPECT_TRUE(loop.timers.empty());
    ASSERT_TRUE(waitFor([&] { return c->timerFires.load() > fired + 1; }));
}

TEST_F(FakeVst3, ThreadIdentityDuringProcessAndSetState) {
    start();
    runBlock(); // the test thread is the host's main thread, yet process counts as audio
    EXPECT_TRUE(c->processSawAudio);
    vh::MemoryStream s;
    s.bytes = "loaded";
    tresult r = kInternalError;
    std::thread other([&] { r = inst->component->setState(&s); });
    other.join();
    EXPECT_EQ(r, kResultOk);
    EXPECT_TRUE(c->loadSawMain); // from any thread, a state load is a main-thread call
}

TEST_F(FakeVst3, StateBytesPassThroughUnchanged) {
    start(false, false);
    vh::MemoryStream saved;
    ASSERT_EQ(inst->component->getState(&saved), kResultOk);
    EXPECT_EQ(saved.bytes, "fake-state");
    vh::MemoryStream load;
    load.bytes = "a longer state than one read";
    load.chunk = 3;
    ASSERT_EQ(inst->component->setState(&load), kResultOk);
    EXPECT_EQ(c->state, load.bytes);
    EXPECT_EQ(inst->controller->getParamNormalized(3), 0.75); // the values follow the loaded state
    vh::MemoryStream reject;
    reject.bytes = "reject";
    EXPECT_EQ(inst->component->setState(&reject), kResultFalse);
}

TEST_F(FakeVst3, RescansAndHostRequests) {
    start(true, false);
    const auto* params = hostExt<clap_host_params_t>(CLAP_EXT_PARAMS);
    // Notices reach the host from the idle round, a tick after they were made.
    const auto restarts = [&] {
        std::this_thread::sleep_for(50ms);
        std::vector<int> out;
        for (const Edit& e : handler.take())
            if (e.kind == Edit::Restart) out.push_back(int(e.value));
        return out;
    };
    restarts();
    params->rescan(c->host, CLAP_PARAM_RESCAN_TEXT);
    EXPECT_EQ(restarts(), std::vector<int>{});
    params->rescan(c->host, CLAP_PARAM_RESCAN_VALUES);
    EXPECT_EQ(restarts(), std::vector<int>{kParamValuesChanged});
    params->rescan(c->host, CLAP_PARAM_RESCAN_INFO);
    EXPECT_EQ(restarts(), std::vector<int>{kParamValuesChanged | kParamTitlesChanged});
    params->clear(c->host, 5, CLAP_PARAM_CLEAR_ALL); // accepted, no effect
    EXPECT_EQ(restarts(), std::vector<int>{});

    c->rescanDuringLoad = CLAP_PARAM_RESCAN_INFO;
    vh::MemoryStream load;
    load.bytes = "x";
    ASSERT_EQ(inst->component->setState(&load), kResultOk);
    EXPECT_EQ(restarts(), std::vector<int>{kParamTitlesChanged}); // the values: the host loaded them itself

    c->host->request_restart(c->host);
    ASSERT_TRUE(waitFor([&] { return !only(handler.snapshot(), Edit::Restart).empty(); }));
    EXPECT_EQ(restarts(), std::vector<int>{kIoChanged | kLatencyChanged});
    c->host->request_callback(c->host);
    ASSERT_TRUE(waitFor([&] { return c->mainThreadCallbacks.load() == 1; }));
    hostExt<clap_host_state_t>(CLAP_EXT_STATE)->mark_dirty(c->host);
    ASSERT_TRUE(waitFor([&] { return !only(handler.snapshot(), Edit::Dirty).empty(); }));
    EXPECT_EQ(only(handler.take(), Edit::Dirty).size(), 1u);
    EXPECT_EQ(c->host->get_extension(c->host, "clap.context-menu.draft/0"), nullptr);
}

TEST_F(FakeVst3, MidiInputGetsControllerParametersAndProgramLists) {
    c->midiInput = true;
    auto& i = start();
    EXPECT_EQ(i.component->getBusCount(kEvent, kInput), 1);
    BusInfo bus{};
    ASSERT_EQ(i.component->getBusInfo(kEvent, kInput, 0, bus), kResultOk);
    EXPECT_EQ(bus.channelCount, 16);
    EXPECT_EQ(str(bus.name), u"Notes");
    EXPECT_EQ(i.controller->getParameterCount(), 3 + 16 * 131);

    auto* mapping = i.query<IMidiMapping>();
    ASSERT_NE(mapping, nullptr);
    ParamID cc7 = 0, bend = 0, ch2cc0 = 0, unused = 0;
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 7, cc7), kResultOk);
    EXPECT_EQ(cc7, 0xB00007u);
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, kPitchBend, bend), kResultOk);
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 1, 0, ch2cc0), kResultOk);
    EXPECT_EQ(ch2cc0, 0xB00000u + 131); // counting on past channel 1's program change
    EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, 7, unused), kResultFalse);
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 130, unused), kResultFalse);
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 16, 7, unused), kResultFalse);
    mapping->release();

    // One unit and one program list per channel, 128 programs each.
    EXPECT_EQ(i.units->getUnitCount(), 3 + 16);
    EXPECT_EQ(i.units->getProgramListCount(), 16);
    ProgramListInfo list{};
    ASSERT_EQ(i.units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.programCount, 128);
    EXPECT_EQ(list.id, ProgramListID(0xB00000 + 130));
    String128 name{};
    ASSERT_EQ(i.units->getProgramName(list.id, 4, name), kResultOk);
    EXPECT_EQ(str(name), u"Program 5");
    UnitID unit = -1;
    EXPECT_EQ(i.units->getUnitByBus(kEvent, kInput, 0, 1, unit), kResultOk);
    EXPECT_EQ(unit, 4);
    EXPECT_EQ(i.units->getUnitByBus(kEvent, kInput, 0, 16, unit), kResultFalse);

    String128 text{};
    ASSERT_EQ(i.controller->getParamStringByValue(0xB00000 + 130, 5.0 / 127, text), kResultOk);
    EXPECT_EQ(str(text), u"Program 5");
    ASSERT_EQ(i.controller->getParamStringByValue(cc7, 1.0, text), kResultOk);
    EXPECT_EQ(str(text), u"127");
    std::u16string input = u"64";
    ParamValue v = 0;
    EXPECT_EQ(i.controller->getParamValueByString(cc7, input.data(), v), kResultFalse);

    // Host automation of the mapped controllers arrives as MIDI.
    vh::ParamChanges changes;
    int32 index = 0;
    changes.addParameterData(cc7, index)->addPoint(3, 100.0 / 127, index);
    changes.addParameterData(bend, index)->addPoint(5, 1.0, index);
    vh::Block block(32);
    block.data.inputParameterChanges = &changes;
    ASSERT_EQ(i.processor->process(block.data), kResultOk);
    std::lock_guard<std::mutex> g(c->lock);
    ASSERT_EQ(c->midiReceived.size(), 2u);
    EXPECT_EQ(c->midiReceived[0].data[0], 0xB0);
    EXPECT_EQ(c->midiReceived[0].data[1], 7);
    EXPECT_EQ(c->midiReceived[0].data[2], 100);
    EXPECT_EQ(c->midiReceived[1].header.time, 5u);
    EXPECT_EQ(c->midiReceived[1].data[0], 0xE0);
    EXPECT_EQ(c->midiReceived[1].data[1], 0x7F);
    EXPECT_EQ(c->midiReceived[1].data[2], 0x7F);
}

TEST_F(FakeVst3, LatencyFollowsActivation) {
    c->latency = 64;
    start(false, false);
    handler.take();
    const auto restarts = [&] {
        std::this_thread::sleep_for(50ms); // delivered by the idle round after setActive
        return only(handler.take(), Edit::Restart).size();
    };
    EXPECT_EQ(inst->processor->getLatencySamples(), 0u); // not known before activation
    inst->component->setActive(true);
    EXPECT_EQ(restarts(), 1u);
    EXPECT_EQ(inst->processor->getLatencySamples(), 64u);
    // A host that asks between activations is told the known value and settles.
    for (int round = 0; round < 3; ++round) {
        inst->component->setActive(false);
        EXPECT_EQ(inst->processor->getLatencySamples(), 64u);
        inst->component->setActive(true);
        EXPECT_EQ(restarts(), 0u) << round;
    }
    // A real change is announced once.
    inst->component->setActive(false);
    c->latency = 128;
    inst->processor->getLatencySamples();
    inst->component->setActive(true);
    EXPECT_EQ(restarts(), 1u);
    EXPECT_EQ(inst->processor->getLatencySamples(), 128u);
}

TEST_F(FakeVst3, AutomationReachesThePluginPointByPointInTimeOrder) {
    start();
    vh::ParamChanges changes;
    int32 index = 0;
    IParamValueQueue* gain = changes.addParameterData(3, index);
    gain->addPoint(0, 0.5, index);
    gain->addPoint(20, 0.75, index);
    gain->addPoint(31, 1.0, index);
    IParamValueQueue* mode = changes.addParameterData(5, index);
    mode->addPoint(4, 0.3, index);  // between steps: the nearest whole step
    mode->addPoint(20, 0.8, index);
    vh::Block block(32);
    block.data.inputParameterChanges = &changes;
    ASSERT_EQ(inst->processor->process(block.data), kResultOk);
    std::vector<std::tuple<uint32_t, clap_id, double>> got;
    {
        std::lock_guard<std::mutex> g(c->lock);
        for (const auto& e : c->received) got.emplace_back(e.header.time, e.param_id, e.value);
    }
    const std::vector<std::tuple<uint32_t, clap_id, double>> expected = {
        {0, 0x80000003u, 0.0}, {4, 5, 1.0}, {20, 0x80000003u, 6.0}, {20, 5, 2.0}, {31, 0x80000003u, 12.0}};
    EXPECT_EQ(got, expected);
}

TEST_F(FakeVst3, SteadyTimeCountsSamplesAcrossLocatesAndActivations) {
    start();
    ProcessContext ctx{};
    ctx.sampleRate = 48000;
    ctx.state = ProcessContext::kPlaying;
    for (int64 position : {96000, 0, 0}) { // a locate back (loop), then the transport stopped
        vh::Block block(32);
        ctx.projectTimeSamples = position;
        block.data.processContext = &ctx;
        inst->processor->process(block.data);
        ctx.state = 0;
    }
    inst->processor->setProcessing(false);
    inst->component->setActive(false);
    inst->component->setActive(true);
    inst->processor->setProcessing(true);
    runBlock();
    std::lock_guard<std::mutex> g(c->lock);
    EXPECT_EQ(c->steadyTimes, (std::vector<int64_t>{0, 32, 64, 96}));
}

TEST_F(FakeVst3, SteadyTimeMovesOnOverARealTimePauseOnly) {
    // A real-time host that stops calling process for a while has paused the stream; an
    // offline render is contiguous however long a block takes.
    start(false, false);
    for (int32 mode : {int32(kRealtime), int32(kOffline)}) {
        SCOPED_TRACE(mode);
        ProcessSetup setup{mode, kSample32, 32, 48000};
        ASSERT_EQ(inst->processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(inst->component->setActive(true), kResultOk);
        ASSERT_EQ(inst->processor->setProcessing(true), kResultOk);
        {
            std::lock_guard<std::mutex> g(c->lock);
            c->steadyTimes.clear();
        }
        for (int k = 0; k < 3; ++k) {
            if (k == 2) std::this_thread::sleep_for(std::chrono::milliseconds(300));
            vh::Block block(32);
            block.data.processMode = mode;
            ASSERT_EQ(inst->processor->process(block.data), kResultOk);
        }
        inst->processor->setProcessing(false);
        inst->component->setActive(false);
        std::lock_guard<std::mutex> g(c->lock);
        ASSERT_EQ(c->steadyTimes.size(), 3u);
        const int64_t t0 = c->steadyTimes[0];
        EXPECT_EQ(c->steadyTimes[1], t0 + 32);
        if (mode == kOffline) EXPECT_EQ(c->steadyTimes[2], t0 + 64);
        else EXPECT_GT(c->steadyTimes[2], t0 + 64 + 48000 / 5); // at least the pause, in samples
    }
}

TEST_F(FakeVst3, AChoiceBetweenStepsPlaysShowsAndReloadsAsOneChoice) {
    auto& i = start();
    // Host automation between steps: the plug-in gets the step the text names.
    vh::ParamChanges changes;
    int32 index = 0;
    changes.addParameterData(5, index)->addPoint(0, 0.8, index);
    vh::Block block(32);
    block.data.inputParameterChanges = &changes;
    i.processor->process(block.data);
    String128 text{};
    ASSERT_EQ(i.controller->getParamStringByValue(5, 0.8, text), kResultOk);
    EXPECT_EQ(str(text), u"v=2.00");
    EXPECT_EQ(c->values[1], 2.0);
    // A fractional choice in a state from elsewhere shows as the step the plug-in plays.
    c->values[1] = 1.6;
    hostExt<clap_host_params_t>(CLAP_EXT_PARAMS)->rescan(c->host, CLAP_PARAM_RESCAN_VALUES);
    EXPECT_EQ(i.controller->getParamNormalized(5), 1.0);
    c->values[1] = 0.4;
    hostExt<clap_host_params_t>(CLAP_EXT_PARAMS)->rescan(c->host, CLAP_PARAM_RESCAN_VALUES);
    EXPECT_EQ(i.controller->getParamNormalized(5), 0.0);
}

} // namespace

namespace {
// A host that holds its own lock across each call into the plug-in (Ardour does across
// setState): any call back into its component handler on that thread before the call returns
// would wait on that lock for ever. It counts such calls instead of hanging.
struct LockingHandler : vh::ComponentHandler2 {
    std::atomic<std::thread::id> inCall{};
    std::atomic<int> reentered{0};
    void check() {
        if (inCall.load() == std::this_thread::get_id()) ++reentered;
    }
    tresult PLUGIN_API beginEdit(ParamID id) override { check(); return ComponentHandler::beginEdit(id); }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override { check(); return ComponentHandler::performEdit(id, v); }
    tresult PLUGIN_API endEdit(ParamID id) override { check(); return ComponentHandler::endEdit(id); }
    tresult PLUGIN_API restartComponent(int32 flags) override { check(); return ComponentHandler::restartComponent(flags); }
    template <class F> auto call(F&& f) {
        inCall = std::this_thread::get_id();
        auto r = f();
        inCall = std::thread::id{};
        return r;
    }
};
} // namespace

// Every notice the plug-in gives during a host call (a rescan inside setState, a latency change
// on activation, a gesture closed by deactivation, a rescan asked while the host sets up or
// rearranges buses) reaches the handler only after that call has returned, merged.
TEST_F(FakeVst3, NoNoticeReachesTheHostFromInsideItsOwnCalls) {
    LockingHandler host;
    c->latency = 32;
    c->rescanDuringLoad = CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_INFO;
    inst = std::make_unique<vh::Instance>(mod);
    ASSERT_EQ(host.call([&] { return inst->component->initialize(&app); }), kResultOk);
    inst->controller->setComponentHandler(&host);
    const auto* params = hostExt<clap_host_params_t>(CLAP_EXT_PARAMS);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000};
    host.call([&] { params->rescan(c->host, CLAP_PARAM_RESCAN_VALUES); return inst->processor->setupProcessing(setup); });
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    host.call([&] { params->rescan(c->host, CLAP_PARAM_RESCAN_VALUES); return inst->processor->setBusArrangements(&stereo, 1, &stereo, 1); });
    inst->processor->getLatencySamples(); // asked while inactive: the activation announces it
    ASSERT_EQ(host.call([&] { return inst->component->setActive(true); }), kResultOk);
    vh::MemoryStream load;
    load.bytes = "x";
    ASSERT_EQ(host.call([&] { return inst->component->setState(&load); }), kResultOk);
    inst->processor->setProcessing(true);
    script({{CLAP_EVENT_PARAM_GESTURE_BEGIN, 0x80000003u, 0}});
    runBlock();
    inst->processor->setProcessing(false);
    ASSERT_EQ(host.call([&] { return inst->component->setActive(false); }), kResultOk);
    // All of it arrives afterwards, from the idle round: the restarts and the closed gesture.
    ASSERT_TRUE(waitFor([&] { return !only(host.snapshot(), Edit::End).empty(); }));
    EXPECT_EQ(host.reentered.load(), 0);
    int32 flags = 0;
    for (const Edit& e : only(host.take(), Edit::Restart)) flags |= int32(e.value);
    EXPECT_EQ(flags & (kLatencyChanged | kParamValuesChanged | kParamTitlesChanged),
              kLatencyChanged | kParamValuesChanged | kParamTitlesChanged);
    ASSERT_EQ(host.call([&] { return inst->component->terminate(); }), kResultOk);
    EXPECT_EQ(host.reentered.load(), 0);
    inst.reset();
}

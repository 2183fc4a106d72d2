// The plug-in through its VST3 entry, as a host drives it: call orders, the silence path,
// buses and arrangement requests, the state stream, the parameter table and texts, latency
// announcements, outputs and silence flags for buffers that do not fit, choices between
// steps, audio identical to the CLAP path, no allocation in process, and repeated loading and
// unloading with active instances.
#include <gtest/gtest.h>
#include <dirent.h>

#include <chrono>
#include <cmath>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "plugin/params_table.h"
#include "tests/host/alloc_counter.h"
#include "tests/host/clap_test_host.h"
#include "tests/vst3/host_objects.h"
#include "tests/vst3/vst3_module.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Copies a null-terminated TChar text into a string, so that EXPECT_EQ compares contents instead
// of the addresses of two buffers.
std::u16string str(const TChar* s) { return std::u16string(s); }

// Linux lists each thread of a process as a directory under /proc/self/task, so counting the
// entries other than "." and ".." gives the live threads. If the directory cannot be opened the
// result is 0, which makes the "more threads than before" check in the load and unload test fail
// instead of passing unnoticed.
int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// Members are destroyed in reverse order, so mod outlives app and handler. Instances are locals of
// the test bodies and are gone before the fixture is, which keeps the plug-in's code loaded while
// its objects are being released. Keep mod first.
struct Vst3Component : ::testing::Test {
    vh::Module mod{Q729_VST3_PATH};
    vh::Application app{u"Test Host"};
    vh::ComponentHandler2 handler;
};

// Runs each table row on its own instance and checks the result of every single call. The rows
// also fix an asymmetry: a second setActive(true) gives kResultFalse, while repeating
// setActive(false) or either setProcessing switch gives kResultOk. A refused call must leave the
// instance usable, so "activate before initialize" goes on to initialize and activate normally.
TEST_F(Vst3Component, CallOrders) {
    enum Op { Init, Term, On, Off, ProcOn, ProcOff, Process };
    // Each step pairs a call with the result it must return, in the order the host makes them.
    const struct { const char* name; std::vector<std::pair<Op, tresult>> steps; } cases[] = {
        {"plain life", {{Init, kResultOk}, {On, kResultOk}, {ProcOn, kResultOk}, {Process, kResultOk},
                        {ProcOff, kResultOk}, {Off, kResultOk}, {Term, kResultOk}}},
        {"activate twice", {{Init, kResultOk}, {On, kResultOk}, {On, kResultFalse}, {Off, kResultOk}}},
        {"activate before initialize", {{On, kResultFalse}, {Init, kResultOk}, {On, kResultOk}}},
        {"processing needs activation", {{Init, kResultOk}, {ProcOn, kResultFalse}, {Process, kNotInitialized}}},
        {"switches repeated", {{Init, kResultOk}, {On, kResultOk}, {ProcOn, kResultOk}, {ProcOn, kResultOk},
                               {ProcOff, kResultOk}, {ProcOff, kResultOk}, {Off, kResultOk}, {Off, kResultOk}}},
        {"deactivate while processing", {{Init, kResultOk}, {On, kResultOk}, {ProcOn, kResultOk}, {Off, kResultOk},
                                         {Process, kNotInitialized}, {On, kResultOk}, {ProcOn, kResultOk},
                                         {Process, kResultOk}}},
        {"terminate while processing", {{Init, kResultOk}, {On, kResultOk}, {ProcOn, kResultOk}, {Term, kResultOk},
                                        {Process, kNotInitialized}}},
        {"released while processing", {{Init, kResultOk}, {On, kResultOk}, {ProcOn, kResultOk}, {Process, kResultOk}}},
        {"initialize twice", {{Init, kResultOk}, {Init, kResultFalse}, {On, kResultOk}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new instance per row keeps one call order from influencing the next. Several rows end
        // without Off or Term, so leaving this scope also covers releasing a component that is
        // still active or processing.
        vh::Instance inst(mod);
        vh::Block block(128);
        int step = 0;
        for (auto [op, expected] : c.steps) {
            // The step number, counted from 0, tells repeated calls apart in a failure: in
            // "activate twice" the refused call is step 2.
            SCOPED_TRACE(step++);
            tresult r = kResultOk;
            switch (op) {
            case Init: r = inst.component->initialize(&app); break;
            case Term: r = inst.component->terminate(); break;
            case On: r = inst.component->setActive(true); break;
            case Off: r = inst.component->setActive(false); break;
            case ProcOn: r = inst.processor->setProcessing(true); break;
            case ProcOff: r = inst.processor->setProcessing(false); break;
            case Process: r = inst.processor->process(block.data); break;
            }
            // EXPECT rather than ASSERT, so the remaining steps of the row still run and report
            // after a mismatch.
            EXPECT_EQ(r, expected);
        }
    }
}

// The component is active but setProcessing(true) was never called. Here process has to do two
// things at once: report kNotInitialized and still leave zeros in the output, because a host may
// play the buffer without looking at the result. The harness fills outputs with 9.0, so an
// untouched channel is recognisable.
TEST_F(Vst3Component, SilencePathBeforeProcessing) {
    vh::Instance inst(mod);
    ASSERT_EQ(inst.component->initialize(&app), kResultOk);
    ASSERT_EQ(inst.component->setActive(true), kResultOk);
    vh::Block block(64);
    block.outPtrs[1] = nullptr; // a channel the host left out is skipped, not written
    EXPECT_EQ(inst.processor->process(block.data), kNotInitialized);
    for (float s : block.out[0]) ASSERT_EQ(s, 0.0f);
    // One bit per channel: 3 is binary 11, so the channel with the null pointer is flagged silent
    // too.
    EXPECT_EQ(block.outBus.silenceFlags, 3u);
    for (float s : block.out[1]) ASSERT_EQ(s, 9.0f);

    vh::Block empty(0); // nothing to write: still "not initialized"
    EXPECT_EQ(inst.processor->process(empty.data), kNotInitialized);
    inst.component->setActive(false);
    inst.component->terminate();
}

TEST_F(Vst3Component, SampleSizesAndSetup) {
    vh::Instance inst(mod);
    inst.component->initialize(&app);
    EXPECT_EQ(inst.processor->canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(inst.processor->canProcessSampleSize(kSample64), kResultFalse);
    ProcessSetup wide{kRealtime, kSample64, 512, 48000};
    // setupProcessing has to agree with canProcessSampleSize: the format denied above is refused
    // here as well, and the 32-bit setup that follows is still accepted.
    EXPECT_EQ(inst.processor->setupProcessing(wide), kResultFalse);
    ProcessSetup ok{kRealtime, kSample32, 512, 48000};
    EXPECT_EQ(inst.processor->setupProcessing(ok), kResultOk);
    EXPECT_EQ(inst.processor->getTailSamples(), 0u);
    inst.component->terminate();
}

TEST_F(Vst3Component, BusesFollowThePluginPorts) {
    vh::Instance inst(mod);
    inst.component->initialize(&app);
    // Checks bus 0 of one direction in full, so it can be repeated after each arrangement request.
    // An ASSERT inside a lambda leaves only the lambda, so the test itself carries on after such a
    // failure.
    const auto expectBus = [&](BusDirection dir, int32 channels, const std::u16string& name) {
        BusInfo info{};
        ASSERT_EQ(inst.component->getBusInfo(kAudio, dir, 0, info), kResultOk);
        EXPECT_EQ(info.channelCount, channels);
        EXPECT_EQ(str(info.name), name);
        EXPECT_EQ(info.busType, kMain);
        EXPECT_EQ(info.flags, BusInfo::kDefaultActive);
    };
    EXPECT_EQ(inst.component->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(inst.component->getBusCount(kEvent, kInput), 0);
    expectBus(kInput, 2, u"Input");
    expectBus(kOutput, 2, u"Output");
    BusInfo info{};
    // An index past the end and a negative index are told apart: the first is kResultFalse, the
    // second kInvalidArgument.
    EXPECT_EQ(inst.component->getBusInfo(kAudio, kInput, 1, info), kResultFalse);
    EXPECT_EQ(inst.component->getBusInfo(kAudio, kInput, -1, info), kInvalidArgument);

    // An arrangement is a bit mask with one bit per speaker, so the channel count is the number of
    // set bits: 0x80000 has one, 3 has two and 0x3F has six.
    SpeakerArrangement mono = 0x80000, stereo = 3, fiveOne = 0x3F;
    // The request is judged as a whole: the stereo output would be acceptable, but the six-channel
    // input makes the whole call fail.
    EXPECT_EQ(inst.processor->setBusArrangements(&fiveOne, 1, &stereo, 1), kResultFalse);
    expectBus(kInput, 2, u"Input"); // refused: unchanged
    EXPECT_EQ(inst.processor->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    expectBus(kInput, 1, u"Input");
    expectBus(kOutput, 1, u"Output");
    SpeakerArrangement arr = 0;
    EXPECT_EQ(inst.processor->getBusArrangement(kOutput, 0, arr), kResultOk);
    EXPECT_EQ(arr, mono);
    // Input and output may differ in width; the two directions are set independently of each
    // other.
    EXPECT_EQ(inst.processor->setBusArrangements(&stereo, 1, &mono, 1), kResultOk);
    expectBus(kInput, 2, u"Input");
    expectBus(kOutput, 1, u"Output");
    EXPECT_EQ(inst.processor->setBusArrangements(&stereo, -1, &mono, 1), kInvalidArgument);
    // While active the running process adapter holds the buses: refused, unchanged.
    ASSERT_EQ(inst.component->setActive(true), kResultOk);
    EXPECT_EQ(inst.processor->setBusArrangements(&mono, 1, &mono, 1), kResultFalse);
    expectBus(kInput, 2, u"Input");
    // Deactivating lifts the refusal, which is why the same mono request succeeds just below.
    inst.component->setActive(false);

    // Mono in, mono out processes a one-channel block.
    EXPECT_EQ(inst.processor->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    ASSERT_EQ(inst.component->setActive(true), kResultOk);
    ASSERT_EQ(inst.processor->setProcessing(true), kResultOk);
    vh::Block block(64, 1, 1);
    EXPECT_EQ(inst.processor->process(block.data), kResultOk);
    // The harness fill of 9.0 is gone, so the plug-in wrote to the single channel it was given.
    EXPECT_NE(block.out[0][0], 9.0f);
    inst.processor->setProcessing(false);
    inst.component->setActive(false);
    inst.component->terminate();
}

// Saves the state of a newly created CLAP instance, used as the reference for the VST3 stream. The
// locals are destroyed in the order plug, host, clap, so the module is the last to go.
std::string clapState() {
    th::Module clap(Q729_CLAP_PATH);
    th::TestHost host;
    th::Instance plug(clap, host);
    return plug.saveState();
}

TEST_F(Vst3Component, StateStreamIsTheClapState) {
    vh::Instance a(mod);
    a.component->initialize(&app);
    vh::MemoryStream fresh;
    // getState works right after initialize, without activation.
    ASSERT_EQ(a.component->getState(&fresh), kResultOk);
    EXPECT_EQ(fresh.bytes, clapState());
    // The state is text with one "id=value" line per parameter, in plain units and not normalized
    // ones. These eight characters are parameter 0 at 0 and parameter 1 at 5.
    EXPECT_EQ(fresh.bytes.substr(0, 8), "0=0\n1=5\n");

    // Change Volume to 8 through the host's automation, save, restore in a fresh instance.
    vh::ParamChanges changes;
    int32 index = 0;
    // Parameter 1 gets one point at sample 0. Its default of 0.5 is saved as 5, so the normalized
    // 0.8 must be saved as 8.
    changes.addParameterData(1, index)->addPoint(0, 0.8, index);
    vh::Block block(32);
    block.data.inputParameterChanges = &changes;
    // Both switches are needed before process, since CallOrders shows that process does no work
    // without them, and it is the processed block that carries the change into the plug-in.
    a.component->setActive(true);
    a.processor->setProcessing(true);
    a.processor->process(block.data);
    vh::MemoryStream saved;
    ASSERT_EQ(a.component->getState(&saved), kResultOk);
    // The leading line break ties the match to id 1; without it a line such as "11=8" would match
    // as well.
    EXPECT_NE(saved.bytes.find("\n1=8\n"), std::string::npos);

    vh::Instance b(mod);
    b.component->initialize(&app);
    b.controller->setComponentHandler(&handler);
    saved.chunk = 5; // the host's stream hands out short reads
    ASSERT_EQ(b.component->setState(&saved), kResultOk);
    EXPECT_DOUBLE_EQ(b.controller->getParamNormalized(1), 0.8);
    vh::MemoryStream again;
    ASSERT_EQ(b.component->getState(&again), kResultOk);
    // Loading and saving again must give the same bytes, so a project does not change merely by
    // being opened and stored.
    EXPECT_EQ(again.bytes, saved.bytes);
    EXPECT_EQ(b.controller->setComponentState(&saved), kResultOk); // one object: nothing to read

    vh::MemoryStream huge;
    // 70000 bytes without a single "id=value" line. The call must return a refusal, not take in
    // part of the data.
    huge.bytes.assign(70000, '1');
    EXPECT_EQ(b.component->setState(&huge), kResultFalse);
    vh::MemoryStream failing;
    // A stream that cannot be written has to show in the result of getState, or the host would
    // believe the project was saved.
    failing.failWrites = true;
    EXPECT_EQ(b.component->getState(&failing), kResultFalse);

    a.processor->setProcessing(false);
    a.component->setActive(false);
    a.component->terminate();
    b.component->terminate();
}

// A loaded state leaves the controller's values those of the state, for the host that loaded it
// to read; no restart follows (one from inside setState froze Ardour, and one after it made
// Ardour mark the preset it had just loaded as changed). A stream that fails part-way is
// refused and leaves the instance as it was.
TEST_F(Vst3Component, SetStateLeavesTheValuesForTheHostAndRefusesAFailingStream) {
    vh::Instance inst(mod);
    ASSERT_EQ(inst.component->initialize(&app), kResultOk);
    inst.controller->setComponentHandler(&handler);
    // Empties the handler's record, so that the checks below see only what the loads cause.
    handler.take();
    // Waits 50 ms because a notice may be delivered from another thread after the call has
    // returned, then keeps the Restart entries. Each call also empties the record, so it reports
    // only what came since the one before.
    const auto restarts = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::vector<vh::Edit> r;
        for (const vh::Edit& e : handler.take())
            if (e.kind == vh::Edit::Restart) r.push_back(e);
        return r;
    };
    // Feeds the text in reads of at most 4 bytes, so that even a short state takes several reads.
    // The default of -1 stands for a stream that does not fail.
    const auto load = [&](const std::string& text, int failReadAt = -1) {
        vh::MemoryStream s;
        s.bytes = text;
        s.chunk = 4;
        s.failReadAt = failReadAt;
        return inst.component->setState(&s);
    };
    ASSERT_EQ(load("4=8\n15=0\n"), kResultOk);
    // 8 in the state text reads back as 0.8 normalized, without a process call in between.
    EXPECT_DOUBLE_EQ(inst.controller->getParamNormalized(4), 0.8);
    EXPECT_TRUE(restarts().empty());

    // Loading the state that is already in force must be just as quiet as loading a new one.
    ASSERT_EQ(load("4=8\n15=0\n"), kResultOk);
    EXPECT_TRUE(restarts().empty());

    vh::MemoryStream before;
    ASSERT_EQ(inst.component->getState(&before), kResultOk);
    // The text holds values that differ from the loaded ones, such as 4=2 against 4=8, so applying
    // even its first line would change the saved bytes. It also names id 999, which is outside the
    // parameter table. The read fails once at the very start and once further on.
    for (int failAt : {0, 2}) {
        EXPECT_EQ(load("4=2\n15=1\n3=9\n999=0.5\n", failAt), kResultFalse) << failAt;
        vh::MemoryStream after;
        ASSERT_EQ(inst.component->getState(&after), kResultOk);
        EXPECT_EQ(after.bytes, before.bytes) << failAt;
    }
    EXPECT_EQ(load(""), kResultFalse); // an empty state is no state
    EXPECT_TRUE(restarts().empty());
    // Still the value of the last good load: neither the failing streams nor the empty one reached
    // the controller.
    EXPECT_DOUBLE_EQ(inst.controller->getParamNormalized(4), 0.8);
    inst.component->terminate();
}

TEST_F(Vst3Component, ParameterTableAndUnits) {
    vh::Instance inst(mod);
    inst.component->initialize(&app);
    // The amp's sixteen, then Blend (all amp by default) and Bypass, which carries the flag a
    // host's own bypass switch looks for (kIsBypass, 65536), then the cabinet's four.
    const struct { int32 steps; int32 flags; double def; } rows[] = {
        {1, 9, 0}, {0, 1, 0.5}, {0, 1, 0.5}, {0, 1, 0.5}, {0, 1, 0.5}, {0, 1, 0.5}, {0, 1, 0.5}, {0, 1, 0.5},
        {0, 1, 0.5}, {0, 1, 0.5}, {2, 9, 0}, {1, 9, 0}, {0, 1, 99.0 / 4999.0}, {1, 9, 0}, {0, 1, 53.0 / 60.0}, {1, 9, 0},
        {0, 1, 1.0}, {1, 9 | 65536, 0}, {1, 9, 0}, {0, 1, 24.0 / 36.0}, {0, 1, 0.0}, {0, 1, 1.0},
    };
    // The table has 22 rows, so the controller reports 23 parameters: indices 0 to 21 are the rows
    // and index 22, which equals PD_COUNT, is the preset selector. A new parameter needs a row
    // here.
    ASSERT_EQ(inst.controller->getParameterCount(), int32(std::size(rows)) + 1); // and the preset selector
    ASSERT_EQ(std::size(rows), size_t(PD_COUNT));
    for (int32 i = 0; i < int32(std::size(rows)); ++i) {
        SCOPED_TRACE(i);
        ParameterInfo info{};
        ASSERT_EQ(inst.controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, ParamID(i));
        // A step count of 0 means a continuous parameter; n steps mean n + 1 choices, so 2 stands
        // for three choices.
        EXPECT_EQ(info.stepCount, rows[i].steps);
        // 1 is kCanAutomate, and 9 adds kIsList (8), which the rows with steps carry.
        EXPECT_EQ(info.flags, rows[i].flags);
        // Defaults are written as position over span to keep full precision. 99/4999, for example,
        // is the position that ParameterTextsBothWays expects to read as 100 mV.
        EXPECT_NEAR(info.defaultNormalizedValue, rows[i].def, 1e-15);
        EXPECT_EQ(info.unitId, 1);
        EXPECT_EQ(str(info.units), u"");
        EXPECT_EQ(str(info.title), str(info.shortTitle));
    }
    ParameterInfo info{};
    inst.controller->getParameterInfo(1, info);
    EXPECT_EQ(str(info.title), u"Volume");
    inst.controller->getParameterInfo(16, info);
    EXPECT_EQ(str(info.title), u"Blend (DI / amp)");
    inst.controller->getParameterInfo(17, info);
    EXPECT_EQ(str(info.title), u"Bypass");
    // Index PD_COUNT is the preset selector, so the first index past the end is one higher.
    EXPECT_EQ(inst.controller->getParameterInfo(PD_COUNT + 1, info), kResultFalse); // after the preset selector

    ASSERT_EQ(inst.units->getUnitCount(), 2);
    UnitInfo unit{};
    inst.units->getUnitInfo(0, unit);
    EXPECT_EQ(str(unit.name), u"Root");
    // The root unit has no parent, which VST3 expresses as -1. Unit 1 hangs below it and is the
    // unit that the table's parameters name.
    EXPECT_EQ(unit.parentUnitId, -1);
    inst.units->getUnitInfo(1, unit);
    EXPECT_EQ(str(unit.name), u"Sorvane Q729-II");
    EXPECT_EQ(unit.id, 1);
    EXPECT_EQ(unit.parentUnitId, 0);
    EXPECT_EQ(inst.units->getProgramListCount(), 1); // the factory presets (preset_selector_test)
    EXPECT_EQ(inst.query<IMidiMapping>(), nullptr);
    // No context menu, track info, ARA or metering: those services stay dormant.
    EXPECT_EQ(inst.query<IContextMenuTarget>(), nullptr);
    EXPECT_EQ(inst.query<ChannelContext::IInfoListener>(), nullptr);
    EXPECT_EQ(inst.query<ARA::IPlugInEntryPoint>(), nullptr);
    EXPECT_EQ(inst.query<ARA::IPlugInEntryPoint2>(), nullptr);
    EXPECT_EQ(inst.query<Presonus::IGainReductionInfo>(), nullptr);
    // This interface is offered although the plug-in has no note expressions, so the count must be
    // 0. A successful query hands over a reference, which has to be released before the instance
    // goes.
    auto* notes = inst.query<INoteExpressionController>();
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->getNoteExpressionCount(0, 0), 0);
    notes->release();
    IPlugView* view = inst.controller->createView("editor"); // the editor view (tested in view_test)
    ASSERT_NE(view, nullptr);
    view->release();
    inst.component->terminate();
}

TEST_F(Vst3Component, ParameterTextsBothWays) {
    vh::Instance inst(mod);
    inst.component->initialize(&app);
    // Normalized values of stepped parameters go to the nearest step before they become text.
    // Parameter 10 has 2 steps, so 0.8 becomes 1.6 and then step 2, "Linear", while 0.5 is exactly
    // step 1, "Log 10 %".
    const struct { ParamID id; double normalized; std::u16string text; } toText[] = {
        {12, 99.0 / 4999.0, u"100 mV (-20.8 dBu)"},
        {0, 1.0, u"LOW (-12 dB)"},
        {0, 0.0, u"HIGH"},
        {10, 0.5, u"Log 10 %"},
        {10, 0.8, u"Linear"}, // between steps: the nearest, which is also the one played
        {11, 0.7, u"On"},
        {14, 0.6, u"+0.0 dB"},
        {5, 0.0, u"-5.0"},
        {2, 0.5, u"5.0"},
        {16, 1.0, u"100 % amp"},
        {16, 0.25, u"25 % amp"},
        {17, 1.0, u"On"},
        {17, 0.0, u"Off"},
    };
    for (const auto& c : toText) {
        SCOPED_TRACE(c.id);
        String128 text{};
        ASSERT_EQ(inst.controller->getParamStringByValue(c.id, c.normalized, text), kResultOk);
        EXPECT_EQ(str(text), c.text);
    }
    // The way back takes full texts, bare numbers and the choice words in either case. For
    // parameter 10 the text "1.6" is rounded to step 2, and 2 of 2 steps is 1.0. For parameter 5,
    // which starts at -5, the text "0" lies in the middle, at 0.5.
    const struct { ParamID id; std::u16string text; double normalized; } toValue[] = {
        {15, u"0 dBFS (fixed, before this version)", 1.0},
        {0, u"LOW (-12 dB)", 1.0},
        {2, u"5", 0.5},
        {5, u"0", 0.5},
        {11, u"On", 1.0},
        {10, u"Linear", 1.0},
        {14, u"+30", 1.0}, // beyond the range: its end
        {14, u"-100 dB", 0.0},
        {10, u"1.6", 1.0}, // a number between steps: the nearest step
        {0, u"low", 1.0}, // the plug-in reads its own choice words
        {11, u"ON", 1.0},
        {15, u"fixed", 1.0},
        {16, u"50 % amp", 0.5},
        {17, u"on", 1.0},
    };
    for (const auto& c : toValue) {
        SCOPED_TRACE(c.id);
        // The interface takes a non-const pointer and the table is const, so the text is passed as
        // a copy.
        std::u16string text = c.text;
        // -1 lies outside the normalized range, so a call that reported success without writing a
        // value would be caught.
        ParamValue v = -1;
        ASSERT_EQ(inst.controller->getParamValueByString(c.id, text.data(), v), kResultOk);
        EXPECT_DOUBLE_EQ(v, c.normalized);
    }
    // These texts hold no usable number. "nan" is listed because common number parsers accept it.
    // On refusal the caller's value must stay as it was, here 0.25.
    for (std::u16string junk : {u"abc", u"", u"nan", u"dB"}) {
        ParamValue v = 0.25;
        EXPECT_EQ(inst.controller->getParamValueByString(14, junk.data(), v), kResultFalse);
        EXPECT_EQ(v, 0.25);
    }
    String128 text{};
    // PD_COUNT is a valid index, that of the preset selector, but as an id it has no text here:
    // ids and indices agree only for the table's own rows.
    EXPECT_EQ(inst.controller->getParamStringByValue(PD_COUNT, 0.5, text), kResultFalse);
    ParamValue v = 0;
    std::u16string one = u"1";
    EXPECT_EQ(inst.controller->getParamValueByString(99, one.data(), v), kResultFalse);
    // Identity conversions on the host side of the interface.
    EXPECT_EQ(inst.controller->normalizedParamToPlain(2, 0.3), 0.3);
    EXPECT_EQ(inst.controller->plainParamToNormalized(2, 0.3), 0.3);
    inst.component->terminate();
}

// Asks for the latency both while inactive and while active, over three activations.
// LatencyFollowsActivation covers the opposite case, where a latency that differs from the one
// already told is announced once.
TEST_F(Vst3Component, LatencyAskedWhileInactiveSettles) {
    vh::Instance inst(mod);
    inst.component->initialize(&app);
    inst.controller->setComponentHandler(&handler);
    // The amp has no latency: what the host is told never changes, so nothing is announced
    // however often it asks between activations.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(inst.processor->getLatencySamples(), 0u);
        ASSERT_EQ(inst.component->setActive(true), kResultOk);
        EXPECT_EQ(inst.processor->getLatencySamples(), 0u);
        inst.component->setActive(false);
    }
    for (const auto& e : handler.take()) EXPECT_NE(e.kind, vh::Edit::Restart);
    inst.component->terminate();
}

// An instance that is processing for as long as the object lives. The destructor undoes the
// constructor's steps in reverse, also when a failed ASSERT leaves the test early, and its body
// runs before the member inst is released.
struct Running {
    vh::Instance inst;
    explicit Running(vh::Module& mod, vh::Application& app) : inst(mod) {
        inst.component->initialize(&app);
        ProcessSetup setup{kRealtime, kSample32, 256, 48000};
        // Must come before setActive, because activation uses the last setup it was given. Blocks
        // passed to a Running object must stay within these 256 frames.
        inst.processor->setupProcessing(setup);
        inst.component->setActive(true);
        inst.processor->setProcessing(true);
    }
    ~Running() {
        inst.processor->setProcessing(false);
        inst.component->setActive(false);
        inst.component->terminate();
    }
};

TEST_F(Vst3Component, OutputNeverKeepsHostMemory) {
    // One instance serves all the cases, so the buffer layout changes from block to block under a
    // running plug-in whose buses stay stereo.
    Running r(mod, app);
    const struct { const char* name; int32 numInputs, inChannels, outChannels; } cases[] = {
        {"input bus inactive (0 channels)", 1, 0, 2},
        {"no input bus", 0, 2, 2},
        {"mono buffers on stereo buses", 1, 1, 1},
        {"mono input buffers only", 1, 1, 2},
        {"fitting buffers", 1, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vh::Block block(256, c.inChannels, c.outChannels);
        for (size_t i = 0; i < 256; ++i)
            for (auto& ch : block.in) ch[i] = 0.3f * float(std::sin(0.05 * double(i)));
        // Set separately from the buffers, so that a block can hold input channels and still
        // announce no input bus.
        block.data.numInputs = c.numInputs;
        // A stale value with bits set beyond the two channels. It cannot equal an expected mask,
        // which is at most 3, so a plug-in that left the flags alone would fail.
        block.outBus.silenceFlags = 0x5A;
        ASSERT_EQ(r.inst.processor->process(block.data), kResultOk);
        // Builds the expected mask from the samples themselves: bit n is set when channel n holds
        // nothing but zeros, so a silent second channel alone gives 2.
        uint64_t silent = 0;
        for (size_t ch = 0; ch < block.out.size(); ++ch) {
            bool zero = true;
            for (float s : block.out[ch]) {
                ASSERT_NE(s, 9.0f);
                zero = zero && s == 0.0f;
            }
            if (zero) silent |= uint64_t(1) << ch;
        }
        EXPECT_EQ(block.outBus.silenceFlags, silent); // exactly the channels that are all zeros
    }
}

TEST_F(Vst3Component, AChoiceBetweenStepsPlaysAndStoresAsTheNearestChoice) {
    // "Pot taper" at 0.8 (between "Log 10 %" and "Linear") and "Power amp" at 0.7 sound like
    // "Linear" and "On", and the state says so.
    Running between(mod, app), exact(mod, app);
    // Plays one block with the given choices set at its first sample. Parameter 15 goes to the
    // same value in both instances, so it cannot cause a difference.
    const auto run = [](Running& r, double taper, double power, vh::Block& block) {
        vh::ParamChanges changes;
        int32 index = 0;
        changes.addParameterData(10, index)->addPoint(0, taper, index);
        changes.addParameterData(11, index)->addPoint(0, power, index);
        changes.addParameterData(15, index)->addPoint(0, 1.0, index);
        // The block keeps a pointer to a local of this lambda, so it must not be processed again
        // after run returns.
        block.data.inputParameterChanges = &changes;
        ASSERT_EQ(r.inst.processor->process(block.data), kResultOk);
    };
    for (int b = 0; b < 20; ++b) {
        vh::Block x(256), y(256);
        for (size_t i = 0; i < 256; ++i)
            for (auto* blk : {&x, &y})
                for (auto& ch : blk->in) ch[i] = 0.5f * float(std::sin(0.02 * double(b * 256 + int(i))));
        // On parameter 10, with 2 steps, 0.8 rounds to step 2, the same as 1.0. On parameter 11,
        // with 1 step, 0.7 rounds to step 1.
        run(between, 0.8, 0.7, x);
        run(exact, 1.0, 1.0, y);
        // Compared without tolerance: if the fraction reached the sound anywhere, some sample
        // would differ.
        ASSERT_EQ(x.out, y.out) << "block " << b;
    }
    vh::MemoryStream saved;
    ASSERT_EQ(between.inst.component->getState(&saved), kResultOk);
    // The state stores the step numbers 2 and 1, not the fractions the host sent.
    EXPECT_NE(saved.bytes.find("\n10=2\n11=1\n"), std::string::npos) << saved.bytes;
}

// Feeds the same signal to a CLAP instance and a VST3 instance, both at their default parameters,
// and requires equal samples. The rate and the largest block are the same for the two, so the only
// difference left is the path through the adapter.
TEST_F(Vst3Component, SameAudioAsTheClapPathAndNoAllocation) {
    constexpr int32 kFrames = 256;
    th::Module clap(Q729_CLAP_PATH);
    th::TestHost host;
    th::Instance plug(clap, host);
    plug.activate(48000, 32, kFrames);
    plug.start();
    th::Audio audio({{2, 32}}, {{2, 32}}, kFrames);

    vh::Instance inst(mod);
    inst.component->initialize(&app);
    ProcessSetup setup{kRealtime, kSample32, kFrames, 48000};
    inst.processor->setupProcessing(setup);
    inst.component->setActive(true);
    inst.processor->setProcessing(true);
    vh::Block block(kFrames);

    for (int b = 0; b < 40; ++b) {
        for (int32 i = 0; i < kFrames; ++i) {
            const float s = 0.4f * float(std::sin(0.01 * double(b * kFrames + i)));
            audio.setIn(0, 0, uint32_t(i), s);
            // The right channel is the left one inverted, so that swapped channels, or one copied
            // over the other, would not go unseen.
            audio.setIn(0, 1, uint32_t(i), -s);
            block.in[0][size_t(i)] = s;
            block.in[1][size_t(i)] = -s;
        }
        plug.process(audio, kFrames);
        uint64_t allocations = 0;
        {
            // The scope encloses only the VST3 call, so allocations by the CLAP side and by the
            // test itself are not counted. The count has to be read before the scope closes.
            th::AllocScope scope;
            ASSERT_EQ(inst.processor->process(block.data), kResultOk);
            allocations = scope.count();
        }
        if (b >= 2) { // the first blocks may set up per-thread state
            EXPECT_EQ(allocations, 0u) << "block " << b;
        }
        for (int32 i = 0; i < kFrames; ++i) {
            ASSERT_EQ(block.out[0][size_t(i)], float(audio.out(0, 0, uint32_t(i)))) << "block " << b << " frame " << i;
            ASSERT_EQ(block.out[1][size_t(i)], float(audio.out(0, 1, uint32_t(i))));
        }
    }
    inst.processor->setProcessing(false);
    inst.component->setActive(false);
    inst.component->terminate();
}

// A plain TEST, because the fixture would hold a module of its own open and the library would then
// stay loaded between rounds.
TEST(Vst3Module, LoadAndUnloadRepeatedlyWithActiveInstances) {
    // Taken before the first load, so that a thread left behind by any round shows up in the final
    // comparison.
    const int before = threadCount();
    vh::Application app(u"Test Host");
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        vh::Module mod(Q729_VST3_BUNDLE "/Contents/x86_64-linux/Sorvane-Q729-II.so");
        // Declared after mod and therefore destroyed before it, also when an ASSERT ends the round
        // early.
        std::vector<std::unique_ptr<vh::Instance>> instances;
        for (int i = 0; i < 3; ++i) {
            instances.push_back(std::make_unique<vh::Instance>(mod));
            auto& inst = *instances.back();
            ASSERT_EQ(inst.component->initialize(&app), kResultOk);
            ASSERT_EQ(inst.component->setActive(true), kResultOk);
            ASSERT_EQ(inst.processor->setProcessing(true), kResultOk);
            vh::Block block(64);
            inst.processor->process(block.data);
        }
        EXPECT_GT(threadCount(), before); // the idle thread serves the active instances
        // Rounds 0, 2 and 4 shut down in order; rounds 1, 3 and 5 skip that and go straight to the
        // release.
        if (round % 2 == 0) {
            // A tidy host: deactivate and terminate first.
            for (auto& inst : instances) {
                inst->processor->setProcessing(false);
                inst->component->setActive(false);
                inst->component->terminate();
            }
        }
        // Must happen while mod is still loaded, since releasing an object runs code from the
        // module.
        instances.clear(); // an untidy host just releases active instances
    }
    // Back to the starting count: the idle thread has ended along with the last module, whichever
    // way the host let go of its instances.
    EXPECT_EQ(threadCount(), before);
}

} // namespace

namespace {
// For example {1, 2, 3, 1} agrees on mono in and stereo out, but the host passes three input
// channels and one output. Output channel 0 must then be heard, and there is no extra channel to
// silence.
struct LayoutCase {
    int32 agreedIn, agreedOut; // the buses' channels after setBusArrangements
    int32 givenIn, givenOut;   // what the host then passes
};
} // namespace

// Every agreed layout with every channel count a host may pass instead: the plug-in is heard on
// each channel the host gave that the agreed layout reaches, extra output channels are exact
// zeros, and nothing beyond the host's buffers is touched (the 9.0 fill of the harness).
TEST_F(Vst3Component, EveryLayoutPlaysWhateverChannelCountsTheHostPasses) {
    // Gives 2 x 2 x 4 x 3 = 48 combinations. Zero input channels are included, while at least one
    // output is always given.
    std::vector<LayoutCase> cases;
    for (int32 ai : {1, 2})
        for (int32 ao : {1, 2})
            for (int32 gi : {0, 1, 2, 3})
                for (int32 go : {1, 2, 3}) cases.push_back({ai, ao, gi, go});
    // Indexed by channel count; entry 0 only fills the place, since the agreed counts are 1 and 2.
    const SpeakerArrangement arr[3] = {0, SpeakerArr::kMono, SpeakerArr::kStereo};
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "agreed " << c.agreedIn << "/" << c.agreedOut << ", given "
                                        << c.givenIn << "/" << c.givenOut);
        vh::Instance inst(mod);
        ASSERT_EQ(inst.component->initialize(&app), kResultOk);
        SpeakerArrangement in = arr[c.agreedIn], out = arr[c.agreedOut];
        // Has to precede setActive, because an active instance refuses arrangement requests.
        ASSERT_EQ(inst.processor->setBusArrangements(&in, 1, &out, 1), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, 256, 48000};
        inst.processor->setupProcessing(setup);
        inst.component->setActive(true);
        inst.processor->setProcessing(true);
        // Sum of squares per given output channel over the twelve blocks; three entries match the
        // largest givenOut.
        double energy[3] = {};
        for (int blockNo = 0; blockNo < 12; ++blockNo) {
            vh::Block block(256, c.givenIn, c.givenOut);
            for (size_t i = 0; i < 256; ++i)
                for (auto& ch : block.in) ch[i] = 0.3f * float(std::sin(0.05 * double(blockNo * 256 + int(i))));
            ASSERT_EQ(inst.processor->process(block.data), kResultOk);
            for (size_t ch = 0; ch < block.out.size(); ++ch)
                for (float s : block.out[ch]) {
                    ASSERT_NE(s, 9.0f);
                    energy[ch] += double(s) * s;
                }
        }
        for (int32 ch = 0; ch < c.givenOut; ++ch) {
            // With no input channels there is no signal to hear, so only the fill check applies.
            // One input channel on a stereo bus is enough to require sound on each agreed output.
            // The limit of 1e-4 over 3072 samples corresponds to an RMS level of about 0.0002,
            // well below the 0.3 sine that goes in.
            if (ch < c.agreedOut && c.givenIn > 0) {
                EXPECT_GT(energy[ch], 1e-4) << "channel " << ch << " is silent";
            }
            if (ch >= c.agreedOut) {
                // A sum of squares is exactly 0 only if every sample was 0, so no tolerance is
                // used.
                EXPECT_EQ(energy[ch], 0.0) << "extra channel " << ch << " is not silenced";
            }
        }
        inst.processor->setProcessing(false);
        inst.component->setActive(false);
        inst.component->terminate();
    }
}

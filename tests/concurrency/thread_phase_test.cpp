// One instance of the scriptable plug-in under the three threads a VST3 host and the adapter
// bring: the host's audio thread processing blocks with events and automation (the preset
// selector among them), the host's main thread loading states, setting and reading parameters
// and opening and closing the view, and the adapter's idle thread (no host run loop) serving
// timers, main-thread callbacks, flushes and preset loads. The plug-in must never see two main
// threads at once. Built with ThreadSanitizer too, which reports any unguarded shared state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/vst3/fake_plugin.h"
#include "tests/vst3/host_objects.h"
#include "tests/vst3/vst3_module.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;

constexpr ParamID kGain = 3, kMode = 5, kSelector = 0xC00000;

// The host's audio thread: blocks of 64 frames, with a note, automation of two parameters and
// of the preset selector, and the plug-in's own requests for a flush and a main-thread call.
void audioThread(vh::Instance& inst, const clap_host_t* host, const std::atomic<bool>& stop, std::atomic<int>& blocks) {
    const auto* params = static_cast<const clap_host_params_t*>(host->get_extension(host, CLAP_EXT_PARAMS));
    vh::Block block(64);
    vh::ParamChanges changes;
    vh::EventList events;
    block.data.inputParameterChanges = &changes;
    block.data.inputEvents = &events;
    for (int n = 0; !stop; ++n) {
        changes.clear();
        int32 index = 0;
        changes.addParameterData(kGain, index)->addPoint(0, (n % 10) / 10.0, index);
        changes.addParameterData(kMode, index)->addPoint(32, (n % 3) / 2.0, index);
        if (n % 3 == 0) changes.addParameterData(kSelector, index)->addPoint(0, (n / 3 % 4) / 3.0, index);
        events.events.clear();
        Event e{};
        if (n % 2) {
            e.type = Event::kNoteOffEvent;
            e.noteOff.pitch = 40;
            e.noteOff.noteId = n / 2;
        } else {
            e.type = Event::kNoteOnEvent;
            e.noteOn.pitch = 40;
            e.noteOn.velocity = 0.8f;
            e.noteOn.noteId = n / 2;
        }
        events.events.push_back(e);
        inst.processor->process(block.data);
        if (n % 5 == 0 && params) params->request_flush(host);
        if (n % 3 == 0) host->request_callback(host);
        ++blocks;
        std::this_thread::sleep_for(1ms);
    }
}

TEST(ThreadPhase, AudioMainAndIdleThreadsOnOneInstance) {
    vh::Module mod(FAKE_VST3_PATH);
    mod.symbol<void()>("fake_reset")();
    fake::Control* c = mod.symbol<fake::Control*()>("fake_control")();
    c->gui = true;
    c->timerPeriod = 33; // a timer the idle round emulates
    c->presetLoad = true;
    c->presetLocations = {{"Factory", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "", 0,
                           {{"Clean", "clean"}, {"Drive", "drive"}, {"Fuzz", "fuzz"}, {"Bass", "bass"}}}};
    c->metadataDelayMs = 150; // the index completes (and the selector grows) during the phase
    c->mainCallUs = 200;      // wide enough for two threads' calls to meet

    vh::Application app(u"Thread Host");
    vh::ComponentHandler3 handler;
    vh::Instance inst(mod);
    ASSERT_EQ(inst.component->initialize(&app), kResultOk);
    ASSERT_EQ(inst.controller->setComponentHandler(&handler), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 64, 48000};
    ASSERT_EQ(inst.processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(inst.component->setActive(true), kResultOk);
    ASSERT_EQ(inst.processor->setProcessing(true), kResultOk);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(audioThread, std::ref(inst), c->host, std::cref(stop), std::ref(blocks));

    const auto end = std::chrono::steady_clock::now() + 1500ms;
    int round = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++round;
        // Most rounds only read and set parameters (the preset selector among them), the calls
        // a host makes most often; the others load and save states, ask for texts and names and
        // open and close the view.
        inst.controller->setParamNormalized(kGain, (round % 4) / 4.0);
        inst.controller->setParamNormalized(kSelector, (round % 3) / 3.0);
        inst.processor->getLatencySamples();
        for (int32 i = 0; i < inst.controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            if (inst.controller->getParameterInfo(i, info) == kResultOk) inst.controller->getParamNormalized(info.id);
        }
        if (round % 8 == 0) { // a load makes the next selector value count as the state's own
            vh::MemoryStream state;
            state.bytes = "state " + std::to_string(round);
            EXPECT_EQ(inst.component->setState(&state), kResultOk);
            vh::MemoryStream saved;
            EXPECT_EQ(inst.component->getState(&saved), kResultOk);
            String128 text{};
            inst.controller->getParamStringByValue(kGain, 0.5, text);
            ProgramListInfo list{};
            if (inst.units->getProgramListInfo(0, list) == kResultOk) {
                String128 name{};
                for (int32 p = 0; p < list.programCount; ++p) inst.units->getProgramName(list.id, p, name);
            }
        }
        if (round % 16 == 4) {
            IPlugView* view = inst.controller->createView("editor");
            ASSERT_NE(view, nullptr);
            ViewRect r{};
            view->getSize(&r);
            view->attached(reinterpret_cast<void*>(uintptr_t(42)), "X11EmbedWindowID");
            ViewRect bigger{0, 0, 600 + round % 100, 300};
            view->onSize(&bigger);
            view->removed();
            view->release();
        }
        std::this_thread::sleep_for(2ms);
    }
    stop = true;
    audio.join();

    EXPECT_GT(blocks.load(), 100);
    EXPECT_GT(round, 20);
    EXPECT_GT(c->timerFires.load(), 5) << "the idle thread did not serve the timer";
    EXPECT_GT(c->mainThreadCallbacks.load(), 5);
    {
        std::lock_guard<std::mutex> g(c->lock);
        EXPECT_FALSE(c->presetLoads.empty()) << "the idle thread loaded no preset";
    }
    EXPECT_GT(c->mainCalls.load(), 100);
    EXPECT_EQ(c->mainOverlaps.load(), 0) << "the plug-in saw two main threads at once";

    inst.processor->setProcessing(false);
    inst.component->setActive(false);
    inst.component->terminate();
}

} // namespace

// The process adapter: one CLAP call per VST3 block with every automation point at its own
// offset, events in time order, the transport and a forward-only steady time, zero-copy
// buffers, other channel counts mapped onto the agreed layout, output silence flags, and the plug-in's edits split between the host and the
// controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/parameter.h"
#include "adapter/process.h"
#include "sdk/vst3/helpers/bus.h"
#include "tests/vst3/host_objects.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A CLAP plug-in that records what reached it and pushes a scripted list back.
struct Recorder {
    // The C callbacks receive just a pointer to this struct; its plugin_data leads back to the
    // recorder.
    clap_plugin_t plugin{};
    clap_plugin_params_t params{};
    int processCalls = 0, flushCalls = 0;
    std::vector<std::string> seen;           // "value 5=1.5 @128", "note-on 60 @3", ...
    int64_t steadyTime = 0;
    clap_event_transport_t transport{};
    // Kept for comparing addresses, which shows whether the adapter passed the host's buffer or
    // one of its own. The samples are copied separately because the buffer may be reused after the
    // call.
    const float* in0 = nullptr;
    std::vector<float> in0Copy;               // the first input channel as the plug-in saw it
    float fill[2] = {0.0f, 0.0f};             // written to output channels 0 and 1
    int spikeAt = -1;                         // a frame of channel 0 set to 1 instead
    // Events differ in size by type, so each is stored as its own block of bytes.
    std::vector<std::vector<uint8_t>> toPush; // raw events pushed at the next call

    // Relies on plugin_data, set to this in the constructor. A copied or moved recorder would
    // still lead to the old object, so it has to stay where it was built.
    static Recorder& of(const clap_plugin_t* p) { return *static_cast<Recorder*>(p->plugin_data); }
    // Turns each event into one line, so a test can compare order, value and offset in a single
    // vector. %g drops trailing zeros (5.0 prints as 5), and ids print unsigned, so 0x80000003
    // shows as 2147483651.
    void read(const clap_input_events_t* in) {
        for (uint32_t i = 0; i < in->size(in); ++i) {
            const clap_event_header_t* h = in->get(in, i);
            char line[96];
            if (h->type == CLAP_EVENT_PARAM_VALUE) {
                const auto* v = reinterpret_cast<const clap_event_param_value_t*>(h);
                std::snprintf(line, sizeof(line), "value %u=%g @%u", v->param_id, v->value, h->time);
            } else if (h->type == CLAP_EVENT_NOTE_ON) {
                const auto* n = reinterpret_cast<const clap_event_note_t*>(h);
                std::snprintf(line, sizeof(line), "note-on %d @%u", n->key, h->time);
            } else {
                std::snprintf(line, sizeof(line), "type %u @%u", h->type, h->time);
            }
            seen.emplace_back(line);
        }
    }
    // Clearing the list makes a script last for one call; a second block pushes nothing unless the
    // test scripts it again.
    void push(const clap_output_events_t* out) {
        for (auto& e : toPush) out->try_push(out, reinterpret_cast<const clap_event_header_t*>(e.data()));
        toPush.clear();
    }
    // The lambdas capture nothing, which is what lets them convert to the plain function pointers
    // of the C interface.
    Recorder() {
        plugin.plugin_data = this;
        plugin.process = [](const clap_plugin_t* p, const clap_process_t* pr) -> clap_process_status {
            Recorder& r = of(p);
            ++r.processCalls;
            r.steadyTime = pr->steady_time;
            // Dereferenced without a check, so the adapter has to supply a transport even for a
            // block whose host gave no process context.
            r.transport = *pr->transport;
            r.in0 = pr->audio_inputs_count ? pr->audio_inputs[0].data32[0] : nullptr;
            if (r.in0) r.in0Copy.assign(r.in0, r.in0 + pr->frames_count);
            // Output bus 0 is written in each process call, so the adapter must offer one with
            // real buffers even when the host has none.
            for (uint32_t c = 0; c < 2 && c < pr->audio_outputs[0].channel_count; ++c)
                for (uint32_t i = 0; i < pr->frames_count; ++i)
                    pr->audio_outputs[0].data32[c][i] = c == 0 && int(i) == r.spikeAt ? 1.0f : r.fill[c];
            r.read(pr->in_events);
            r.push(pr->out_events);
            return CLAP_PROCESS_CONTINUE;
        };
        // Same reading and pushing as process, but with its own counter and no audio, so tests can
        // tell which of the two paths delivered an event.
        params.flush = [](const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
            Recorder& r = of(p);
            ++r.flushCalls;
            r.read(in);
            r.push(out);
        };
    }
    // Copies the event byte for byte, so it must be a plain C struct whose header already states
    // its full size.
    template <class E> void script(const E& ev) {
        std::vector<uint8_t> bytes(sizeof(E));
        std::memcpy(bytes.data(), &ev, sizeof(E));
        toPush.push_back(bytes);
    }
};

// Logs the calls in one list so that their order can be checked too. std::to_string prints six
// decimals, so a value of 6 appears as "6.000000".
struct Automation : Clap::IAutomation {
    std::vector<std::string> calls;
    void onBeginEdit(uint32_t id) override { calls.push_back("begin " + std::to_string(id)); }
    void onPerformEdit(const clap_event_param_value* e) override {
        calls.push_back("perform " + std::to_string(e->param_id) + "=" + std::to_string(e->value));
    }
    void onEndEdit(uint32_t id) override { calls.push_back("end " + std::to_string(id)); }
};

clap_param_info_t info(clap_id id, double min, double max, uint32_t flags = CLAP_PARAM_IS_AUTOMATABLE) {
    clap_param_info_t i{};
    i.id = id;
    i.flags = flags;
    std::snprintf(i.name, sizeof(i.name), "P%u", id);
    i.min_value = min;
    i.max_value = max;
    return i;
}

// Wires a recorder, a parameter set, two stereo buses and 256-frame host buffers to one adapter.
// Tests alter data or the buses and call process. The adapter is declared after the objects it is
// given at setup, so it is destroyed before them.
struct ProcessAdapterTest : ::testing::Test {
    Recorder rec;
    Automation automation;
    ParameterContainer parameters;
    BusList ins{kAudio, kInput}, outs{kAudio, kOutput};
    std::vector<uint32_t> gestures;
    Clap::ProcessAdapter adapter;

    // Host side of a block.
    std::vector<float> inL = std::vector<float>(256, 0.5f), inR = inL, outL = std::vector<float>(256), outR = outL;
    // Points into the vectors above, which must therefore be declared first and must not be
    // resized.
    float* inPtrs[2] = {inL.data(), inR.data()};
    float* outPtrs[2] = {outL.data(), outR.data()};
    AudioBusBuffers inBus{}, outBus{};
    vh::ParamChanges inChanges, outChanges;
    vh::EventList inEvents, outEventList;
    ProcessData data{};

    void SetUp() override {
        // Three shapes of parameter: a plain range, a range below zero whose id has the top bit
        // set, and a stepped one.
        const clap_param_info_t infos[] = {info(5, 0, 10), info(0x80000003u, -12, 12),
                                           info(9, 0, 2, CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE)};
        for (const auto& i : infos) parameters.addParameter(Vst3Parameter::create(&i, nullptr));
        ins.append(new AudioBus(u"In", kMain, 1, 0x3));
        outs.append(new AudioBus(u"Out", kMain, 1, 0x3));
        // The adapter fills this list while processing; the capacity reserved here spares it an
        // allocation in the audio call.
        gestures.reserve(8192);
        // Comes after the buses and parameters have been filled, since it is given both. The 256
        // is the largest block the host announces, and a later test exceeds it.
        adapter.setupProcessing(&rec.plugin, &rec.params, ins, outs, 256, 0, 0, parameters, nullptr, &automation,
                                &gestures, false, false);
        inBus.numChannels = 2;
        inBus.channelBuffers32 = inPtrs;
        outBus.numChannels = 2;
        outBus.channelBuffers32 = outPtrs;
        data.symbolicSampleSize = kSample32;
        data.numSamples = 256;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &inChanges;
        data.outputParameterChanges = &outChanges;
        data.inputEvents = &inEvents;
        data.outputEvents = &outEventList;
    }
    // Values are normalized, as a VST3 host sends them. An empty list still creates the queue,
    // which is a case of its own.
    void automate(ParamID id, std::vector<std::pair<int32, double>> points) {
        int32 index = 0;
        IParamValueQueue* q = inChanges.addParameterData(id, index);
        for (auto& p : points) q->addPoint(p.first, p.second, index);
    }
};

// Four queues become one list sorted by time. 0.1 of the range 0 to 10 is 1; 1.0 of -12 to 12 is
// 12; 0.3 of two steps is 0.6, rounded to 1. Offset 256 lies one past the last frame and becomes
// 255, and id 77 is dropped.
TEST_F(ProcessAdapterTest, EveryAutomationPointAtItsOwnOffset) {
    automate(5, {{0, 0.1}, {64, 0.2}, {128, 0.5}});
    automate(3, {{10, 1.0}});            // the plug-in's id 0x80000003 is VST3 id 3
    automate(9, {{5, 0.3}, {256, 0.8}}); // stepped 0..2: whole steps; the block's end is its last frame
    automate(77, {{0, 0.5}});            // no such parameter
    adapter.process(data);
    ASSERT_EQ(rec.processCalls, 1);
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"value 5=1 @0", "value 9=1 @5", "value 2147483651=12 @10",
                                                  "value 5=2 @64", "value 5=5 @128", "value 9=2 @255"}));
    EXPECT_EQ(rec.in0, inL.data()); // the host's buffer, not a copy

    // Without this the points of the first block would be delivered again.
    inChanges.clear();
    automate(5, {}); // a queue without points
    rec.seen.clear();
    adapter.process(data);
    EXPECT_TRUE(rec.seen.empty());
}

TEST_F(ProcessAdapterTest, SteppedValuesAgreeBothWays) {
    // 0..2 in two steps: a position between steps is the nearest step, in both directions.
    const Vst3Parameter* p = static_cast<Vst3Parameter*>(parameters.getParameter(9));
    // The third column is the position of the chosen step, not the position put in: 0.24 times 2
    // is 0.48, which rounds to 0, while 0.25 gives 0.5, which rounds up to 1 and comes back as
    // 0.5. Positions outside 0 to 1 are clamped.
    const struct { double normalized, plain, back; } cases[] = {
        {0.0, 0, 0.0}, {0.24, 0, 0.0}, {0.25, 1, 0.5}, {0.3, 1, 0.5}, {0.74, 1, 0.5},
        {0.8, 2, 1.0}, {1.0, 2, 1.0}, {-0.5, 0, 0.0}, {1.5, 2, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normalized);
        EXPECT_EQ(p->asClapValue(c.normalized), c.plain);
        EXPECT_EQ(p->asVst3Value(c.plain), c.back);
    }
    // A fractional plain value (a state from elsewhere) shows as the step the plug-in plays.
    const struct { double plain, normalized; } plains[] = {{1.6, 1.0}, {0.7, 0.5}, {0.4, 0.0}, {-3, 0.0}, {7, 1.0}};
    // 1.6 rounds to step 2, shown as 1.0, and 0.7 to step 1, shown as 0.5; -3 and 7 are held to
    // the ends of the range.
    for (const auto& c : plains) EXPECT_EQ(p->asVst3Value(c.plain), c.normalized) << c.plain;
}

// The notes arrive in the order 20, 3 and must be sorted. At offset 20 a note meets an automation
// point, and the note goes first.
TEST_F(ProcessAdapterTest, EqualTimesKeepCreationOrderNotesFirst) {
    Event note{};
    note.type = Event::kNoteOnEvent;
    note.sampleOffset = 20;
    note.noteOn.pitch = 60;
    inEvents.events.push_back(note);
    // push_back stored a copy, so the same event can be changed and added again.
    note.sampleOffset = 3;
    note.noteOn.pitch = 62;
    inEvents.events.push_back(note);
    automate(5, {{20, 1.0}});
    adapter.process(data);
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"note-on 62 @3", "note-on 60 @20", "value 5=10 @20"}));
}

// A host may send parameter changes with zero frames. They must reach the plug-in through flush,
// since process would have no audio to work on.
TEST_F(ProcessAdapterTest, BlocksWithoutSamplesAreFlushed) {
    automate(5, {{0, 0.3}});
    data.numSamples = 0;
    adapter.process(data);
    EXPECT_EQ(rec.processCalls, 0);
    EXPECT_EQ(rec.flushCalls, 1);
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"value 5=3 @0"}));
}

TEST_F(ProcessAdapterTest, InputsTheHostGivesOtherwiseAreMappedOrSilent) {
    rec.fill[0] = rec.fill[1] = 0.25f;
    // In the last case the bus struct still describes two valid channels, so the adapter has to go
    // by numInputs and not by the pointer it finds.
    const struct { const char* name; int32 numInputs, inChannels; float seen; } cases[] = {
        {"mono buffers on the stereo bus feed both sides", 1, 1, 0.5f},
        {"inactive bus sent with 0 channels", 1, 0, 0.0f},
        {"no input bus at all", 0, 2, 0.0f},
    };
    int calls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data.numInputs = c.numInputs;
        inBus.numChannels = c.inChannels;
        // 9 is a marker the plug-in does not write, so leftovers from the previous case cannot
        // pass for output.
        std::fill(outL.begin(), outL.end(), 9.0f);
        adapter.process(data);
        EXPECT_EQ(rec.processCalls, ++calls);
        EXPECT_NE(rec.in0, inL.data()); // a copy: the plug-in's writes cannot reach the host's input
        EXPECT_EQ(rec.in0Copy, std::vector<float>(256, c.seen));
        EXPECT_EQ(outL[0], 0.25f); // the plug-in wrote the host's output
    }
    // Larger than the host's announced block: no room to map, so nothing runs.
    std::vector<float> bigL(512, 9.0f), bigR(512, 9.0f);
    // 512 frames exceed the 256 agreed at setup while the input is still in a form that needs
    // mapping. The plug-in is skipped, and the output is cleared so the host does not play what
    // was in its buffer.
    float* big[2] = {bigL.data(), bigR.data()};
    outBus.channelBuffers32 = big;
    data.numSamples = 512;
    adapter.process(data);
    EXPECT_EQ(rec.processCalls, calls);
    EXPECT_EQ(bigL, std::vector<float>(512, 0.0f));
}

// The plug-in runs with its full stereo layout in all three cases; what differs is how its two
// channels reach the host. For mono that is (0.25 + 0.75) / 2 = 0.5.
TEST_F(ProcessAdapterTest, OutputsTheHostGivesOtherwiseAreFoldedAndNeverOverrun) {
    automate(5, {{0, 0.3}});
    rec.fill[0] = 0.25f;
    rec.fill[1] = 0.75f;
    const struct { const char* name; int32 numOutputs, outChannels; bool nullRight; float left; } cases[] = {
        {"mono buffers on the stereo bus: the mean of both sides", 1, 1, false, 0.5f},
        {"a channel pointer missing: the other is written", 1, 2, true, 0.25f},
        {"no output bus at all", 0, 2, false, 9.0f},
    };
    int calls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(outL.begin(), outL.end(), 9.0f);
        std::fill(outR.begin(), outR.end(), 9.0f);
        data.numOutputs = c.numOutputs;
        outBus.numChannels = c.outChannels;
        // Set anew in each round, because the second case leaves a null pointer in the shared
        // array.
        outPtrs[1] = c.nullRight ? nullptr : outR.data();
        adapter.process(data);
        EXPECT_EQ(rec.processCalls, ++calls);
        EXPECT_EQ(rec.flushCalls, 0);
        EXPECT_EQ(outL, std::vector<float>(256, c.left));
        if (c.outChannels == 1) {
            EXPECT_EQ(outR, std::vector<float>(256, 9.0f)); // not given to the plug-in: untouched
        }
    }
    // The automation was added once and not cleared, so it goes out with each block; the last of
    // them had no output bus and still delivered it.
    EXPECT_EQ(rec.seen.back(), "value 5=3 @0");
    // 64-bit samples: flushed, and the host's doubles are not written as floats.
    data.numOutputs = 1;
    outBus.numChannels = 2;
    outPtrs[1] = outR.data();
    std::fill(outL.begin(), outL.end(), 9.0f);
    data.symbolicSampleSize = kSample64;
    adapter.process(data);
    EXPECT_EQ(rec.processCalls, calls);
    EXPECT_EQ(rec.flushCalls, 1);
}

// Bit n of the mask stands for channel n: 1 is left, 2 is right, 3 is both. The spike in frame 255
// shows that the whole channel is examined, and 1e-30 that silent means exactly zero, not merely
// inaudible.
TEST_F(ProcessAdapterTest, SilenceFlagsSayWhatWasWritten) {
    const struct { float left, right; int spike; uint64_t flags; } cases[] = {
        {0.0f, 0.0f, -1, 3}, {0.0f, 0.5f, -1, 1}, {0.5f, 0.0f, -1, 2}, {0.0f, 0.0f, 255, 2}, {1e-30f, 0.5f, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        rec.fill[0] = c.left;
        rec.fill[1] = c.right;
        rec.spikeAt = c.spike;
        // Flipping both bits makes each start out wrong: when 1 is expected, the host's value is
        // 2.
        outBus.silenceFlags = c.flags ^ 3; // whatever the host left there is replaced
        adapter.process(data);
        EXPECT_EQ(outBus.silenceFlags, c.flags);
    }
}

// The steady time is the sum of the frames already processed, read at the start of a block: 0,
// 256, 512, 768. It must not follow the song position, which jumps back here.
TEST_F(ProcessAdapterTest, TransportFromTheProcessContext) {
    adapter.process(data);
    EXPECT_EQ(rec.steadyTime, 0); // samples since activation, with or without a context
    ProcessContext ctx{};
    ctx.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
    ctx.tempo = 90;
    ctx.sampleRate = 48000;
    ctx.projectTimeSamples = 96000;
    data.processContext = &ctx;
    adapter.process(data);
    EXPECT_EQ(rec.transport.flags,
              uint32_t(CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING));
    EXPECT_EQ(rec.transport.tempo, 90);
    // 96000 samples at 48000 Hz are 2 seconds; CLAP stores seconds as fixed point with 31
    // fractional bits.
    EXPECT_EQ(rec.transport.song_pos_seconds, int64_t(2) << 31);
    // The context does not mark a time signature as valid, so the numerator falls back to 4.
    EXPECT_EQ(rec.transport.tsig_num, 4);
    EXPECT_EQ(rec.steadyTime, 256);
    // A locate back (loop) and a stopped transport: the steady time keeps counting forward.
    ctx.projectTimeSamples = 0;
    adapter.process(data);
    EXPECT_EQ(rec.steadyTime, 512);
    ctx.state = 0;
    adapter.process(data);
    EXPECT_EQ(rec.steadyTime, 768);
    data.numSamples = 0; // a flush moves no time
    adapter.process(data);
    data.numSamples = 100;
    adapter.process(data);
    data.numSamples = 256;
    adapter.process(data);
    // The 100-frame block starts at 768 + 256 = 1024 and the last one at 1024 + 100 = 1124; the
    // flush in between added nothing.
    EXPECT_EQ(rec.steadyTime, 1124);
    // Absurd positions saturate instead of overflowing.
    ctx.state |= ProcessContext::kProjectTimeMusicValid;
    ctx.projectTimeMusic = 1e300;
    adapter.process(data);
    EXPECT_EQ(rec.transport.song_pos_beats, INT64_MIN);
}

// Splits one gesture over two blocks: the first begins it and sends a value, the second ends it.
// That leaves a moment between them at which the parameter is held.
TEST_F(ProcessAdapterTest, PluginGesturesReachHostAndController) {
    clap_event_param_gesture_t begin{{sizeof(clap_event_param_gesture_t), 0, 0, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0}, 0x80000003u};
    clap_event_param_value_t value{};
    value.header = {sizeof(value), 7, 0, CLAP_EVENT_PARAM_VALUE, 0};
    value.param_id = 0x80000003u;
    value.value = 6;
    clap_event_param_gesture_t end = begin;
    end.header.type = CLAP_EVENT_PARAM_GESTURE_END;

    rec.script(begin);
    rec.script(value);
    adapter.process(data);
    // The list holds the VST3 id, which is the CLAP id without its top bit.
    EXPECT_EQ(gestures, std::vector<uint32_t>{3});
    // While the plug-in holds the gesture, host automation of that parameter is ignored.
    automate(3, {{0, 0.0}});
    rec.seen.clear();
    // The end is pushed while the second block runs, so the gesture is still open when that
    // block's automation is converted, and the automation is dropped.
    rec.script(end);
    adapter.process(data);
    EXPECT_TRUE(rec.seen.empty());
    EXPECT_TRUE(gestures.empty());
    // Begin and end carry the VST3 id, whereas the value event is passed on with its CLAP id.
    EXPECT_EQ(automation.calls, (std::vector<std::string>{"begin 3", "perform 2147483651=6.000000", "end 3"}));
    // The value also went to the host's output changes, normalized: (6 - -12) / 24.
    ASSERT_EQ(outChanges.getParameterCount(), 1);
    int32 offset = 0;
    ParamValue v = 0;
    outChanges.getParameterData(0)->getPoint(0, offset, v);
    // The event's own time within the block is kept as the point's offset.
    EXPECT_EQ(offset, 7);
    EXPECT_DOUBLE_EQ(v, 0.75);
}

TEST_F(ProcessAdapterTest, PluginValuesReachTheHostInTheirOrder) {
    clap_event_param_value_t value{};
    value.header = {sizeof(value), 10, 0, CLAP_EVENT_PARAM_VALUE, 0};
    value.param_id = 5;
    // Two values share time 20. Both must survive in the order pushed, because the later one is
    // what holds afterwards. Dividing by the range of 10 gives the normalized points.
    for (const auto& [time, v] : {std::pair{10u, 2.0}, {20u, 4.0}, {20u, 5.0}, {200u, 8.0}}) {
        value.header.time = time;
        value.value = v;
        rec.script(value);
    }
    adapter.process(data);
    ASSERT_EQ(outChanges.getParameterCount(), 1);
    EXPECT_EQ(outChanges.queues[0].points,
              (std::vector<std::pair<int32, ParamValue>>{{10, 0.2}, {20, 0.4}, {20, 0.5}, {200, 0.8}}));
}

// flush takes no process data, so there is no output queue to write to. The plug-in's edits go to
// the automation interface alone, and the host's change list stays empty.
TEST_F(ProcessAdapterTest, FlushOutsideProcessReachesOnlyTheController) {
    clap_event_param_gesture_t begin{{sizeof(clap_event_param_gesture_t), 0, 0, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0}, 5};
    clap_event_param_value_t value{};
    value.header = {sizeof(value), 0, 0, CLAP_EVENT_PARAM_VALUE, 0};
    value.param_id = 5;
    value.value = 2;
    rec.script(begin);
    rec.script(value);
    adapter.flush();
    EXPECT_EQ(rec.flushCalls, 1);
    EXPECT_EQ(automation.calls, (std::vector<std::string>{"begin 5", "perform 5=2.000000"}));
    EXPECT_EQ(outChanges.getParameterCount(), 0);
}

} // namespace

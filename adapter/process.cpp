// Clap::ProcessAdapter: VST3 process data to CLAP process and back.
#include "adapter/process.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "adapter/parameter.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Clap {

namespace {

// Reserved for both the event list and its index list during setup, so adding events inside a
// process call does not allocate until a block holds more than this many.
constexpr size_t kEventCapacity = 8192;
constexpr double kBeatFactor = 2147483648.0; // 2^31, CLAP's fixed point for beats and seconds

// x86 semantics, without the undefined behaviour: out-of-range and NaN give INT64_MIN.
int64_t toInt64(double v) {
    // The negated form also catches NaN, since any comparison with NaN is false. The upper bound
    // is exclusive because 2^63 is one more than int64_t can hold.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Rounds to the nearest step of the fixed-point grid: 1.5 beats become 3221225472, and 0.1 beats
// (214748364.8) become 214748365. A value too large for the grid comes back as INT64_MIN from
// toInt64.
int64_t toFixed(double v) { return toInt64(std::round(v * kBeatFactor)); }

} // namespace

// Has to run before process: it stores non-owning pointers to the plug-in, the bus lists, the
// parameters and the gesture list, which must all outlive their use here. It also sizes every
// buffer from the current bus layout and block size, so a change to either needs another call. The
// steady time starts again from 0.
void ProcessAdapter::setupProcessing(const clap_plugin_t* p, const clap_plugin_params_t* ext,
                                     BusList& ins, BusList& outs, uint32_t maxBlockSize,
                                     size_t /*numEventInputs*/, size_t /*numEventOutputs*/,
                                     ParameterContainer& container, IComponentHandler* /*handler*/,
                                     IAutomation* automationReceiver, std::vector<uint32_t>* gestures,
                                     bool pressureExpr, bool tuningExpr) {
    plugin = p;
    params = ext;
    audioInputs = &ins;
    audioOutputs = &outs;
    parameters = &container;
    automation = automationReceiver;
    openGestures = gestures;
    pressureAsExpression = pressureExpr;
    tuningAsExpression = tuningExpr;

    // One CLAP buffer per bus, with only the channel count filled in. The data pointers stay null
    // until mapAudioBuffers sets them for each block, and that count is what the host's channels
    // are compared against.
    const auto buildBuffers = [](BusList& list, std::vector<clap_audio_buffer_t>& buffers) {
        buffers.assign(static_cast<size_t>(list.size()), clap_audio_buffer_t{});
        for (int32 i = 0; i < list.size(); ++i) {
            BusInfo info{};
            list.at(i)->getInfo(info);
            buffers[static_cast<size_t>(i)].channel_count = static_cast<uint32_t>(info.channelCount);
        }
    };
    buildBuffers(ins, inputBuffers);
    buildBuffers(outs, outputBuffers);

    // Silent stand-ins for input buses the host sends without fitting buffers, one zeroed
    // block per channel.
    maxFrames = maxBlockSize;
    // The blocks of all input buses lie one after another in a single allocation, with one flat
    // pointer table. A stereo and a mono bus at 512 frames give 3 pointers into 1536 floats;
    // mapAudioBuffers finds the mono bus at pointer 2 by adding up the channel counts before it.
    uint32_t inputChannels = 0;
    for (const clap_audio_buffer_t& b : inputBuffers) inputChannels += b.channel_count;
    silentInput.assign(static_cast<size_t>(inputChannels) * maxFrames, 0.0f);
    silentInputPtrs.assign(inputChannels, nullptr);
    for (uint32_t c = 0; c < inputChannels; ++c) silentInputPtrs[c] = silentInput.data() + size_t(c) * maxFrames;
    // Where the plug-in writes an output bus the host gives with other channel counts.
    uint32_t outputChannels = 0;
    for (const clap_audio_buffer_t& b : outputBuffers) outputChannels += b.channel_count;
    scratchOutput.assign(static_cast<size_t>(outputChannels) * maxFrames, 0.0f);
    scratchOutputPtrs.assign(outputChannels, nullptr);
    for (uint32_t c = 0; c < outputChannels; ++c) scratchOutputPtrs[c] = scratchOutput.data() + size_t(c) * maxFrames;

    // The CLAP callbacks are static functions, so ctx carries this object to them. The adapter
    // must therefore stay at the same address while the plug-in can use these lists.
    inEvents.ctx = this;
    inEvents.size = input_events_size;
    inEvents.get = input_events_get;
    outEvents.ctx = this;
    outEvents.try_push = output_events_try_push;
    events.reserve(kEventCapacity);
    eventOrder.reserve(kEventCapacity);
    activeNotes.reserve(32);

    transport = {};
    processRecord = {};
    processRecord.steady_time = 0; // a sample counter that only moves forward (setSteadyTime)
    processRecord.transport = &transport;
    // These are raw pointers into the two vectors. Resizing either vector after this point would
    // leave the record dangling, so later code changes only the elements.
    processRecord.audio_inputs = inputBuffers.data();
    processRecord.audio_inputs_count = static_cast<uint32_t>(inputBuffers.size());
    processRecord.audio_outputs = outputBuffers.data();
    processRecord.audio_outputs_count = static_cast<uint32_t>(outputBuffers.size());
    processRecord.in_events = &inEvents;
    processRecord.out_events = &outEvents;
}

namespace {
// The steady time stops at the end of the 64-bit range rather than wrapping to negative
// (a host's absurd sample rate over a pause can throw it that far).
int64_t advanced(int64_t t, int64_t samples) {
    // The test for t >= 0 comes first because INT64_MAX - t would itself overflow for a negative
    // t. For a negative t the sum cannot pass the upper end, so it is added directly.
    if (samples <= 0) return t;
    return t >= 0 && samples > INT64_MAX - t ? INT64_MAX : t + samples;
}

int64_t advanced(int64_t t, double samples) {
    // Written as a negation so that NaN leaves the time unchanged, as zero and negative counts do.
    if (!(samples > 0)) return t;
    // 2^63 itself and beyond (also infinity) do not fit the conversion.
    return samples >= 9.2e18 ? INT64_MAX : advanced(t, static_cast<int64_t>(samples));
}

// The monotonic clock does not jump when the system's date is set, so the difference between two
// readings is a real elapsed time.
int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

// Runs one block in a fixed order: transport, frame count, pause check, input events, audio, then
// the clock. The frame count has to be set before advanceOverPause and processParameterChanges,
// which both read it. processData is set only during this call, and enqueueOutputEvent uses it to
// tell whether there are host lists to write to.
void ProcessAdapter::process(ProcessData& data) {
    processData = &data;
    transport.header.size = sizeof(clap_event_transport_t);
    transport.header.time = 0;
    transport.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    transport.header.type = CLAP_EVENT_TRANSPORT;
    transport.header.flags = 0;
    // Without a context from the host, the transport keeps the values of the last block that had
    // one; only its header is written again.
    if (data.processContext) updateTransport(*data.processContext);

    processRecord.frames_count = data.numSamples > 0 ? static_cast<uint32_t>(data.numSamples) : 0;
    advanceOverPause(data);
    events.clear();
    eventOrder.clear();
    // Note events are created before parameter events. As sortEventIndices keeps creation order
    // for equal times, a note at frame 64 reaches the plug-in ahead of a parameter value at frame
    // 64.
    processInputEvents(data.inputEvents);
    processParameterChanges(data.inputParameterChanges);
    sortEventIndices();

    // mapAudioBuffers must succeed before the plug-in runs, because it sets the data pointers the
    // plug-in reads and writes. Folding comes next, and the silence check last, since it looks at
    // the samples that finally stand in the host's buffers.
    if (data.numSamples > 0 && mapAudioBuffers(data)) {
        plugin->process(plugin, &processRecord);
        foldOutputs(data);
        markSilentOutputs(data);
    } else {
        // No audio to run, or buffers that do not fit: the changes still reach the plug-in,
        // and the host's output holds silence rather than whatever it held before.
        if (params && params->flush) params->flush(plugin, &inEvents, &outEvents);
        if (data.numSamples > 0) writeSilence(data);
    }
    // Moved on only after the plug-in has run, so the plug-in sees the time of the block's first
    // sample. A call with no frames adds nothing.
    processRecord.steady_time = advanced(processRecord.steady_time, int64_t(processRecord.frames_count));
    // Read at the end of the call, so the next gap covers only the time spent outside process, not
    // the plug-in's own processing time.
    if (data.processMode != kOffline) lastEndNs = monotonicNs();
    processData = nullptr;
}

// A real-time host that stops calling process (without switching processing off) has
// paused the stream: the steady time moves on by the pause, as a CLAP host's would, so the
// plug-in can tell it from a contiguous stream. Offline renders are contiguous however slow.
void ProcessAdapter::advanceOverPause(const ProcessData& data) {
    if (data.processMode == kOffline || sampleRate <= 0.0) {
        // Zero stands for "no earlier block to measure from". The first real-time block after an
        // offline render is therefore not taken for the end of a pause.
        lastEndNs = 0;
        return;
    }
    if (lastEndNs == 0) return;
    const double gap = double(monotonicNs() - lastEndNs) * 1e-9;
    const double block = double(processRecord.frames_count) / sampleRate;
    if (gap > std::max(3.0 * block, 0.2)) processRecord.steady_time = advanced(processRecord.steady_time, gap * sampleRate);
}

// Used when the plug-in did not process the block. It covers every output bus the host passed,
// including those beyond the agreed layout, and skips null channel pointers.
void ProcessAdapter::writeSilence(ProcessData& data) {
    if (data.symbolicSampleSize != kSample32 || data.numSamples <= 0 || !data.outputs) return;
    const size_t frames = static_cast<size_t>(data.numSamples);
    for (int32 b = 0; b < data.numOutputs; ++b) {
        AudioBusBuffers& bus = data.outputs[b];
        if (bus.channelBuffers32)
            for (int32 c = 0; c < bus.numChannels; ++c)
                if (bus.channelBuffers32[c]) std::memset(bus.channelBuffers32[c], 0, sizeof(float) * frames);
        // One bit per channel: a stereo bus gives (1 << 2) - 1 = 3. Sixty-four channels or more
        // need their own case because shifting a 64-bit value by 64 is undefined.
        bus.silenceFlags = bus.numChannels >= 64 ? ~uint64_t(0)
                         : bus.numChannels > 0   ? (uint64_t(1) << bus.numChannels) - 1
                                                 : 0;
    }
}

void ProcessAdapter::markSilentOutputs(ProcessData& data) {
    // From what was written: a flag only for a channel that is all zeros.
    const size_t frames = static_cast<size_t>(data.numSamples);
    // Only buses that both the host and the agreed layout have are examined; the flags of further
    // host buses are left as they were.
    const int32 buses = std::min(data.numOutputs, static_cast<int32>(outputBuffers.size()));
    for (int32 b = 0; b < buses && data.outputs; ++b) {
        AudioBusBuffers& bus = data.outputs[b];
        uint64_t flags = 0;
        if (!bus.channelBuffers32) continue;
        // The mask has 64 bits, so channels from 64 on cannot be flagged. A null channel gets no
        // flag either. Negative zero counts as silence in the comparison below, while NaN does
        // not.
        for (int32 c = 0; c < bus.numChannels && c < 64; ++c) {
            const float* x = bus.channelBuffers32[c];
            if (!x) continue;
            size_t i = 0;
            while (i < frames && x[i] == 0.0f) ++i;
            if (i == frames) flags |= uint64_t(1) << c;
        }
        bus.silenceFlags = flags;
    }
}

// Lets the plug-in report changes outside a process call, with an empty input list. As processData
// is null then, enqueueOutputEvent passes on no notes or output parameter points, but gestures and
// edits still go to the automation receiver. It shares the event lists with process, so the two
// must not run at the same time.
void ProcessAdapter::flush() {
    if (!params || !params->flush) return;
    events.clear();
    eventOrder.clear();
    params->flush(plugin, &inEvents, &outEvents);
}

// Builds the flags from nothing on each call, so a state the host has dropped does not linger.
// Positions the host does not mark as valid are replaced by fixed defaults, such as 120 for the
// tempo and 4/4 for the time signature, instead of reading fields that may hold anything.
void ProcessAdapter::updateTransport(const ProcessContext& ctx) {
    uint32_t flags = CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
    if (ctx.state & ProcessContext::kPlaying) flags |= CLAP_TRANSPORT_IS_PLAYING;
    if (ctx.state & ProcessContext::kRecording) flags |= CLAP_TRANSPORT_IS_RECORDING;
    if (ctx.state & ProcessContext::kCycleActive) flags |= CLAP_TRANSPORT_IS_LOOP_ACTIVE;
    if (ctx.state & ProcessContext::kTempoValid) flags |= CLAP_TRANSPORT_HAS_TEMPO;
    if (ctx.state & ProcessContext::kBarPositionValid) flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    if (ctx.state & ProcessContext::kTimeSigValid) flags |= CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
    if (ctx.state & ProcessContext::kProjectTimeMusicValid) flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    transport.flags = flags;

    transport.song_pos_seconds = ctx.sampleRate > 0
        ? toFixed(static_cast<double>(ctx.projectTimeSamples) / ctx.sampleRate)
        : INT64_MIN;
    transport.song_pos_beats = (ctx.state & ProcessContext::kProjectTimeMusicValid) ? toFixed(ctx.projectTimeMusic) : 0;
    transport.tempo = (ctx.state & ProcessContext::kTempoValid) ? ctx.tempo : 120.0;
    transport.tempo_inc = 0;
    // Whether the loop points are valid and whether looping is switched on are separate bits in
    // VST3. The points are therefore passed on even while the loop is off.
    const bool cycle = ctx.state & ProcessContext::kCycleValid;
    transport.loop_start_beats = cycle ? toFixed(ctx.cycleStartMusic) : 0;
    transport.loop_end_beats = cycle ? toFixed(ctx.cycleEndMusic) : 0;
    transport.loop_start_seconds = 0;
    transport.loop_end_seconds = 0;
    if (ctx.state & ProcessContext::kTimeSigValid) {
        transport.tsig_num = static_cast<uint16_t>(ctx.timeSigNumerator);
        transport.tsig_denom = static_cast<uint16_t>(ctx.timeSigDenominator);
    } else {
        transport.tsig_num = 4;
        transport.tsig_denom = 4;
    }
    // Bar position and beats share the same fixed-point scale: a bar starting at quarter note 4
    // becomes 8589934592.
    transport.bar_start = (ctx.state & ProcessContext::kBarPositionValid) ? toInt64(ctx.barPositionMusic * kBeatFactor) : 0;
    transport.bar_number = 0;
}

// Appends a zeroed core event and records its index for sorting. The caller fills in the fields
// for its type; those it leaves alone read as 0. The reference holds only until the next newEvent,
// which may move the storage, so finish one event before creating another.
ProcessAdapter::clap_multi_event& ProcessAdapter::newEvent(uint16_t type, uint32_t size, uint32_t time, uint32_t flags) {
    eventOrder.push_back(events.size());
    clap_multi_event& e = events.emplace_back();
    std::memset(static_cast<void*>(&e), 0, sizeof(e));
    e.header.size = size;
    e.header.time = time;
    e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    e.header.type = type;
    e.header.flags = flags;
    return e;
}

// Takes the first free slot and grows the list only when there is none. Slots are freed by marking
// them unused in enqueueOutputEvent, not by erasing them, so the list stays as long as the largest
// number of notes held at once.
void ProcessAdapter::addActiveNote(int32_t noteId, int16_t port, int16_t channel, int16_t key) {
    for (ActiveNote& n : activeNotes)
        if (!n.used) { n = {true, noteId, port, channel, key}; return; }
    activeNotes.push_back({true, noteId, port, channel, key});
}

// Translates the host's events into CLAP events in the order the host lists them. Negative offsets
// become 0, and an event the host fails to deliver is skipped without ending the loop.
void ProcessAdapter::processInputEvents(IEventList* list) {
    if (!list) return;
    const int32 count = list->getEventCount();
    for (int32 i = 0; i < count; ++i) {
        Event ev{};
        if (list->getEvent(i, ev) != kResultOk) continue;
        const uint32_t time = ev.sampleOffset > 0 ? static_cast<uint32_t>(ev.sampleOffset) : 0;
        const uint32_t live = (ev.flags & Event::kIsLive) ? CLAP_EVENT_IS_LIVE : 0;
        switch (ev.type) {
        case Event::kNoteOnEvent: {
            auto& e = newEvent(CLAP_EVENT_NOTE_ON, sizeof(clap_event_note_t), time, live).note;
            e.note_id = ev.noteOn.noteId;
            e.port_index = 0;
            e.channel = ev.noteOn.channel;
            e.key = ev.noteOn.pitch;
            e.velocity = ev.noteOn.velocity;
            addActiveNote(ev.noteOn.noteId, 0, ev.noteOn.channel, ev.noteOn.pitch);
            // VST3 gives the note's detuning in cents and CLAP expects semitones, so 50 becomes
            // 0.5. The expression is created after the note-on with the same time, and the sort
            // keeps it there, so the plug-in knows the note before it is tuned.
            if (tuningAsExpression && ev.noteOn.tuning != 0) {
                auto& x = newEvent(CLAP_EVENT_NOTE_EXPRESSION, sizeof(clap_event_note_expression_t), time, live)
                              .noteExpression;
                x.expression_id = CLAP_NOTE_EXPRESSION_TUNING;
                x.note_id = ev.noteOn.noteId;
                x.port_index = 0;
                x.channel = ev.noteOn.channel;
                x.key = ev.noteOn.pitch;
                x.value = 0.01 * ev.noteOn.tuning;
            }
            break;
        }
        // The note stays in activeNotes: it may still sound in its release phase and receive
        // expressions. Its slot is freed when the plug-in reports the note's end or choke.
        case Event::kNoteOffEvent: {
            auto& e = newEvent(CLAP_EVENT_NOTE_OFF, sizeof(clap_event_note_t), time, live).note;
            e.note_id = ev.noteOff.noteId;
            e.port_index = 0;
            e.channel = ev.noteOff.channel;
            e.key = ev.noteOff.pitch;
            e.velocity = ev.noteOff.velocity;
            break;
        }
        case Event::kDataEvent: {
            if (ev.data.type != DataEvent::kMidiSysEx) break;
            auto& e = newEvent(CLAP_EVENT_MIDI_SYSEX, sizeof(clap_event_midi_sysex_t), time, live).sysex;
            e.port_index = 0;
            // The bytes are not copied. The event points into the host's memory, so it may be read
            // only while the host keeps that data, that is, during this process call.
            e.buffer = ev.data.bytes;
            e.size = ev.data.size;
            break;
        }
        case Event::kPolyPressureEvent: {
            // The note is looked up by its id because the outgoing event takes its key from the
            // note-on. Pressure for a note that is not in the list is dropped in both modes.
            const ActiveNote* note = nullptr;
            for (const ActiveNote& n : activeNotes)
                if (n.used && n.noteId == ev.polyPressure.noteId) { note = &n; break; }
            if (pressureAsExpression) {
                if (!note) break;
                auto& x = newEvent(CLAP_EVENT_NOTE_EXPRESSION, sizeof(clap_event_note_expression_t), time, live)
                              .noteExpression;
                x.expression_id = CLAP_NOTE_EXPRESSION_PRESSURE;
                x.note_id = ev.polyPressure.noteId;
                x.port_index = note->portIndex;
                x.channel = note->channel;
                x.key = note->key;
                x.value = ev.polyPressure.pressure;
            } else {
                if (!note || note->key < 0) break;
                auto& m = newEvent(CLAP_EVENT_MIDI, sizeof(clap_event_midi_t), time, live).midi;
                m.port_index = 0;
                // 0xA0 is MIDI polyphonic key pressure, with the channel in the low four bits. The
                // pressure is scaled to 7 bits and cut off: 0.5 gives 63.5 and is sent as 63.
                m.data[0] = static_cast<uint8_t>(0xA0 + (ev.polyPressure.channel & 0x0F));
                m.data[1] = static_cast<uint8_t>(note->key);
                m.data[2] = static_cast<uint8_t>(ev.polyPressure.pressure * 127);
            }
            break;
        }
        case Event::kNoteExpressionValueEvent: {
            const NoteExpressionTypeID type = ev.noteExpressionValue.typeId;
            if (type > 5) break; // volume, pan, tuning, vibrato, expression, brightness only
            for (const ActiveNote& n : activeNotes) {
                if (!n.used || n.noteId != ev.noteExpressionValue.noteId) continue;
                auto& x = newEvent(CLAP_EVENT_NOTE_EXPRESSION, sizeof(clap_event_note_expression_t), time, live)
                              .noteExpression;
                // The first six expression types have the same numbers in VST3 and CLAP, so the
                // cast is enough once higher ids have been turned away.
                x.expression_id = static_cast<clap_note_expression>(type);
                x.note_id = n.noteId;
                x.port_index = n.portIndex;
                x.channel = n.channel;
                x.key = n.key;
                const double v = ev.noteExpressionValue.value;
                // VST3 tuning is normalized around 0.5 and covers 120 semitones each way. 0.5
                // gives 0, and 0.55 gives 0.05 * 2 * 120 = 12 semitones, one octave up.
                x.value = type == 2 ? (v - 0.5) * 2 * 120 : v;
            }
            break;
        }
        default:
            break;
        }
    }
}

// Without a gesture list no gesture counts as open, so host automation is then not held back.
bool ProcessAdapter::isOpenGesture(uint32_t vstId) const {
    return openGestures && std::find(openGestures->begin(), openGestures->end(), vstId) != openGestures->end();
}

Vst3Parameter* ProcessAdapter::findParameter(uint32_t vstId) const {
    // Every parameter in the controller's container is a Vst3Parameter.
    return parameters ? static_cast<Vst3Parameter*>(parameters->getParameter(vstId)) : nullptr;
}

// Turns each point of each queue into an event of its own, so a ramp of several points in one
// block stays sample-accurate. Parameters that are not in the container are ignored.
void ProcessAdapter::processParameterChanges(IParameterChanges* changes) {
    if (!changes) return;
    const uint32_t frames = processRecord.frames_count;
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue) continue;
        const ParamID id = queue->getParameterId();
        // The user is moving this control in the plug-in's editor: host automation must not fight it.
        if (isOpenGesture(id)) continue;
        Vst3Parameter* param = findParameter(id);
        if (!param) continue;
        const int32 points = queue->getPointCount();
        if (points <= 0) continue;
        // A preset load is not sample-accurate: the last request of the block wins.
        for (int32 k = param->isPresetSelector ? points - 1 : 0; k < points; ++k) {
            int32 offset = 0;
            ParamValue value = 0;
            if (queue->getPoint(k, offset, value) != kResultOk) continue;
            // CLAP wants every event inside the block; a host point at the very end is kept
            // on the last frame.
            uint32_t time = offset > 0 ? static_cast<uint32_t>(offset) : 0;
            // In a block of 512 frames a point at offset 512 moves to 511. With no frames there is
            // no last frame to move it to, and frames - 1 would wrap around, so the offset is
            // kept.
            if (frames > 0 && time >= frames) time = frames - 1;
            addParameterEvent(*param, time, value);
        }
    }
}

// Sends the value one of three ways: a preset request to the automation receiver, a MIDI message,
// or a CLAP parameter value. The first adds nothing to the event list, so the plug-in does not see
// it as an event.
void ProcessAdapter::addParameterEvent(const Vst3Parameter& param, uint32_t time, double value) {
    const double plain = param.asClapValue(value);
    if (param.isPresetSelector) {
        // Adding 0.5 before the cut rounds to the nearest index, so 2.6 becomes 3. NaN turns into
        // INT64_MIN in toInt64 and is then refused by the check for index >= 0.
        const int64_t index = toInt64(plain + 0.5);
        if (index >= 0 && automation) automation->onRequestPresetLoad(static_cast<uint64_t>(index));
    } else if (param.isMidi) {
        const int32_t v = static_cast<int32_t>(plain);
        const uint8_t c = param.channel & 0x0F;
        auto& m = newEvent(CLAP_EVENT_MIDI, sizeof(clap_event_midi_t), time, 0).midi;
        m.port_index = 0;
        // VST3 numbers three controllers past the MIDI range: 128 is channel pressure, 129 pitch
        // bend and 130 program change. Anything else is sent as a control change. Pitch bend is
        // split into two 7-bit halves, low half first: 8192, the centre, gives 0 and 64.
        switch (param.controller) {
        case 128: m.data[0] = 0xD0 + c; m.data[1] = static_cast<uint8_t>(v); m.data[2] = 0; break;
        case 129: m.data[0] = 0xE0 + c; m.data[1] = v & 0x7F; m.data[2] = (v >> 7) & 0x7F; break;
        case 130: m.data[0] = 0xC0 + c; m.data[1] = v & 0x7F; m.data[2] = 0; break;
        default: m.data[0] = 0xB0 + c; m.data[1] = param.controller; m.data[2] = static_cast<uint8_t>(v); break;
        }
    } else {
        auto& e = newEvent(CLAP_EVENT_PARAM_VALUE, sizeof(clap_event_param_value_t), time, 0).param;
        e.param_id = param.clapId;
        // The cookie is the plug-in's own pointer for this parameter, handed back so that it can
        // find the parameter without a search.
        e.cookie = param.cookie;
        // In CLAP, -1 is a wildcard. With all four set, the value applies to the parameter as a
        // whole and not to one note, port, channel or key.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = plain;
    }
}

// CLAP requires input events in time order, while the host delivers notes and parameter queues
// separately. Only the indices are sorted; the events stay where they are, and input_events_get
// follows the indices.
void ProcessAdapter::sortEventIndices() {
    // std::sort does not allocate; the index breaks ties, so equal times keep creation order.
    std::sort(eventOrder.begin(), eventOrder.end(), [this](size_t a, size_t b) {
        const uint32_t ta = events[a].header.time, tb = events[b].header.time;
        return ta != tb ? ta < tb : a < b;
    });
}

namespace {
// The channels the host gave for bus i: 0 when the bus is missing or its channel array is.
int32 givenChannels(const AudioBusBuffers* host, int32 hostCount, size_t i) {
    if (!host || static_cast<int32>(i) >= hostCount) return 0;
    const AudioBusBuffers& b = host[i];
    return b.numChannels > 0 && b.channelBuffers32 ? b.numChannels : 0;
}

// Needs a bus whose channel array is not null. The callers make sure of that by testing the result
// of givenChannels first.
bool allPresent(const AudioBusBuffers& b) {
    for (int32 c = 0; c < b.numChannels; ++c)
        if (!b.channelBuffers32[c]) return false;
    return true;
}
} // namespace

// The plug-in sees the bus layout it agreed; the host may give other channel counts. Equal
// counts are passed through untouched. Otherwise, through scratch blocks: an input with fewer
// channels repeats them (mono feeds both sides of a stereo bus), one with more is mixed down
// (channel c gets the mean of the host's c, c + n, ...); an output with fewer channels gets the
// mean of the plug-in's channels that fold onto it (a stereo bus into one buffer: (L + R) / 2),
// and the host's extra output channels are zeroed. Missing channels read as silence and are
// never written.
bool ProcessAdapter::mapAudioBuffers(ProcessData& data) {
    if (data.symbolicSampleSize != kSample32) return false;
    const size_t frames = static_cast<size_t>(data.numSamples);
    // The scratch blocks hold maxFrames per channel. A longer block still works while every bus
    // can be passed straight through; it fails only when a bus needs scratch.
    const bool scratchFits = frames <= maxFrames;
    size_t scratchChannel = 0;
    for (size_t i = 0; i < inputBuffers.size(); ++i) {
        clap_audio_buffer_t& buffer = inputBuffers[i];
        buffer.data64 = nullptr;
        buffer.constant_mask = 0;
        float** scratch = silentInputPtrs.data() + scratchChannel;
        // Moved on before any of the early exits, so each bus keeps its own slots in the table
        // whichever way it is handled.
        scratchChannel += buffer.channel_count;
        const int32 given = givenChannels(data.inputs, data.numInputs, i);
        if (given == static_cast<int32>(buffer.channel_count) && given > 0 && allPresent(data.inputs[i])) {
            buffer.data32 = data.inputs[i].channelBuffers32;
            continue;
        }
        if (buffer.channel_count == 0) { buffer.data32 = nullptr; continue; }
        if (!scratchFits) return false;
        const uint32_t n = buffer.channel_count;
        for (uint32_t c = 0; c < n; ++c) {
            float* out = scratch[c];
            std::memset(out, 0, sizeof(float) * frames);
            if (given <= 0) continue;
            if (given < static_cast<int32>(n)) {
                // With 2 host channels and 4 agreed ones, c % given yields 0, 1, 0, 1. A null host
                // channel leaves the zeros from the memset in place.
                if (const float* in = data.inputs[i].channelBuffers32[c % static_cast<uint32_t>(given)])
                    std::memcpy(out, in, sizeof(float) * frames);
                continue;
            }
            int folded = 0;
            // With 3 host channels and 2 agreed ones, channel 0 gets (h0 + h2) / 2 and channel 1
            // gets h1 alone. A null channel still counts in the divisor, as silence would. Equal
            // counts with a null channel come here too, and each channel is then simply copied.
            for (int32 h = static_cast<int32>(c); h < given; h += static_cast<int32>(n)) {
                const float* in = data.inputs[i].channelBuffers32[h];
                ++folded;
                if (!in) continue;
                for (size_t k = 0; k < frames; ++k) out[k] += in[k];
            }
            if (folded > 1)
                for (size_t k = 0; k < frames; ++k) out[k] /= static_cast<float>(folded);
        }
        buffer.data32 = scratch;
    }
    scratchChannel = 0;
    for (size_t i = 0; i < outputBuffers.size(); ++i) {
        clap_audio_buffer_t& buffer = outputBuffers[i];
        buffer.data64 = nullptr;
        buffer.constant_mask = 0;
        float** scratch = scratchOutputPtrs.data() + scratchChannel;
        scratchChannel += buffer.channel_count;
        const int32 given = givenChannels(data.outputs, data.numOutputs, i);
        const uint32_t n = buffer.channel_count;
        // Unlike an input, an output with more host channels than agreed can be used directly: the
        // plug-in writes the first n, and foldOutputs clears the rest.
        if (given >= static_cast<int32>(n) && n > 0 && allPresent(data.outputs[i])) {
            buffer.data32 = data.outputs[i].channelBuffers32; // extra host channels: zeroed after
            continue;
        }
        if (n == 0) { buffer.data32 = nullptr; continue; }
        if (!scratchFits) return false;
        buffer.data32 = scratch; // folded into the host's channels after the plug-in ran
    }
    return true;
}

// Must run after the plug-in and before markSilentOutputs. It finishes what mapAudioBuffers began,
// copying or mixing scratch output into the host's channels and clearing those the plug-in did not
// write.
void ProcessAdapter::foldOutputs(ProcessData& data) {
    const size_t frames = static_cast<size_t>(data.numSamples);
    for (size_t i = 0; i < outputBuffers.size(); ++i) {
        const clap_audio_buffer_t& buffer = outputBuffers[i];
        const int32 given = givenChannels(data.outputs, data.numOutputs, i);
        if (given <= 0) continue;
        float** host = data.outputs[i].channelBuffers32;
        const auto n = static_cast<int32>(buffer.channel_count);
        // Equal pointers mean that the plug-in wrote straight into the host's buffers. The samples
        // are then already in place and must not be cleared or mixed again.
        if (buffer.data32 == host) {
            for (int32 c = n; c < given; ++c) // channels beyond the agreed layout
                if (host[c]) std::memset(host[c], 0, sizeof(float) * frames);
            continue;
        }
        // Fewer host channels than agreed (or some missing): fold the plug-in's channels.
        for (int32 c = 0; c < given; ++c) {
            float* out = host[c];
            if (!out) continue;
            std::memset(out, 0, sizeof(float) * frames);
            int folded = 0;
            // With 2 agreed channels and 1 host channel, p takes 0 and 1 and the result is halved.
            // With more host channels than agreed, the loop does not run for c >= n, and those
            // channels keep the zeros from the memset.
            for (int32 p = c; p < n; p += given) {
                const float* x = buffer.data32[p];
                ++folded;
                for (size_t k = 0; k < frames; ++k) out[k] += x[k];
            }
            if (folded > 1)
                for (size_t k = 0; k < frames; ++k) out[k] /= static_cast<float>(folded);
        }
    }
}

uint32_t ProcessAdapter::input_events_size(const clap_input_events_t* list) {
    const auto* self = static_cast<const ProcessAdapter*>(list->ctx);
    return static_cast<uint32_t>(self->eventOrder.size());
}

// The index counts in time order and is translated through eventOrder. The pointer refers to the
// adapter's own storage and holds until the list is next cleared or extended; events pushed by the
// plug-in are not stored there.
const clap_event_header_t* ProcessAdapter::input_events_get(const clap_input_events_t* list, uint32_t index) {
    const auto* self = static_cast<const ProcessAdapter*>(list->ctx);
    if (index >= self->eventOrder.size()) return nullptr;
    return &self->events[self->eventOrder[index]].header;
}

bool ProcessAdapter::output_events_try_push(const clap_output_events_t* list, const clap_event_header_t* event) {
    auto* self = static_cast<ProcessAdapter*>(list->ctx);
    return event && self->enqueueOutputEvent(event);
}

// Handles what the plug-in sends back, during process or flush. True means the event was accepted,
// which includes kinds that are dropped on purpose, such as events from other event spaces; false
// means it was refused.
bool ProcessAdapter::enqueueOutputEvent(const clap_event_header_t* event) {
    if (event->space_id != CLAP_CORE_EVENT_SPACE_ID) return true;
    switch (event->type) {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF: {
        const auto* n = reinterpret_cast<const clap_event_note_t*>(event);
        if (processData && processData->outputEvents) {
            Event ev{};
            ev.busIndex = 0;
            ev.sampleOffset = static_cast<int32>(event->time);
            if (event->type == CLAP_EVENT_NOTE_ON) {
                ev.type = Event::kNoteOnEvent;
                ev.noteOn.channel = n->channel;
                ev.noteOn.pitch = n->key;
                ev.noteOn.velocity = static_cast<float>(n->velocity);
                ev.noteOn.tuning = 0;
                ev.noteOn.length = 0;
                ev.noteOn.noteId = n->note_id;
            } else {
                ev.type = Event::kNoteOffEvent;
                ev.noteOff.channel = n->channel;
                ev.noteOff.pitch = n->key;
                ev.noteOff.velocity = static_cast<float>(n->velocity);
                ev.noteOff.noteId = n->note_id;
            }
            processData->outputEvents->addEvent(ev);
        }
        return true;
    }
    case CLAP_EVENT_NOTE_CHOKE:
    case CLAP_EVENT_NOTE_END: {
        const auto* n = reinterpret_cast<const clap_event_note_t*>(event);
        // Frees every slot with the same id, port and channel; the key is not compared. From then
        // on expressions and pressure for that id find no note, and addActiveNote can use the slot
        // again.
        for (ActiveNote& a : activeNotes)
            if (a.used && a.noteId == n->note_id && a.portIndex == n->port_index && a.channel == n->channel)
                a.used = false;
        return true;
    }
    case CLAP_EVENT_PARAM_VALUE: {
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(event);
        // VST3 parameter ids use only the lower 31 bits, so the top bit is cleared before the
        // lookup: 0x80000005 becomes 5. The gesture events below do the same, so that all three
        // reach the same parameter.
        Vst3Parameter* param = findParameter(v->param_id & 0x7FFFFFFF);
        if (!param) return true;
        const ParamID id = param->getInfo().id;
        // An edit is reported only between the begin and end of a gesture. The output queue below
        // gets the value either way, as long as the host supplied one for this block.
        if (isOpenGesture(id) && automation) automation->onPerformEdit(v);
        if (processData && processData->outputParameterChanges) {
            int32 queueIndex = 0;
            if (IParamValueQueue* q = processData->outputParameterChanges->addParameterData(id, queueIndex)) {
                int32 pointIndex = 0;
                q->addPoint(static_cast<int32>(event->time), param->asVst3Value(v->value), pointIndex);
            }
        }
        return true;
    }
    case CLAP_EVENT_PARAM_GESTURE_BEGIN: {
        const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(event);
        Vst3Parameter* param = findParameter(g->param_id & 0x7FFFFFFF);
        if (!param) return true;
        const ParamID id = param->getInfo().id;
        // From here until the gesture ends, processParameterChanges skips the host's points for
        // this parameter.
        if (openGestures) openGestures->push_back(id); // reserved to 8192 on activation
        if (automation) automation->onBeginEdit(id);
        return true;
    }
    case CLAP_EVENT_PARAM_GESTURE_END: {
        const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(event);
        Vst3Parameter* param = findParameter(g->param_id & 0x7FFFFFFF);
        if (!param) return true;
        const ParamID id = param->getInfo().id;
        // An end without a matching begin is ignored, so the automation receiver gets no stray
        // onEndEdit. Erasing removes every copy of the id, so a single end reopens the parameter
        // to host automation even after repeated begins.
        if (isOpenGesture(id)) {
            openGestures->erase(std::remove(openGestures->begin(), openGestures->end(), id), openGestures->end());
            if (automation) automation->onEndEdit(id);
        }
        return true;
    }
    case CLAP_EVENT_TRANSPORT:
        return false;
    default:
        // Core event types up to MIDI2 that have no case above are accepted and ignored. Types
        // with higher numbers are unknown here and refused.
        return event->type <= CLAP_EVENT_MIDI2; // expressions, modulation, MIDI: dropped
    }
}

} // namespace Clap

// Clap::ProcessAdapter: turns one VST3 process call into one CLAP process call and back.
#pragma once

#include <cstdint>
#include <vector>

#include "adapter/automation.h"
#include "sdk/clap/clap.h"
#include "sdk/vst3/helpers/bus.h"
#include "sdk/vst3/helpers/parameters.h"
#include "sdk/vst3/vst3.h"

class Vst3Parameter;

namespace Clap {

/// Created on activation and destroyed on deactivation; every call runs under the owner's
/// processSpin. Nothing here allocates in steady state (storage reserved in setupProcessing).
class ProcessAdapter {
public:
    union clap_multi_event {
        clap_event_header_t header;
        clap_event_note_t note;
        clap_event_note_expression_t noteExpression;
        clap_event_midi_t midi;
        clap_event_midi_sysex_t sysex;
        clap_event_param_value_t param;
    };
    static_assert(sizeof(clap_multi_event) == 56, "a parameter value event is the largest");

    struct ActiveNote {
        bool used = false;
        int32_t noteId = -1;
        int16_t portIndex = 0;
        int16_t channel = 0;
        int16_t key = 0;
    };

    /// Main thread. May allocate. The block size, event bus counts and component handler are
    /// accepted for the caller's convenience and not needed.
    void setupProcessing(const clap_plugin_t* plugin, const clap_plugin_params_t* params,
                         Steinberg::Vst::BusList& audioInputs, Steinberg::Vst::BusList& audioOutputs,
                         uint32_t maxBlockSize, size_t numEventInputs, size_t numEventOutputs,
                         Steinberg::Vst::ParameterContainer& parameters,
                         Steinberg::Vst::IComponentHandler* componentHandler, IAutomation* automation,
                         std::vector<uint32_t>* openGestures, bool pressureAsExpression,
                         bool tuningAsExpression);

    /// Audio thread. Converts events and parameter changes (every point of every queue at its
    /// own offset) and runs the plug-in on the host's buffers, mapped onto the agreed layout
    /// when the host gives other channel counts (mapAudioBuffers); flushes parameters and
    /// writes silence only for a block longer than the host's setup allowed that needs mapping.
    /// Output silence flags say which channels came out all zeros.
    void process(Steinberg::Vst::ProcessData& data);
    /// The plug-in's params flush with no input events; value events reach the controller only.
    void flush();

    void activateAudioBus(Steinberg::Vst::BusDirection, int32_t, bool) {}
    void processOutputParams(Steinberg::Vst::ProcessData&) {}

    /// The current transport and steady time (samples processed so far).
    const clap_process_t& clapProcess() const { return processRecord; }
    /// Main thread, before the first block: where the steady time continues from.
    void setSteadyTime(int64_t samples) { processRecord.steady_time = samples; }
    /// Zeros in every 32-bit output channel of the block, all flagged silent.
    static void writeSilence(Steinberg::Vst::ProcessData& data);
    /// Main thread, before the first block: lets a real-time pause show in the steady time.
    void setSampleRate(double fs) { sampleRate = fs; }

private:
    void advanceOverPause(const Steinberg::Vst::ProcessData& data);
    double sampleRate = 0.0;
    int64_t lastEndNs = 0; // monotonic clock at the end of the previous real-time block
    static uint32_t input_events_size(const clap_input_events_t* list);
    static const clap_event_header_t* input_events_get(const clap_input_events_t* list, uint32_t index);
    static bool output_events_try_push(const clap_output_events_t* list, const clap_event_header_t* event);

    bool enqueueOutputEvent(const clap_event_header_t* event);
    void updateTransport(const Steinberg::Vst::ProcessContext& ctx);
    void processInputEvents(Steinberg::Vst::IEventList* list);
    void processParameterChanges(Steinberg::Vst::IParameterChanges* changes);
    bool mapAudioBuffers(Steinberg::Vst::ProcessData& data);
    void addParameterEvent(const ::Vst3Parameter& param, uint32_t time, double normalized);
    void markSilentOutputs(Steinberg::Vst::ProcessData& data);
    void foldOutputs(Steinberg::Vst::ProcessData& data);
    void sortEventIndices();
    clap_multi_event& newEvent(uint16_t type, uint32_t size, uint32_t time, uint32_t flags);
    void addActiveNote(int32_t noteId, int16_t port, int16_t channel, int16_t key);
    bool isOpenGesture(uint32_t vstId) const;
    ::Vst3Parameter* findParameter(uint32_t vstId) const;

    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    Steinberg::Vst::ParameterContainer* parameters = nullptr;
    IAutomation* automation = nullptr;
    Steinberg::Vst::BusList* audioInputs = nullptr;
    Steinberg::Vst::BusList* audioOutputs = nullptr;
    std::vector<uint32_t>* openGestures = nullptr;

    std::vector<clap_audio_buffer_t> inputBuffers;
    std::vector<clap_audio_buffer_t> outputBuffers;
    std::vector<clap_multi_event> events;
    std::vector<size_t> eventOrder;
    std::vector<ActiveNote> activeNotes;
    uint32_t maxFrames = 0;               // the host's largest block, from its setup
    std::vector<float> silentInput;       // zeros, maxFrames per input channel
    std::vector<float*> silentInputPtrs;  // one per input channel, bus after bus
    std::vector<float> scratchOutput;     // maxFrames per output channel
    std::vector<float*> scratchOutputPtrs;

    clap_event_transport_t transport{};
    clap_process_t processRecord{};
    clap_input_events_t inEvents{};
    clap_output_events_t outEvents{};
    bool pressureAsExpression = false;
    bool tuningAsExpression = false;
    Steinberg::Vst::ProcessData* processData = nullptr;
};

} // namespace Clap

// IAudioProcessor with its setup and process records, and the class sub-category names.
#pragma once

#include "sdk/vst3/ivstcomponent.h"
#include "sdk/vst3/ivstevents.h"
#include "sdk/vst3/ivstparameterchanges.h"
#include "sdk/vst3/ivstprocesscontext.h"
#include "sdk/vst3/vstspeaker.h"

namespace Steinberg::Vst {

namespace PlugType {
// Declares the audio side of a plug-in: its sub-category names, the setup and per-block records,
// and the processing interface. A host first settles bus arrangements and sample size, passes a
// ProcessSetup to setupProcessing, switches processing on with setProcessing, and then calls
// process for each block. ProcessData leads to the audio through bus records that hold one pointer
// per channel. The records are shared across the binary boundary, so field order and sizes must
// stay fixed.
inline constexpr const char* kFx = "Fx";
// The '|' separates sub-categories within one string, here "Fx" and "Analyzer".
inline constexpr const char* kFxAnalyzer = "Fx|Analyzer";
inline constexpr const char* kFxBass = "Fx|Bass";
inline constexpr const char* kFxChannelStrip = "Fx|Channel Strip";
inline constexpr const char* kFxDelay = "Fx|Delay";
inline constexpr const char* kFxDistortion = "Fx|Distortion";
inline constexpr const char* kFxDrums = "Fx|Drums";
inline constexpr const char* kFxDynamics = "Fx|Dynamics";
inline constexpr const char* kFxEQ = "Fx|EQ";
inline constexpr const char* kFxFilter = "Fx|Filter";
inline constexpr const char* kFxGenerator = "Fx|Generator";
inline constexpr const char* kFxGuitar = "Fx|Guitar";
inline constexpr const char* kFxInstrument = "Fx|Instrument";
// Three parts are allowed too; the whole text has to fit the 128-byte subCategories field with its
// terminator.
inline constexpr const char* kFxInstrumentExternal = "Fx|Instrument|External";
inline constexpr const char* kFxMastering = "Fx|Mastering";
inline constexpr const char* kFxMicrophone = "Fx|Microphone";
inline constexpr const char* kFxModulation = "Fx|Modulation";
inline constexpr const char* kFxNetwork = "Fx|Network";
inline constexpr const char* kFxPitchShift = "Fx|Pitch Shift";
inline constexpr const char* kFxRestoration = "Fx|Restoration";
inline constexpr const char* kFxReverb = "Fx|Reverb";
inline constexpr const char* kFxSpatial = "Fx|Spatial";
inline constexpr const char* kFxSurround = "Fx|Surround";
inline constexpr const char* kFxTools = "Fx|Tools";
inline constexpr const char* kFxVocals = "Fx|Vocals";
inline constexpr const char* kInstrument = "Instrument";
inline constexpr const char* kInstrumentDrum = "Instrument|Drum";
inline constexpr const char* kInstrumentExternal = "Instrument|External";
inline constexpr const char* kInstrumentPiano = "Instrument|Piano";
inline constexpr const char* kInstrumentSampler = "Instrument|Sampler";
inline constexpr const char* kInstrumentSynth = "Instrument|Synth";
inline constexpr const char* kInstrumentSynthSampler = "Instrument|Synth|Sampler";
inline constexpr const char* kAmbisonics = "Ambisonics";
inline constexpr const char* kAnalyzer = "Analyzer";
inline constexpr const char* kNoOfflineProcess = "NoOfflineProcess";
inline constexpr const char* kOnlyARA = "OnlyARA";
inline constexpr const char* kOnlyOfflineProcess = "OnlyOfflineProcess";
// The text is shorter than the constant's name, and hosts match the text.
inline constexpr const char* kOnlyRealTime = "OnlyRT";
inline constexpr const char* kSpatial = "Spatial";
inline constexpr const char* kSpatialFx = "Spatial|Fx";
inline constexpr const char* kUpDownMix = "Up-Downmix";
inline constexpr const char* kMono = "Mono";
inline constexpr const char* kStereo = "Stereo";
inline constexpr const char* kSurround = "Surround";
} // namespace PlugType

/// Class flags of an "Audio Module Class".
enum ComponentFlags : uint32 { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };

// These are selector values, not bit widths: 1 stands for 64-bit samples.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

inline constexpr uint32 kNoTail = 0;
// Test for this value before doing arithmetic on a tail length, because adding 1 to it wraps to 0.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFF;

/// 24 bytes.
struct ProcessSetup {
    // Three 4-byte fields end at byte 12; 4 bytes of padding then put the 8-byte sampleRate at
    // byte 16, for 24 in total.
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

/// One bus's channels; 24 bytes. Which buffer pointer is valid follows the sample size.
struct AudioBusBuffers {
    // With 8-byte pointers this is 4 bytes, 4 of padding, 8 for the flags and 8 for the union.
    int32 numChannels;
    // Bit n stands for channel n, so a stereo bus with both channels silent has the value 3.
    uint64 silenceFlags;
    union {
        // Indexed by channel, then by sample. Both members share the same storage, so read the one
        // that ProcessData::symbolicSampleSize selects.
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

/// 80 bytes. numSamples may be 0 (a parameter flush); the change, event and context pointers may be null.
struct ProcessData {
    // Five int32 fields take 20 bytes and padding makes 24; seven 8-byte pointers bring the total
    // to 80.
    int32 processMode;
    int32 symbolicSampleSize;
    // Counts samples per channel and does not exceed the maxSamplesPerBlock given to
    // setupProcessing.
    int32 numSamples;
    // Counts buses, not channels. A stereo main input with a mono side-chain gives 2 here, with
    // numChannels 2 and 1 in the two entries of inputs.
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown {
public:
    // Each array holds one arrangement per bus, numIns and numOuts entries long. A plug-in can
    // refuse the proposal, after which the host can read what it uses instead through
    // getBusArrangement.
    virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) = 0; // 3
    virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0; // 4
    virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0; // 5
    // The return value is the latency itself, so there is no way to report an error.
    virtual uint32 PLUGIN_API getLatencySamples() = 0;                             // 6
    virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;           // 7
    // Called with true before a run of process calls and with false after it.
    virtual tresult PLUGIN_API setProcessing(TBool state) = 0;                     // 8
    virtual tresult PLUGIN_API process(ProcessData& data) = 0;                     // 9
    // Ranges from kNoTail to kInfiniteTail and, like the latency, comes back without a result
    // code.
    virtual uint32 PLUGIN_API getTailSamples() = 0;                                // 10
    Q729_VST3_IID(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

class IAudioPresentationLatency : public FUnknown {
public:
    // The value belongs to one bus, named by direction and index, so buses can differ.
    virtual tresult PLUGIN_API setAudioPresentationLatencySamples(BusDirection dir, int32 busIndex,
                                                                  uint32 latencyInSamples) = 0; // 3
    Q729_VST3_IID(0x309ECE78, 0xEB7D4FAE, 0x8B2225D9, 0x09FD08B6);
};

class IProcessContextRequirements : public FUnknown {
public:
    // One bit per kind of ProcessContext data. Tempo and transport state together are 64 | 1024 =
    // 1088.
    enum Flags : uint32 {
        kNeedSystemTime = 1 << 0,
        kNeedContinousTimeSamples = 1 << 1,
        kNeedProjectTimeMusic = 1 << 2,
        kNeedBarPositionMusic = 1 << 3,
        kNeedCycleMusic = 1 << 4,
        kNeedSamplesToNextClock = 1 << 5,
        kNeedTempo = 1 << 6,
        kNeedTimeSignature = 1 << 7,
        kNeedChord = 1 << 8,
        kNeedFrameRate = 1 << 9,
        kNeedTransportState = 1 << 10,
    };
    // Returns the combined Flags, telling the host which parts of the context the plug-in needs.
    virtual uint32 PLUGIN_API getProcessContextRequirements() = 0; // 3
    Q729_VST3_IID(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
};

} // namespace Steinberg::Vst

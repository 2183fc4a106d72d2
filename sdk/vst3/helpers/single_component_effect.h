// SingleComponentEffect: processor and controller in one object, in the SDK's shape.
#pragma once

#include "sdk/vst3/helpers/bus.h"
#include "sdk/vst3/helpers/component_base.h"
#include "sdk/vst3/vst3.h"

namespace Steinberg::Vst {

// Serves as the base for a plug-in whose audio processor and edit controller are one object. It
// joins EditControllerEx1 with three processor-side interfaces and gives them a shared reference
// count and one initialize and terminate pair. Bus bookkeeping and setup storage work as they
// stand, while audio processing and state saving are stubs for a subclass to override. The add
// functions fill the bus lists that later answer the host's queries.
class SingleComponentEffect : public EditControllerEx1,
                              public IComponent,
                              public IAudioProcessor,
                              public IProcessContextRequirements {
public:
    SingleComponentEffect();
    ~SingleComponentEffect() override;

    // IPluginBase (one implementation for the three paths that reach it)
    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID) override { return kNotImplemented; }
    tresult PLUGIN_API setIoMode(IoMode) override { return kNotImplemented; }
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    // Accepts the switch without doing anything; a subclass that allocates or resets buffers on
    // activation overrides it.
    tresult PLUGIN_API setActive(TBool) override { return kResultOk; }
    // IComponent and IEditController both declare setState and getState with this signature, so
    // one override in a subclass serves the processor and controller sides together.
    tresult PLUGIN_API setState(IBStream*) override { return kNotImplemented; }
    tresult PLUGIN_API getState(IBStream*) override { return kNotImplemented; }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                          SpeakerArrangement* outputs, int32 numOuts) override;
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(TBool) override { return kNotImplemented; }
    tresult PLUGIN_API process(ProcessData&) override { return kNotImplemented; }
    // Tells the host that no sound follows once the input falls silent; an effect with a decay,
    // such as a reverb, must override it.
    uint32 PLUGIN_API getTailSamples() override { return kNoTail; }

    // IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() override { return processContextRequirements; }

    AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    tresult removeAudioBusses();
    tresult removeEventBusses();
    tresult removeAllBusses();

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    // Several bases declare addRef and release. Routing them all to FObject's counter lets a
    // reference taken through one interface be released through another.
    uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
    uint32 PLUGIN_API release() override { return FObject::release(); }

protected:
    /// The list for a media type and direction (any direction but kInput is the output side).
    BusList* getBusList(MediaType type, BusDirection dir);

    // Holds the constructor's defaults until the host calls setupProcessing, so a sample rate read
    // earlier is not the host's.
    ProcessSetup processSetup{};
    // A bit mask of the process context fields the plug-in needs; a subclass sets it before the
    // host asks, and zero requests none.
    uint32 processContextRequirements = 0;
    // The tags on these four lists must match the pairs getBusList maps to them.
    BusList audioInputs{kAudio, kInput};
    BusList audioOutputs{kAudio, kOutput};
    BusList eventInputs{kEvent, kInput};
    BusList eventOutputs{kEvent, kOutput};
};

} // namespace Steinberg::Vst

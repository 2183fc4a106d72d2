// SingleComponentEffect.
#include "sdk/vst3/helpers/single_component_effect.h"

namespace Steinberg::Vst {

// Implements the bus, arrangement and setup handling of a plug-in that is processor and controller
// at once. The add functions fill four bus lists, and getBusList picks one by media type and
// direction for the host's queries; a type without a list counts as having no buses. The
// constructor stores a default setup of realtime, 32-bit samples, blocks of 1024 and 44.1 kHz,
// which holds until setupProcessing accepts another. terminate empties the parameters and buses
// before the base class shuts down.
SingleComponentEffect::SingleComponentEffect() {
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.sampleRate = 44100.0;
}

SingleComponentEffect::~SingleComponentEffect() = default;

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context) {
    return EditControllerEx1::initialize(context);
}

// Since the bus lists end up empty, a subclass has to add its buses again if the object is
// initialized a second time.
tresult PLUGIN_API SingleComponentEffect::terminate() {
    parameters.removeAll();
    removeAllBusses();
    return EditControllerEx1::terminate();
}

BusList* SingleComponentEffect::getBusList(MediaType type, BusDirection dir) {
    if (type == kAudio) return dir == kInput ? &audioInputs : &audioOutputs;
    if (type == kEvent) return dir == kInput ? &eventInputs : &eventOutputs;
    return nullptr;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
    const BusList* list = getBusList(type, dir);
    return list ? list->size() : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) {
    const BusList* list = getBusList(type, dir);
    const Bus* bus = list ? list->at(index) : nullptr; // negative indexes are refused, not thrown
    if (!bus) return kInvalidArgument;
    // The type and direction come from the arguments because a bus is constructed without them.
    info.mediaType = type;
    info.direction = dir;
    bus->getInfo(info);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    BusList* list = getBusList(type, dir);
    Bus* bus = list ? list->at(index) : nullptr;
    if (!bus) return kInvalidArgument;
    bus->setActive(state != 0);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                             SpeakerArrangement* outputs, int32 numOuts) {
    // All checks run before the first change, so a refused call leaves every arrangement as it
    // was. With one input bus, numIns of 2 gives kResultFalse, while numIns of 0 passes even with
    // a null array. Buses beyond the given counts keep their arrangement.
    if (numIns < 0 || numOuts < 0) return kInvalidArgument;
    if (numIns > audioInputs.size() || numOuts > audioOutputs.size()) return kResultFalse;
    if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
    for (int32 i = 0; i < numIns; ++i)
        if (auto* bus = dynamic_cast<AudioBus*>(audioInputs.at(i))) bus->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i)
        if (auto* bus = dynamic_cast<AudioBus*>(audioOutputs.at(i))) bus->setArrangement(outputs[i]);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    BusList* list = getBusList(kAudio, dir);
    Bus* bus = list ? list->at(index) : nullptr;
    if (!bus) return kInvalidArgument;
    // An existing bus that is not an AudioBus gives kResultFalse, which keeps it distinct from the
    // kInvalidArgument of a bad index.
    auto* audio = dynamic_cast<AudioBus*>(bus);
    if (!audio) return kResultFalse;
    arr = audio->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 size) {
    return size == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
    // This goes through the virtual call, so a subclass that overrides canProcessSampleSize to
    // accept 64-bit samples also widens what is accepted here. On refusal the previous setup stays
    // in force.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

AudioBus* SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType type, int32 flags) {
    // The bus is appended at the end, so the order of the add calls decides the index under which
    // the host sees it.
    auto* bus = new AudioBus(name, type, flags, arr);
    audioInputs.append(bus);
    return bus;
}

AudioBus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType type, int32 flags) {
    auto* bus = new AudioBus(name, type, flags, arr);
    audioOutputs.append(bus);
    return bus;
}

EventBus* SingleComponentEffect::addEventInput(const TChar* name, int32 channels, BusType type, int32 flags) {
    auto* bus = new EventBus(name, type, flags, channels);
    eventInputs.append(bus);
    return bus;
}

EventBus* SingleComponentEffect::addEventOutput(const TChar* name, int32 channels, BusType type, int32 flags) {
    auto* bus = new EventBus(name, type, flags, channels);
    eventOutputs.append(bus);
    return bus;
}

tresult SingleComponentEffect::removeAudioBusses() {
    audioInputs.clear();
    audioOutputs.clear();
    return kResultOk;
}

tresult SingleComponentEffect::removeEventBusses() {
    eventInputs.clear();
    eventOutputs.clear();
    return kResultOk;
}

tresult SingleComponentEffect::removeAllBusses() {
    removeAudioBusses();
    removeEventBusses();
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // This test has to stay ahead of the fall-through to EditControllerEx1, so that the refusal
    // holds whatever the base would answer.
    if (iidIs<IConnectionPoint>(iid)) { *obj = nullptr; return kNoInterface; } // one object: no peer
    // The cast selects the IComponent part of the object, whose address can differ from this;
    // storing a plain this would give the caller the wrong function table. The same applies to the
    // casts below.
    if (iidIs<IComponent>(iid)) { addRef(); *obj = static_cast<IComponent*>(this); return kResultOk; }
    if (iidIs<IAudioProcessor>(iid)) { addRef(); *obj = static_cast<IAudioProcessor*>(this); return kResultOk; }
    if (iidIs<IProcessContextRequirements>(iid)) {
        addRef();
        *obj = static_cast<IProcessContextRequirements*>(this);
        return kResultOk;
    }
    // FUnknown is left to the base as well, so it is not resolved through one of the processor
    // interfaces.
    return EditControllerEx1::queryInterface(iid, obj);
}

} // namespace Steinberg::Vst

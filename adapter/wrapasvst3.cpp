// ClapAsVst3: construction, lifecycle, activation, processing and the state stream.
#include "adapter/wrapasvst3.h"

#include <cstring>

#include "adapter/host_text.h"
#include "adapter/parameter.h"
#include "adapter/plugview.h"
#include "adapter/stream_adapter.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// No exception may leave a VST3 method: each entry runs its body through this.
template <class F> tresult guarded(F&& body, tresult onError = kInternalError) noexcept {
    try {
        return body();
    } catch (...) {
        return onError;
    }
}

// Test-and-set spin flag held around audio calls into the plug-in.
struct SpinGuard {
    std::atomic_flag& flag;
    explicit SpinGuard(std::atomic_flag& f) : flag(f) {
        while (flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SpinGuard() { flag.clear(std::memory_order_release); }
};

} // namespace

ClapAsVst3::ClapAsVst3(Clap::Library* lib, int index, void* /*creationContext*/)
    : library(lib), pluginIndex(index) {
    attachFn = [this] { os::attach(this); };
    notices.onQueued = os::nudgeIdle; // an inactive instance gets its round soon
    detachFn = [this] { os::detach(this); };
}

ClapAsVst3::~ClapAsVst3() {
    if (idleAttached) {
        detachFn();
        idleAttached = false;
    }
    // A host that releases without terminate still gets a cleanly shut down plug-in.
    if (proxy) {
        if (processing) { proxy->stop_processing(); processing = false; }
        if (active) { proxy->deactivate(); active = false; }
        processAdapter.reset();
        proxy->terminate();
        proxy.reset();
    }
    detachTimers(runLoop.load());
    detachPosixFD(runLoop.load());
    releaseHostExtras();
    if (componentHandler3) componentHandler3->release();
    if (hostApplication) hostApplication->release();
}

FUnknown* ClapAsVst3::createInstance(void* context) {
    auto* ctx = static_cast<CreationContext*>(context);
    return ctx ? createInstance(ctx->library, ctx->index, context) : nullptr;
}

FUnknown* ClapAsVst3::createInstance(Clap::Library* library, int32 index, void* context) {
    try {
        if (!library) return nullptr;
        return static_cast<IAudioProcessor*>(new ClapAsVst3(library, index, context));
    } catch (...) {
        return nullptr;
    }
}

// The factory's hook for "Audio Module Class" objects.
FUnknown* createAudioModule(Clap::Library* library, int32 index, CreationContext* context) {
    return ClapAsVst3::createInstance(library, index, context);
}

// ---- the hosted plug-in ----

const clap_plugin_t* ClapAsVst3::plug() const { return proxy ? proxy->plugin : nullptr; }
const clap_plugin_params_t* ClapAsVst3::extParams() const { return plug() ? proxy->ext.params : nullptr; }
const clap_plugin_state_t* ClapAsVst3::extState() const { return plug() ? proxy->ext.state : nullptr; }
const clap_plugin_audio_ports_t* ClapAsVst3::extAudioPorts() const { return plug() ? proxy->ext.audioports : nullptr; }
const clap_plugin_configurable_audio_ports_t* ClapAsVst3::extConfigurablePorts() const {
    return plug() ? proxy->ext.configurableAudioPorts : nullptr;
}
const clap_plugin_note_ports_t* ClapAsVst3::extNotePorts() const { return plug() ? proxy->ext.noteports : nullptr; }
const clap_plugin_latency_t* ClapAsVst3::extLatency() const { return plug() ? proxy->ext.latency : nullptr; }
const clap_plugin_tail_t* ClapAsVst3::extTail() const { return plug() ? proxy->ext.tail : nullptr; }
const clap_plugin_render_t* ClapAsVst3::extRender() const { return plug() ? proxy->ext.render : nullptr; }
const clap_plugin_timer_support_t* ClapAsVst3::extTimer() const { return plug() ? proxy->ext.timer : nullptr; }
const clap_plugin_posix_fd_support_t* ClapAsVst3::extPosixFd() const { return plug() ? proxy->ext.posixfd : nullptr; }
const clap_plugin_surround_t* ClapAsVst3::extSurround() const { return plug() ? proxy->ext.surround : nullptr; }
const clap_plugin_ambisonic_t* ClapAsVst3::extAmbisonic() const { return plug() ? proxy->ext.ambisonic : nullptr; }
const clap_plugin_gui_t* ClapAsVst3::extGui() const { return plug() ? proxy->ext.gui : nullptr; }

// ---- IPluginBase ----

tresult PLUGIN_API ClapAsVst3::initialize(FUnknown* context) {
    return guarded([&]() -> tresult {
        const tresult result = SingleComponentEffect::initialize(context);
        if (hostApplication) { hostApplication->release(); hostApplication = nullptr; }
        if (context) {
            void* obj = nullptr;
            if (context->queryInterface(IHostApplication::iid, &obj) == kResultOk)
                hostApplication = static_cast<IHostApplication*>(obj);
        }
        if (result != kResultOk) return result;
        if (!proxy) {
            if (hostApplication) {
                String128 name{};
                if (hostApplication->getName(name) == kResultOk) vst3HostName = Clap::utf16_to_utf8(name, 512);
            }
            if (!library) return kResultFalse;
            proxy = Clap::Plugin::createInstance(*library, static_cast<size_t>(pluginIndex), this);
            if (!proxy || !plug()) {
                proxy.reset(); // a plug-in whose init failed is already destroyed
                return kResultFalse;
            }
        }
        proxy->initialize();
        // Listed with the idle service for as long as the plug-in exists; served while active
        // or while notices wait (hasOwnIdleSource). Attached and detached only where no lock
        // of ours is held: a round delivering notices may wait for stateMutex in a host callback.
        if (!idleAttached) {
            attachFn();
            idleAttached = true;
        }
        return kResultOk;
    });
}

tresult PLUGIN_API ClapAsVst3::terminate() {
    return guarded([&]() -> tresult {
        if (idleAttached) { // before stateMutex: a round in progress may be waiting for it
            detachFn();
            idleAttached = false;
        }
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        if (hostApplication) { hostApplication->release(); hostApplication = nullptr; }
        releaseHostExtras();
        if (proxy) {
            // Same path as a host's setActive(false): detach, stop, deactivate, close gestures.
            setActive(false);
            notices.clear(); // what the deactivation left goes with the host's handler
            if (view) view->pluginGone(); // the host still holds the view: its editor goes first
            detachTimers(runLoop.load());
            detachPosixFD(runLoop.load());
            proxy->terminate();
            proxy.reset();
        }
        if (componentHandler3) { componentHandler3->release(); componentHandler3 = nullptr; }
        return SingleComponentEffect::terminate();
    });
}

// ---- activation ----

tresult PLUGIN_API ClapAsVst3::setActive(TBool state) {
    return guarded([&]() -> tresult {
        // The plug-in's activation is a main-thread call: never beside an idle round, which
        // only tries this lock (so the detach below cannot wait on a round that waits on us).
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        if (state) {
            if (active) return kResultFalse;
            if (!plug()) return kResultFalse; // not initialised, or the plug-in is gone
            for (int32 i = 0; i < audioInputs.size(); ++i) proxy->setBusActivation(true, i, audioInputs.at(i)->isActive());
            for (int32 i = 0; i < audioOutputs.size(); ++i) proxy->setBusActivation(false, i, audioOutputs.at(i)->isActive());
            if (!proxy->activate()) return kResultFalse;
            openGestures.reserve(Clap::EditRing::kSize); // the audio thread never grows it
            auto adapter = std::make_unique<Clap::ProcessAdapter>();
            adapter->setupProcessing(plug(), extParams(), audioInputs, audioOutputs, maxBlockSize,
                                     static_cast<size_t>(eventInputs.size()), static_cast<size_t>(eventOutputs.size()),
                                     parameters, componentHandler, this, &openGestures,
                                     (noteExpressionMask >> 6) & 1, (noteExpressionMask >> 2) & 1);
            adapter->setSteadyTime(steadyTime); // the plug-in's sample counter never goes back
            adapter->setSampleRate(processSetup.sampleRate);
            {
                SpinGuard spin(processSpin);
                processAdapter = std::move(adapter);
                active = true;
            }
            if (latencyPending) {
                // Announced only when it differs from what the host was told while inactive;
                // otherwise a host that asks between activations never settles.
                latencyPending = false;
                const clap_plugin_latency_t* latency = extLatency();
                if (latency && latency->get(plug()) != latencyTold) latency_changed();
            }
            return kResultOk;
        }

        // No idle round runs meanwhile: the rounds only try stateMutex, held here.
        {
            std::lock_guard<std::mutex> lock(processingMutex);
            if (processing && proxy) { // the host skipped setProcessing(false): keep CLAP's order
                SpinGuard spin(processSpin);
                auto audio = proxy->AlwaysAudioThread();
                processing = false;
                proxy->stop_processing();
                processCalled = false;
            }
        }
        std::unique_ptr<Clap::ProcessAdapter> gone;
        {
            SpinGuard spin(processSpin);
            gone = std::move(processAdapter);
            if (gone) steadyTime = gone->clapProcess().steady_time;
            if (active && proxy) proxy->deactivate();
            active = false;
        }
        gone.reset();
        // Every gesture the plug-in began is closed for the host. Nothing else writes the ring
        // now; the idle thread delivers them after this call (an inactive instance is served
        // while it has notices waiting).
        for (uint32_t id : openGestures) onEndEdit(id);
        openGestures.clear();
        drainEditRing();
        return kResultOk;
    });
}

tresult PLUGIN_API ClapAsVst3::setProcessing(TBool state) {
    return guarded([&]() -> tresult {
        std::lock_guard<std::mutex> lock(processingMutex);
        if (state) {
            if (processing) return kResultOk;
            if (!active || !plug()) return kResultFalse; // CLAP starts processing only while active
            auto audio = proxy->AlwaysAudioThread();
            const bool started = proxy->start_processing();
            processing = started;
            return started ? kResultOk : kResultFalse;
        }
        if (!processing) return kResultOk;
        SpinGuard spin(processSpin);
        auto audio = proxy->AlwaysAudioThread();
        processing = false;
        proxy->stop_processing();
        proxy->reset();
        processCalled = false;
        return kResultOk;
    });
}

// ---- processing ----

tresult PLUGIN_API ClapAsVst3::process(ProcessData& data) {
    if (active && processing) {
        SpinGuard spin(processSpin);
        // Checked again under the flag: deactivation swaps the adapter while holding it.
        if (active && processing && processAdapter) {
            try {
                auto audio = proxy->AlwaysAudioThread();
                processCalled = true;
                processAdapter->process(data);
                sampleGainAdjustment();
                endReplayWindow();
            } catch (...) {
                Clap::ProcessAdapter::writeSilence(data);
            }
            return kResultOk;
        }
    }
    Clap::ProcessAdapter::writeSilence(data);
    return kNotInitialized;
}

tresult PLUGIN_API ClapAsVst3::canProcessSampleSize(int32 size) {
    return size == kSample32 ? kResultOk : kResultFalse;
}

uint32 PLUGIN_API ClapAsVst3::getLatencySamples() {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    const clap_plugin_latency_t* latency = extLatency();
    if (!latency) return 0;
    if (!active) {
        // The plug-in knows its latency once active: until then the last value it gave (0 before
        // the first activation), and a check on activation.
        latencyPending = true;
        return latencyTold;
    }
    latencyPending = false;
    latencyTold = latency->get(plug());
    return latencyTold;
}

uint32 PLUGIN_API ClapAsVst3::getTailSamples() {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    const clap_plugin_tail_t* tail = extTail();
    if (!active || !tail) return kNoTail;
    const uint32_t t = tail->get(plug());
    return t >= 2147483647u ? kInfiniteTail : t;
}

tresult PLUGIN_API ClapAsVst3::setupProcessing(ProcessSetup& setup) {
    return guarded([&]() -> tresult {
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        if (setup.symbolicSampleSize != kSample32) return kResultFalse;
        if (const clap_plugin_render_t* render = extRender()) {
            if (render->has_hard_realtime_requirement(plug()) && setup.processMode != kRealtime) return kResultFalse;
            render->set(plug(), setup.processMode == kOffline ? CLAP_RENDER_OFFLINE : CLAP_RENDER_REALTIME);
        }
        const uint32_t maxFrames = setup.maxSamplesPerBlock > 0 ? static_cast<uint32_t>(setup.maxSamplesPerBlock) : 0;
        if (proxy) {
            proxy->setSampleRate(setup.sampleRate);
            // A VST3 host may send blocks of any size down to 1 frame.
            proxy->setBlockSizes(1, maxFrames);
        }
        maxBlockSize = maxFrames;
        processSetup = setup;
        return kResultOk;
    });
}

// ---- state ----

tresult PLUGIN_API ClapAsVst3::getState(IBStream* stream) {
    return guarded([&]() -> tresult {
        if (!stream) return kInvalidArgument;
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        if (!proxy) return kResultFalse;
        CLAPVST3StreamAdapter adapter(stream);
        return proxy->save(&adapter.ostream) ? kResultOk : kResultFalse;
    });
}

tresult PLUGIN_API ClapAsVst3::setState(IBStream* stream) {
    return guarded([&]() -> tresult {
        if (!stream) return kInvalidArgument;
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        if (!proxy) return kResultFalse;
        auto main = proxy->AlwaysMainThread();
        paramsRescanned = false;
        CLAPVST3StreamAdapter adapter(stream);
        loadingState = true;
        const bool loaded = proxy->load(&adapter.istream);
        loadingState = false;
        if (!loaded) return kResultFalse;
        if (!paramsRescanned) syncParameterValuesFromClap();
        // A selector value the host replays with its first blocks after the load is adopted,
        // not loaded; any later pick loads, also of the preset picked before the load.
        lastPreset = -1;
        replayBlocks = 2;
        pendingPreset = -2;
        return kResultOk;
    });
}

// ---- controller bits ----

tresult PLUGIN_API ClapAsVst3::setComponentHandler(IComponentHandler* handler) {
    return guarded([&]() -> tresult {
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        if (componentHandler3) { componentHandler3->release(); componentHandler3 = nullptr; }
        const tresult r = SingleComponentEffect::setComponentHandler(handler);
        if (r == kResultOk && handler) {
            void* obj = nullptr;
            if (handler->queryInterface(IComponentHandler3::iid, &obj) == kResultOk)
                componentHandler3 = static_cast<IComponentHandler3*>(obj);
        }
        return r;
    });
}

tresult PLUGIN_API ClapAsVst3::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (supportsMidiDialect && iidIs<IMidiMapping>(iid)) {
        addRef();
        *obj = static_cast<IMidiMapping*>(this);
        return kResultOk;
    }
    if (const void* answer = hostExtraInterface(iid)) {
        addRef();
        *obj = const_cast<void*>(answer);
        return kResultOk;
    }
    if (iidIs<INoteExpressionController>(iid)) {
        addRef();
        *obj = static_cast<INoteExpressionController*>(this);
        return kResultOk;
    }
    return SingleComponentEffect::queryInterface(iid, obj);
}

// ---- Clap::IHost: requests and host identity ----

void ClapAsVst3::restartComponent(int32 flags) {
    notices.restart(flags);
}

void ClapAsVst3::mark_dirty() {
    notices.dirty();
}

void ClapAsVst3::restartPlugin() { restartRequested = true; }
void ClapAsVst3::request_callback() { callbackRequested = true; }
void ClapAsVst3::latency_changed() { restartComponent(kLatencyChanged); }
void ClapAsVst3::tail_changed() { restartComponent(kLatencyChanged); }

const char* ClapAsVst3::host_get_name() {
    if (!vst3HostName.empty()) displayName = vst3HostName + " (CLAP-as-VST3)";
    return displayName.c_str();
}

const char* ClapAsVst3::underlying_host_name() {
    return vst3HostName.empty() ? nullptr : vst3HostName.c_str();
}

bool ClapAsVst3::gui_request_show() {
    if (!componentHandler2) return false;
    notices.openEditor(); // asked of the host at the next idle round
    return true;
}

void ClapAsVst3::setupWrapperSpecifics(const clap_plugin_t* p) {
    supportsMidiDialect = checkMIDIDialectSupport();
    asVst3Extension = p->get_extension(p, "clap.plugin-info-as-vst3/0");
    if (asVst3Extension) {
        // Two functions: MIDI channels of a note port, and the supported note expressions.
        struct AsVst3 {
            uint32_t(CLAP_ABI* numMIDIChannels)(const clap_plugin_t*, uint32_t notePort);
            uint32_t(CLAP_ABI* supportedNoteExpressions)(const clap_plugin_t*);
        };
        const auto* ext = static_cast<const AsVst3*>(asVst3Extension);
        if (ext->numMIDIChannels) numMidiChannels = static_cast<uint8_t>(ext->numMIDIChannels(p, 0));
        if (ext->supportedNoteExpressions) noteExpressionMask = ext->supportedNoteExpressions(p);
    }
}

bool ClapAsVst3::checkMIDIDialectSupport() const {
    const clap_plugin_note_ports_t* ports = extNotePorts();
    if (!ports) return false;
    const uint32_t n = ports->count(plug(), true);
    for (uint32_t i = 0; i < n; ++i) {
        clap_note_port_info_t info{};
        if (ports->get(plug(), i, true, &info) && (info.supported_dialects & CLAP_NOTE_DIALECT_MIDI)) return true;
    }
    return false;
}

void ClapAsVst3::setupMIDIBusses(const clap_plugin_t* p, const clap_plugin_note_ports_t* ports) {
    if (!ports) return;
    for (bool input : {true, false}) {
        const uint32_t n = ports->count(p, input);
        for (uint32_t i = 0; i < n; ++i) {
            clap_note_port_info_t info{};
            if (!ports->get(p, i, input, &info)) continue;
            if (!(info.supported_dialects & (CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI))) continue;
            String128 name{};
            Clap::utf8_to_utf16l(info.name, name, 128);
            int32 channels = 16;
            if (asVst3Extension) {
                struct AsVst3 { uint32_t(CLAP_ABI* numMIDIChannels)(const clap_plugin_t*, uint32_t); };
                const auto* ext = static_cast<const AsVst3*>(asVst3Extension);
                if (ext->numMIDIChannels) channels = static_cast<int32>(ext->numMIDIChannels(p, i));
            }
            if (input) addEventInput(name, channels);
            else addEventOutput(name, channels);
        }
    }
}

// ---- notices for the component handler ----

void ClapAsVst3::deliverNotices() {
    if (!notices.pending()) return;
    IComponentHandler* handler = nullptr;
    IComponentHandler2* handler2 = nullptr;
    {
        // Only tried: a host call in progress keeps the notices for the next round.
        std::unique_lock<std::recursive_mutex> lock(stateMutex, std::try_to_lock);
        if (!lock.owns_lock()) return;
        handler = componentHandler;
        handler2 = componentHandler2;
        if (handler) handler->addRef();
        if (handler2) handler2->addRef();
    }
    const Clap::HostNoticeBatch batch = notices.take();
    if (handler) {
        if (batch.restartFlags) handler->restartComponent(batch.restartFlags);
        if (batch.dirty && handler2) handler2->setDirty(true);
        for (const Clap::HostEdit& e : batch.edits) {
            switch (e.kind) {
            case Clap::HostEdit::kBegin: handler->beginEdit(e.id); break;
            case Clap::HostEdit::kPerform: handler->performEdit(e.id, e.value); break;
            case Clap::HostEdit::kEnd: handler->endEdit(e.id); break;
            }
        }
        if (!batch.programLists.empty()) {
            void* obj = nullptr;
            if (handler->queryInterface(IUnitHandler::iid, &obj) == kResultOk && obj) {
                auto* units = static_cast<IUnitHandler*>(obj);
                for (int32_t list : batch.programLists) units->notifyProgramListChange(list, kAllProgramInvalid);
                units->release();
            }
        }
        if (batch.openEditor && handler2) handler2->requestOpenEditor("editor");
    }
    if (handler2) handler2->release();
    if (handler) handler->release();
}

// ClapAsVst3: the single-component VST3 effect that hosts one CLAP plug-in instance.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "adapter/automation.h"
#include "adapter/clap_proxy.h"
#include "adapter/context_menu.h"
#include "adapter/edit_ring.h"
#include "adapter/host_notices.h"
#include "adapter/linux.h"
#include "adapter/preset_index.h"
#include "adapter/process.h"
#include "adapter/wrapasvst3_entry.h"
#include "sdk/clap/clap.h"
#include "sdk/clap/ext/ara_plugin_extension.h"
#include "sdk/clap/ext/draft/gain_adjustment_metering.h"
#include "sdk/vst3/helpers/note_expression.h"
#include "sdk/vst3/helpers/single_component_effect.h"
#include "sdk/vst3/vst3.h"

class Vst3Parameter;
class WrappedView;

class ClapAsVst3 : public Steinberg::Vst::SingleComponentEffect,
                   public Steinberg::Vst::IMidiMapping,
                   public Steinberg::Vst::INoteExpressionController,
                   public Steinberg::Vst::IContextMenuTarget,
                   public Steinberg::Vst::ChannelContext::IInfoListener,
                   public ARA::IPlugInEntryPoint,
                   public ARA::IPlugInEntryPoint2,
                   public Presonus::IGainReductionInfo,
                   public Clap::IHost,
                   public Clap::IAutomation,
                   public os::IPlugObject {
public:
    using tresult = Steinberg::tresult;

    ClapAsVst3(Clap::Library* library, int pluginIndex, void* creationContext);
    ~ClapAsVst3() override;

    /// The factory's creation function (context: the class's CreationContext).
    static Steinberg::FUnknown* createInstance(void* context);
    static Steinberg::FUnknown* createInstance(Clap::Library* library, Steinberg::int32 index, void* context);

    // IPluginBase
    tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IComponent
    tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                  Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                   Steinberg::int32 index, Steinberg::TBool state) override;
    tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode) override { return Steinberg::kNotImplemented; }
    tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

    // IEditController
    tresult PLUGIN_API setComponentState(Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
    tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized,
                                             Steinberg::Vst::String128 string) override;
    tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                             Steinberg::Vst::ParamValue& valueNormalized) override;
    // The parameter list changes on the plug-in's main thread (rescans, the preset selector),
    // which may be the idle thread: these reads and writes take stateMutex too.
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
    /// A value that is not a finite number is refused; the parameter keeps its value.
    tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                          Steinberg::Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) override;
    tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;
    tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;

    // IUnitInfo (the preset list joins the SDK's lists)
    Steinberg::int32 PLUGIN_API getUnitCount() override;
    tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override;
    tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex, Steinberg::Vst::ProgramListInfo& info) override;
    tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                    Steinberg::int32 busIndex, Steinberg::int32 channel,
                                    Steinberg::Vst::UnitID& unitId) override;

    tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                      Steinberg::Vst::String128 name) override;

    // IMidiMapping
    tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                   Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                   Steinberg::Vst::ParamID& id) override;

    // INoteExpressionController
    Steinberg::int32 PLUGIN_API getNoteExpressionCount(Steinberg::int32 busIndex, Steinberg::int16 channel) override;
    tresult PLUGIN_API getNoteExpressionInfo(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                             Steinberg::int32 noteExpressionIndex,
                                             Steinberg::Vst::NoteExpressionTypeInfo& info) override;
    tresult PLUGIN_API getNoteExpressionStringByValue(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                      Steinberg::Vst::NoteExpressionTypeID id,
                                                      Steinberg::Vst::NoteExpressionValue valueNormalized,
                                                      Steinberg::Vst::String128 string) override;
    tresult PLUGIN_API getNoteExpressionValueByString(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                      Steinberg::Vst::NoteExpressionTypeID id,
                                                      const Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::NoteExpressionValue& valueNormalized) override;

    // IContextMenuTarget (the adapter's own items do nothing)
    tresult PLUGIN_API executeMenuItem(Steinberg::int32 tag) override;

    // ChannelContext::IInfoListener
    tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

    // ARA::IPlugInEntryPoint, ARA::IPlugInEntryPoint2
    const ARA::ARAFactory* PLUGIN_API getFactory() override;
    const ARA::ARAPlugInExtensionInstance* PLUGIN_API bindToDocumentController(
        ARA::ARADocumentControllerRef documentControllerRef) override;
    const ARA::ARAPlugInExtensionInstance* PLUGIN_API bindToDocumentControllerWithRoles(
        ARA::ARADocumentControllerRef documentControllerRef, ARA::ARAPlugInInstanceRoleFlags knownRoles,
        ARA::ARAPlugInInstanceRoleFlags assignedRoles) override;

    // Presonus::IGainReductionInfo
    double PLUGIN_API getGainReductionValueInDb() override;

    // FUnknown
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return FObject::release(); }
    Steinberg::FClassID isA() const noexcept override { return "ClapAsVst3"; }

    // Clap::IHost
    void mark_dirty() override;
    void restartPlugin() override;
    void request_process() override {}
    void request_callback() override;
    void setupWrapperSpecifics(const clap_plugin_t* plugin) override;
    void setupAudioBusses(const clap_plugin_t* plugin, const clap_plugin_audio_ports_t* audioports) override;
    void setupMIDIBusses(const clap_plugin_t* plugin, const clap_plugin_note_ports_t* noteports) override;
    void setupParameters(const clap_plugin_t* plugin, const clap_plugin_params_t* params) override;
    void param_rescan(clap_param_rescan_flags flags) override;
    void param_clear(clap_id, clap_param_clear_flags) override {}
    void param_request_flush() override;
    void latency_changed() override;
    void tail_changed() override;
    bool gui_can_resize() override { return false; }
    bool gui_request_resize(uint32_t width, uint32_t height) override;
    bool gui_request_show() override;
    bool gui_request_hide() override { return false; }
    bool register_timer(uint32_t period_ms, clap_id* timer_id) override;
    bool unregister_timer(clap_id timer_id) override;
    bool track_info_get(clap_track_info_t* info) override;
    const char* host_get_name() override;
    const char* wrapper_flavor() override { return "vst3"; }
    const char* underlying_host_name() override;
    void preset_loaded(uint32_t kind, const char* location, const char* key) override;
    void preset_load_error(uint32_t kind, const char* location, const char* key, int32_t osError,
                           const char* message) override;
    bool supportsContextMenu() const override { return componentHandler3 != nullptr; }
    bool context_menu_populate(const clap_context_menu_target_t* target,
                               const clap_context_menu_builder_t* builder) override;
    bool context_menu_perform(const clap_context_menu_target_t* target, clap_id actionId) override;
    bool context_menu_can_popup() override { return false; }
    bool context_menu_popup(const clap_context_menu_target_t*, int32_t, int32_t, int32_t) override { return false; }
    bool register_fd(int fd, clap_posix_fd_flags_t flags) override;
    bool modify_fd(int fd, clap_posix_fd_flags_t flags) override;
    bool unregister_fd(int fd) override;

    // Clap::IAutomation (audio path)
    void onBeginEdit(uint32_t vstId) override;
    void onPerformEdit(const clap_event_param_value* event) override;
    void onEndEdit(uint32_t vstId) override;
    void onRequestPresetLoad(uint64_t index) override;

    // os::IPlugObject (main thread, or the idle thread)
    void onIdle() override;
    /// The idle thread serves an instance that has no host run loop while it is active or has
    /// notices for the host waiting.
    bool hasOwnIdleSource() const override {
        return runLoop.load() != nullptr || (!active.load() && !notices.pending());
    }

    /// Run-loop hooks for the editor view bridge (main thread).
    void attachTimers(Steinberg::Linux::IRunLoop* loop);
    void detachTimers(Steinberg::Linux::IRunLoop* loop);
    void attachPosixFD(Steinberg::Linux::IRunLoop* loop);
    void detachPosixFD(Steinberg::Linux::IRunLoop* loop);
    void onRunLoopChanged(Steinberg::Linux::IRunLoop* loop);
    /// The view's end (main thread): timers leave its run loop and the instance forgets it.
    void onViewDestroyed(bool hadEditor);
    /// Drops what the adapter holds for the plug-in's context menu while a view is open.
    void releaseViewReferences();

    /// A plug-in timer or descriptor is due (host run loop, or the idle round's emulation).
    void fireTimer(uint32_t id);
    void fireDescriptor(int fd);
    /// After a host run-loop callback: the notices it made go to the host.
    void onRunLoopCallbackDone() { deliverNotices(); }

    /// Values from the plug-in into the controller's parameters (no host notification).
    void syncParameterValuesFromClap();

    struct TimerObject {
        uint32_t period = 0; // ms; 0 = free slot
        uint64_t nextDue = 0;
        uint32_t id = 0;
        Steinberg::Linux::ITimerHandler* handler = nullptr; // one reference while set
    };
    struct PosixFDObject {
        int32_t fd = -1;
        uint32_t flags = 0;
        Steinberg::Linux::IEventHandler* handler = nullptr; // one reference while set
    };

private:
    // The hosted plug-in and its extensions, through the proxy; null when absent.
    const clap_plugin_t* plug() const;
    const clap_plugin_params_t* extParams() const;
    const clap_plugin_state_t* extState() const;
    const clap_plugin_audio_ports_t* extAudioPorts() const;
    const clap_plugin_configurable_audio_ports_t* extConfigurablePorts() const;
    const clap_plugin_note_ports_t* extNotePorts() const;
    const clap_plugin_latency_t* extLatency() const;
    const clap_plugin_tail_t* extTail() const;
    const clap_plugin_render_t* extRender() const;
    const clap_plugin_timer_support_t* extTimer() const;
    const clap_plugin_posix_fd_support_t* extPosixFd() const;
    const clap_plugin_surround_t* extSurround() const;
    const clap_plugin_ambisonic_t* extAmbisonic() const;
    const clap_plugin_gui_t* extGui() const;

    int getOrCreateUnitInfo(const char* path);
    void addMIDIParameters();
    void addNoteExpressionTypes();
    uint64_t speakerArrangementFor(uint32_t index, const clap_audio_port_info_t& info, bool isInput);
    void drainEditRing();
    void idleRoundLocked();
    void mainThreadFlush();
    void restartComponent(Steinberg::int32 flags);
    /// Hands the queued notices to the host. Called with none of our locks held, never from
    /// inside a host call.
    void deliverNotices();
    Vst3Parameter* vstParameter(Steinberg::Vst::ParamID id) const;
    bool checkMIDIDialectSupport() const;

    // Preset selector (main thread; the idle round runs the requests under stateMutex).
    void setupPresets();
    void servePresetRequests();
    /// Every half second: a preset folder changed on disk starts a new index; a new index
    /// complete takes the old one's place, and the host hears of the new program list.
    void followPresetFolders();
    void moveSelectorTo(Vst3Parameter* selector, int64_t index);
    Vst3Parameter* presetSelector() const;
    /// The display name of the preset at selector value `plain` (rounded); empty when none.
    std::string presetName(double plain) const;
    /// Lets go of the preset index, the host's menu and what else the host extras hold.
    void releaseHostExtras();
    /// The host-extra interface for `iid` when the plug-in has the extension behind it, else null.
    const void* hostExtraInterface(const Steinberg::TUID iid);
    /// Audio thread, after each block: the plug-in's gain adjustment for the host's meter.
    void sampleGainAdjustment() noexcept;

    Clap::Library* library = nullptr;
    int32_t pluginIndex = 0;
    Steinberg::Vst::IHostApplication* hostApplication = nullptr;  // one reference while set
    Steinberg::Vst::IComponentHandler3* componentHandler3 = nullptr;
    std::string displayName = "CLAP-As-VST3-Wrapper";
    std::string vst3HostName;
    std::shared_ptr<Clap::Plugin> proxy;
    std::unique_ptr<Clap::ProcessAdapter> processAdapter;

    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    std::atomic<bool> processCalled{false};
    std::atomic_flag processSpin = ATOMIC_FLAG_INIT;
    std::mutex processingMutex;
    // Held by every host call that reaches the plug-in's main-thread side or state the idle round
    // changes; the idle round only tries it (and skips when busy), so the plug-in never sees two
    // main threads at once and a host call waits at most for one round.
    std::recursive_mutex stateMutex;
    bool idleAttached = false;
    std::function<void()> attachFn, detachFn;
    bool latencyPending = false;
    uint32_t latencyTold = 0; // the latency the host was last given
    int64_t steadyTime = 0;   // samples processed in earlier activations
    std::atomic<bool> flushRequested{false}, callbackRequested{false}, restartRequested{false};
    // Editor resize asked by the plug-in (any thread): width << 32 | height, both at most 65535,
    // so no request can look like kNoResize. Served by the idle round on the host's run loop.
    static constexpr uint64_t kNoResize = ~uint64_t(0);
    std::atomic<uint64_t> pendingResize{kNoResize};
    WrappedView* view = nullptr; // the editor view while one exists; the host owns its reference

    Clap::EditRing editRing;
    Clap::HostNotices notices; // for the component handler, delivered by the idle round
    std::vector<uint32_t> openGestures;
    bool paramsRescanned = false;
    bool loadingState = false; // inside setState's load

    const void* asVst3Extension = nullptr;
    bool supportsMidiDialect = false;
    uint8_t numMidiChannels = 16;
    uint32_t noteExpressionMask = 0x40;
    uint32_t maxBlockSize = 0;

    // Run loop, timers and descriptors: main thread (the idle round reads them under stateMutex).
    std::atomic<Steinberg::Linux::IRunLoop*> runLoop{nullptr};
    Steinberg::Linux::ITimerHandler* idleHandler = nullptr;
    std::vector<TimerObject> timers;
    std::vector<PosixFDObject> descriptors;

    // Units, MIDI mapping, note expressions, preset selector.
    std::map<std::string, int> modulePathToUnit;
    Steinberg::Vst::ParamID midiMapping[16][130] = {};
    std::vector<int32_t> channelUnits;
    Steinberg::Vst::NoteExpressionTypeContainer noteExpressions;
    int32_t presetSelectorId = -1;
    std::atomic<int64_t> pendingPreset{-1};
    std::atomic<int64_t> lastPreset{-1}; // also written by the audio path's preset requests
    // Blocks left in which a selector value is taken as the host's replay after setState (the
    // block running while setState ran counts, so the host gets one whole block).
    std::atomic<int> replayBlocks{0};
    /// Audio thread, after each block: a host that replayed nothing has had its chance.
    void endReplayWindow() noexcept;
    std::shared_ptr<Clap::PresetIndex> presetIndex;
    uint64_t presetListener = 0;
    std::atomic<bool> presetIndexReady{false};
    std::shared_ptr<Clap::PresetIndex> nextPresetIndex; // crawling after a folder changed
    uint64_t presetFolderCheckDue = 0;                   // ms tick of the next look at the folders

    // Host menu being shown inside the plug-in's menu, channel information, gain meter.
    Steinberg::Vst::IContextMenu* contextMenu = nullptr; // one reference while set
    std::vector<wrapper_context_menu_item> contextMenuItems;
    std::unique_ptr<clap_track_info_t> trackInfo;        // absent until the host first told
    std::atomic<double> gainAdjustmentDb{0.0};
};

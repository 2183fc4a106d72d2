// WrappedView: the VST3 editor view handed to the host. It owns no window: it drives the hosted
// plug-in's "clap.gui" (embedded X11) and reports the frame's run loop to its creator.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "sdk/clap/clap.h"
#include "sdk/vst3/helpers/fobject.h"
#include "sdk/vst3/vst3.h"

class WrappedView : public Steinberg::IPlugView,
                    public Steinberg::IPlugViewContentScaleSupport,
                    public Steinberg::FObject {
public:
    using tresult = Steinberg::tresult;
    /// Called with the frame's new run loop (null when it went away), after the view stored it.
    using RunLoopChanged = std::function<void(Steinberg::Linux::IRunLoop*)>;

    /// `gui` is known to support embedded "x11". The three callables belong to the creator:
    /// onReleaseReferences drops what it holds for the plug-in's context menu, onDestroy(true)
    /// comes when the plug-in's editor is about to be destroyed and onDestroy(false) when the
    /// view dies without one.
    /// `mainLock` (may be null) is the creator's lock for the plug-in's main-thread calls: every
    /// view call holds it, so the editor never runs beside the creator's idle round.
    WrappedView(const clap_plugin_t* plugin, const clap_plugin_gui_t* gui, std::function<void()> onReleaseReferences,
                std::function<void(bool)> onDestroy, RunLoopChanged onRunLoopChanged,
                std::recursive_mutex* mainLock = nullptr);
    ~WrappedView() override;
    WrappedView(const WrappedView&) = delete;
    WrappedView& operator=(const WrappedView&) = delete;

    // IPlugView (host's main thread)
    tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    tresult PLUGIN_API removed() override;
    tresult PLUGIN_API onWheel(float) override { return Steinberg::kResultFalse; }
    tresult PLUGIN_API onKeyDown(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
        return Steinberg::kResultFalse;
    }
    tresult PLUGIN_API onKeyUp(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
        return Steinberg::kResultFalse;
    }
    tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    tresult PLUGIN_API canResize() override;
    tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // IPlugViewContentScaleSupport
    tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    // FUnknown: IPlugView, IPlugViewContentScaleSupport, then FObject's answers.
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return FObject::release(); }
    Steinberg::FClassID isA() const noexcept override { return "WrappedView"; }

    /// Main thread (the idle round on the host's run loop). Asks the frame for a view of
    /// width x height pixels at the current left/top; false without a frame or when refused.
    bool request_resize(uint32_t width, uint32_t height);
    /// Main thread. Drops the context-menu references held for this view.
    void releaseAdditionalReferences();
    /// Main thread. The plug-in is destroyed while the host still holds the view: the editor
    /// goes now, and every later call answers without a plug-in.
    void pluginGone();

private:
    std::unique_lock<std::recursive_mutex> lockMain() const {
        return mainLock ? std::unique_lock<std::recursive_mutex>(*mainLock) : std::unique_lock<std::recursive_mutex>();
    }
    void ensure_ui();
    void drop_ui();

    const clap_plugin_t* plugin;
    const clap_plugin_gui_t* gui;
    std::function<void()> onReleaseReferences;
    RunLoopChanged onRunLoopChanged;
    std::function<void(bool)> onDestroy;
    std::recursive_mutex* mainLock;
    clap_window_t window{CLAP_WINDOW_API_X11, {nullptr}};
    Steinberg::IPlugFrame* frame = nullptr;              // the host's; not counted (as the SDK's views)
    Steinberg::Linux::IRunLoop* runLoop = nullptr;       // one reference (from the frame's query) while set
    Steinberg::ViewRect rect;
    bool created = false;
    bool isAttached = false;
};

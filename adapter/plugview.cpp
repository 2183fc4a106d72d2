// WrappedView: host view calls translated into the plug-in's "clap.gui" calls. Main thread only.
#include "adapter/plugview.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

using namespace Steinberg;

namespace {

// VST3 platform type and the CLAP window api that serves it, in the order they are tried.
struct PlatformMatch {
    const char* vst3;
    const char* clap;
};
constexpr PlatformMatch platformTypeMatches[] = {
    {kPlatformTypeHWND, CLAP_WINDOW_API_WIN32},
    {kPlatformTypeNSView, CLAP_WINDOW_API_COCOA},
    {kPlatformTypeX11EmbedWindowID, CLAP_WINDOW_API_X11},
};

// Runs one of the creator's callables; nothing it throws leaves a view method.
template <class F, class... A> void call(const F& f, A... args) noexcept {
    try {
        if (f) f(args...);
    } catch (...) {
    }
}

// The largest width or height handed between host and plug-in: the plug-in's own resize
// requests are refused above it too.
constexpr int64_t kMaxExtent = 65535;

// A rectangle's size as the plug-in sees it; a negative extent counts as 0. In 64 bits: the
// host's corners may be anywhere in the 32-bit range.
uint32_t extent(int32 from, int32 to) {
    return static_cast<uint32_t>(std::clamp<int64_t>(int64_t(to) - from, 0, kMaxExtent));
}

// Puts `size` after `from`; a span that would end beyond the 32-bit range moves back, so the
// size the host reads is the plug-in's.
void place(int32& from, int32& to, uint32_t size) {
    const int64_t n = std::min<int64_t>(size, kMaxExtent);
    const int64_t start = std::min<int64_t>(from, INT32_MAX - n);
    from = static_cast<int32>(start);
    to = static_cast<int32>(start + n);
}

void place(ViewRect& r, uint32_t w, uint32_t h) {
    place(r.left, r.right, w);
    place(r.top, r.bottom, h);
}

} // namespace

WrappedView::WrappedView(const clap_plugin_t* p, const clap_plugin_gui_t* g, std::function<void()> release,
                         std::function<void(bool)> destroyed, RunLoopChanged loopChanged,
                         std::recursive_mutex* lock)
    : plugin(p),
      gui(g),
      onReleaseReferences(std::move(release)),
      onRunLoopChanged(std::move(loopChanged)),
      onDestroy(std::move(destroyed)),
      mainLock(lock) {}

WrappedView::~WrappedView() {
    {
        const auto lock = lockMain();
        drop_ui();
    }
    if (runLoop) runLoop->release();
    // The callables go last: they may hold the creator alive until the editor is gone.
}

tresult PLUGIN_API WrappedView::queryInterface(const TUID iid, void** obj) {
    if (!obj || !iid) return kInvalidArgument;
    QUERY_INTERFACE(iid, obj, IPlugView::iid, IPlugView)
    QUERY_INTERFACE(iid, obj, IPlugViewContentScaleSupport::iid, IPlugViewContentScaleSupport)
    return FObject::queryInterface(iid, obj);
}

void WrappedView::ensure_ui() {
    if (created || !gui) return;
    if (gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false)) gui->create(plugin, CLAP_WINDOW_API_X11, false);
    created = true; // also when create failed: it is not tried again
}

void WrappedView::drop_ui() {
    if (created) {
        call(onReleaseReferences);
        isAttached = false;
        call(onDestroy, true);
        if (gui) gui->destroy(plugin);
        created = false;
    } else {
        call(onDestroy, false);
    }
}

void WrappedView::pluginGone() {
    const auto lock = lockMain();
    if (created && gui) gui->destroy(plugin);
    created = false;
    isAttached = false;
    gui = nullptr;
    plugin = nullptr;
}

tresult PLUGIN_API WrappedView::isPlatformTypeSupported(FIDString type) {
    const auto lock = lockMain();
    if (!type || !gui) return kResultFalse;
    for (const PlatformMatch& m : platformTypeMatches)
        if (std::strcmp(type, m.vst3) == 0 && gui->is_api_supported(plugin, m.clap, false)) return kResultTrue;
    return kResultFalse;
}

tresult PLUGIN_API WrappedView::attached(void* parent, FIDString /*type*/) {
    const auto lock = lockMain();
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = static_cast<clap_xwnd>(reinterpret_cast<uintptr_t>(parent));
    ensure_ui();
    if (!gui) return kResultOk;
    gui->set_parent(plugin, &window);
    isAttached = true;
    if (gui->can_resize(plugin)) {
        uint32_t w = extent(rect.left, rect.right), h = extent(rect.top, rect.bottom);
        if (gui->adjust_size(plugin, &w, &h)) place(rect, w, h);
        gui->set_size(plugin, w, h);
    }
    gui->show(plugin);
    return kResultOk;
}

tresult PLUGIN_API WrappedView::removed() {
    const auto lock = lockMain();
    call(onReleaseReferences);
    isAttached = false;
    window.x11 = 0; // the editor keeps its window until the next attached or its destruction
    return kResultOk;
}

tresult PLUGIN_API WrappedView::getSize(ViewRect* size) {
    const auto lock = lockMain();
    if (!size) return kInvalidArgument;
    ensure_ui();
    uint32_t w = 0, h = 0;
    if (!gui || !gui->get_size(plugin, &w, &h)) return kResultFalse;
    place(*size, w, h);
    rect = *size;
    return kResultOk;
}

tresult PLUGIN_API WrappedView::onSize(ViewRect* newSize) {
    const auto lock = lockMain();
    if (!newSize) return kResultFalse;
    rect = *newSize;
    if (!created || !isAttached || !gui) return kResultOk;
    if (!gui->can_resize(plugin)) return kResultFalse;
    uint32_t w = extent(rect.left, rect.right), h = extent(rect.top, rect.bottom);
    if (gui->adjust_size(plugin, &w, &h)) place(rect, w, h);
    gui->set_size(plugin, w, h);
    return kResultOk;
}

tresult PLUGIN_API WrappedView::onFocus(TBool state) {
    const auto lock = lockMain();
    if (!state) call(onReleaseReferences);
    return kResultOk;
}

tresult PLUGIN_API WrappedView::setFrame(IPlugFrame* newFrame) {
    const auto lock = lockMain();
    call(onReleaseReferences);
    frame = newFrame;
    Linux::IRunLoop* loop = nullptr;
    if (frame) {
        void* obj = nullptr;
        if (frame->queryInterface(Linux::IRunLoop::iid, &obj) == kResultOk) loop = static_cast<Linux::IRunLoop*>(obj);
    }
    if (loop == runLoop) {
        if (loop) loop->release(); // the same loop again: keep the one reference already held
        return kResultOk;
    }
    Linux::IRunLoop* old = std::exchange(runLoop, loop);
    call(onRunLoopChanged, loop); // the creator moves timers off `old` first
    if (old) old->release();
    return kResultOk;
}

tresult PLUGIN_API WrappedView::canResize() {
    const auto lock = lockMain();
    ensure_ui();
    return gui && gui->can_resize(plugin) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API WrappedView::checkSizeConstraint(ViewRect* r) {
    const auto lock = lockMain();
    if (!r) return kInvalidArgument;
    ensure_ui();
    uint32_t w = extent(r->left, r->right), h = extent(r->top, r->bottom);
    if (!gui || !gui->adjust_size(plugin, &w, &h)) return kResultFalse;
    place(*r, w, h);
    return kResultOk;
}

tresult PLUGIN_API WrappedView::setContentScaleFactor(ScaleFactor factor) {
    const auto lock = lockMain();
    ensure_ui();
    return gui && gui->set_scale(plugin, static_cast<double>(factor)) ? kResultOk : kResultFalse;
}

bool WrappedView::request_resize(uint32_t width, uint32_t height) {
    const auto lock = lockMain();
    if (!frame) return false;
    ViewRect r = rect;
    place(r, width, height);
    return frame->resizeView(this, &r) == kResultOk;
}

void WrappedView::releaseAdditionalReferences() {
    const auto lock = lockMain();
    call(onReleaseReferences);
}

// ClapAsVst3: the editor view's creation and end, and the plug-in's resize requests.
#include "adapter/plugview.h"
#include "adapter/wrapasvst3.h"
#include "sdk/vst3/helpers/smartpointer.h"

using namespace Steinberg;

IPlugView* PLUGIN_API ClapAsVst3::createView(FIDString /*name*/) {
    try {
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        const clap_plugin_gui_t* gui = extGui(); // present only with embedded X11 support
        if (!gui) return nullptr;
        releaseViewReferences();
        if (view) {
            view->addRef();
            return view;
        }
        // The callables keep this object alive until the view has destroyed the plug-in's
        // editor, whatever order the host releases the two in.
        const IPtr<ClapAsVst3> self(this);
        view = new WrappedView(
            plug(), gui, [self] { self->releaseViewReferences(); },
            [self](bool hadEditor) { self->onViewDestroyed(hadEditor); },
            [self](Linux::IRunLoop* loop) { self->onRunLoopChanged(loop); }, &stateMutex);
        return view; // the new view's one reference is the caller's
    } catch (...) {
        return nullptr;
    }
}

void ClapAsVst3::releaseViewReferences() {
    // A context menu the host built for the old view must not outlive it.
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    if (contextMenu) contextMenu->release();
    contextMenu = nullptr;
    contextMenuItems.clear();
}

void ClapAsVst3::onViewDestroyed(bool /*hadEditor*/) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    // Also without an editor: the frame's run loop may carry our timers, and the view's
    // reference on it ends with the view.
    onRunLoopChanged(nullptr);
    releaseViewReferences();
    view = nullptr;
}

bool ClapAsVst3::gui_request_resize(uint32_t width, uint32_t height) {
    if (width > 0xFFFF || height > 0xFFFF) return false;
    pendingResize = uint64_t(width) << 32 | height; // replaces an unserved request
    return true;
}

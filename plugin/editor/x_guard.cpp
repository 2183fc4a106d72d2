// X error guard and the registry of the editors' X connections.
#include "plugin/editor/x_guard.h"

#include <X11/Xlib.h>

#include <vector>

namespace qsx {

namespace {

// Nesting on this thread: only a thread's outermost guard counts in the registry and syncs.
int32_t& threadDepth() {
    thread_local int32_t d = 0;
    return d;
}

// Connections named by the guards of this thread, synced at its outermost exit.
std::set<Display*>& inUse() {
    thread_local std::set<Display*> s;
    return s;
}

} // namespace

Reg& reg() {
    static Reg r;
    return r;
}

void add(Display* d) {
    Reg& r = reg();
    std::lock_guard<std::mutex> lk(r.lock);
    r.displays.insert(d);
}

void remove(Display* d) {
    Reg& r = reg();
    std::lock_guard<std::mutex> lk(r.lock);
    r.displays.erase(d);
}

int32_t depth() {
    Reg& r = reg();
    std::lock_guard<std::mutex> lk(r.lock);
    return r.active;
}

Handler prevH() {
    Reg& r = reg();
    std::lock_guard<std::mutex> lk(r.lock);
    return r.saved;
}

int onError(Display* d, XErrorEvent* ev) {
    Handler host = nullptr;
    {
        Reg& r = reg();
        std::lock_guard<std::mutex> lk(r.lock);
        if (r.displays.count(d)) return 0;  // our own connection: ignore
        host = r.saved;
    }
    // A host handler that chains back to us (it saved onError as its predecessor) must not
    // bounce the error between the two for ever.
    thread_local bool passing = false;
    if (!host || host == &onError || passing) return 0;
    passing = true;
    const int rc = host(d, ev);
    passing = false;
    return rc;
}

Guard::Guard() noexcept {
    if (threadDepth()++ != 0) return;
    Reg& r = reg();
    std::lock_guard<std::mutex> lk(r.lock);
    if (r.active++ != 0) return;  // another thread's guard has installed it already
    const Handler old = XSetErrorHandler(&onError);
    // onError still in place (the host put it back itself): the handler saved before stays.
    if (old != &onError) r.saved = old;
}

void Guard::use(Display* d) noexcept {
    if (!d) return;
    try {
        inUse().insert(d);
    } catch (...) {
        // Unsynced, its errors wait in the connection for the next guarded read.
    }
}

Guard::~Guard() {
    if (--threadDepth() != 0) return;
    Reg& r = reg();
    std::vector<Display*> copy;
    try {
        std::lock_guard<std::mutex> lk(r.lock);
        for (Display* d : inUse())
            if (r.displays.count(d)) copy.push_back(d);  // a connection closed meanwhile is gone
    } catch (...) {
        // Without a copy no sync: late errors then wait for the next guarded read.
    }
    inUse().clear();
    // Still counted as active: the errors these syncs bring reach onError.
    for (Display* d : copy)
        if (XNextRequest(d) - 1 != XLastKnownRequestProcessed(d)) XSync(d, False);
    std::lock_guard<std::mutex> lk(r.lock);
    if (--r.active != 0) return;  // other threads still inside: onError stays
    // Xlib's default handler ends the process on any error: never put it in ourselves.
    // Without a known host handler onError stays, passing nothing on.
    if (!r.saved) return;
    const Handler mine = XSetErrorHandler(r.saved);
    if (mine != &onError) XSetErrorHandler(mine);  // someone replaced ours meanwhile: keep theirs
}

} // namespace qsx

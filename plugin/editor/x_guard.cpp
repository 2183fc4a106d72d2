// X error guard and the registry of the editors' X connections.
#include "plugin/editor/x_guard.h"

#include <X11/Xlib.h>

#include <vector>

namespace qsx {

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

int32_t& depth() {
    thread_local int32_t d = 0;
    return d;
}

Handler& prevH() {
    thread_local Handler h = nullptr;
    return h;
}

std::set<Display*>& inUse() {
    thread_local std::set<Display*> s;
    return s;
}

int onError(Display* d, XErrorEvent* ev) {
    {
        Reg& r = reg();
        std::lock_guard<std::mutex> lk(r.lock);
        if (r.displays.count(d)) return 0;  // our own connection: ignore
    }
    const Handler prev = prevH();
    if (prev && prev != &onError) return prev(d, ev);
    return 0;
}

Guard::Guard() noexcept {
    if (depth()++ == 0) {
        const Handler old = XSetErrorHandler(&onError);
        prevH() = old == &onError ? nullptr : old;
    }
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
    if (--depth() != 0) return;
    std::vector<Display*> copy;
    try {
        Reg& r = reg();
        std::lock_guard<std::mutex> lk(r.lock);
        for (Display* d : inUse())
            if (r.displays.count(d)) copy.push_back(d);  // a connection closed meanwhile is gone
    } catch (...) {
        // Without a copy no sync: late errors then wait for the next guarded read.
    }
    inUse().clear();
    for (Display* d : copy)
        if (XNextRequest(d) - 1 != XLastKnownRequestProcessed(d)) XSync(d, False);
    const Handler mine = XSetErrorHandler(prevH());
    if (mine != &onError) XSetErrorHandler(mine);  // someone replaced ours meanwhile: keep theirs
    prevH() = nullptr;
}

} // namespace qsx

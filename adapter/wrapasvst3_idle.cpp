// ClapAsVst3: the main-thread round (onIdle), plug-in timers and descriptors, and their
// move between the idle thread and a host run loop.
#include <algorithm>

#include "adapter/plugview.h"
#include "adapter/wrapasvst3.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr uint32_t kMinTimerPeriodMs = 30; // host run loops and the idle thread both tick this coarsely
constexpr uint32_t kFirstTimerId = 1000;

struct SpinGuard {
    std::atomic_flag& flag;
    explicit SpinGuard(std::atomic_flag& f) : flag(f) {
        while (flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SpinGuard() { flag.clear(std::memory_order_release); }
};

// True on this thread while the host's run loop runs an idle round: only then is the round on
// the host's UI thread, where the host's frame may be called.
thread_local bool tHostRound = false;

// The adapter's idle round on a host timer.
class IdleHandler : public Linux::ITimerHandler, public FObject {
public:
    explicit IdleHandler(ClapAsVst3* owner) : owner(owner) {}
    void PLUGIN_API onTimer() override {
        tHostRound = true;
        owner->onIdle();
        tHostRound = false;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj && iidIs<Linux::ITimerHandler>(iid)) { addRef(); *obj = static_cast<Linux::ITimerHandler*>(this); return kResultOk; }
        return FObject::queryInterface(iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
    uint32 PLUGIN_API release() override { return FObject::release(); }

private:
    ClapAsVst3* owner;
};

// One plug-in timer on a host timer.
class TimerHandler : public Linux::ITimerHandler, public FObject {
public:
    TimerHandler(ClapAsVst3* owner, uint32_t id) : owner(owner), id(id) {}
    void PLUGIN_API onTimer() override {
        // The host's run loop: what the plug-in's timer made for the host goes out right after.
        owner->fireTimer(id);
        owner->onRunLoopCallbackDone();
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj && iidIs<Linux::ITimerHandler>(iid)) { addRef(); *obj = static_cast<Linux::ITimerHandler*>(this); return kResultOk; }
        return FObject::queryInterface(iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
    uint32 PLUGIN_API release() override { return FObject::release(); }

private:
    ClapAsVst3* owner;
    uint32_t id;
};

// One plug-in descriptor on a host event handler.
class FDHandler : public Linux::IEventHandler, public FObject {
public:
    FDHandler(ClapAsVst3* owner, int fd) : owner(owner), fd(fd) {}
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {
        owner->fireDescriptor(fd);
        owner->onRunLoopCallbackDone();
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj && iidIs<Linux::IEventHandler>(iid)) { addRef(); *obj = static_cast<Linux::IEventHandler*>(this); return kResultOk; }
        return FObject::queryInterface(iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
    uint32 PLUGIN_API release() override { return FObject::release(); }

private:
    ClapAsVst3* owner;
    int fd;
};

} // namespace

void ClapAsVst3::fireTimer(uint32_t id) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex); // the host's run loop, beside an idle round
    if (const clap_plugin_timer_support_t* t = extTimer()) t->on_timer(plug(), id);
}

void ClapAsVst3::fireDescriptor(int fd) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    const clap_plugin_posix_fd_support_t* ext = extPosixFd();
    if (!ext) return;
    for (const PosixFDObject& d : descriptors)
        if (d.fd == fd) { ext->on_fd(plug(), fd, d.flags); return; }
}

// ---- the round ----

void ClapAsVst3::onIdle() {
    if (!proxy || !plug()) return;
    // A controller call in progress (a long setState) makes the round wait for the next tick.
    if (stateMutex.try_lock()) {
        std::lock_guard<std::recursive_mutex> lock(stateMutex, std::adopt_lock);
        idleRoundLocked();
    }
    deliverNotices(); // with stateMutex released: the host may call us back from there
}

void ClapAsVst3::idleRoundLocked() {
    try {
        auto main = proxy->AlwaysMainThread();
        servePresetRequests();
        if (flushRequested) mainThreadFlush();
        if (callbackRequested.exchange(false)) plug()->on_main_thread(plug());
        if (restartRequested.exchange(false)) restartComponent(kIoChanged | kLatencyChanged);
        // A request waits for a round on the host's run loop: the idle thread never calls the frame.
        if (view && tHostRound) {
            const uint64_t resize = pendingResize.exchange(kNoResize);
            if (resize != kNoResize) view->request_resize(uint32_t(resize >> 32), uint32_t(resize & 0xFFFFFFFFu));
        }
        if (!runLoop.load()) {
            const uint64_t now = os::getTickInMS();
            // By index: a timer callback may register another timer and grow the list.
            for (size_t i = 0; i < timers.size(); ++i) {
                if (timers[i].period == 0 || timers[i].nextDue >= now) continue;
                timers[i].nextDue = now + timers[i].period;
                fireTimer(timers[i].id);
            }
        }
        drainEditRing();
    } catch (...) {
        // The round is best effort; the next tick tries again.
    }
}

void ClapAsVst3::mainThreadFlush() {
    // Same order as setProcessing: the mutex first, then the spin flag.
    std::lock_guard<std::mutex> guard(processingMutex);
    SpinGuard spin(processSpin);
    flushRequested = false;
    if (processing && processCalled) return; // the next process call serves the plug-in
    Clap::ProcessAdapter flusher;
    flusher.setupProcessing(plug(), extParams(), audioInputs, audioOutputs, 0, 0, 0, parameters, componentHandler,
                            this, &openGestures, false, false);
    auto audio = proxy->AlwaysAudioThread();
    flusher.flush();
}

// ---- timers ----

bool ClapAsVst3::register_timer(uint32_t periodMs, clap_id* timerId) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    const uint32_t period = std::max(periodMs, kMinTimerPeriodMs);
    size_t slot = timers.size();
    for (size_t i = 0; i < timers.size(); ++i)
        if (timers[i].period == 0) { slot = i; break; }
    if (slot == timers.size()) timers.push_back({});
    TimerObject& t = timers[slot];
    t.id = kFirstTimerId + static_cast<uint32_t>(slot);
    t.period = period;
    t.nextDue = os::getTickInMS() + period;
    if (t.handler) {
        if (Linux::IRunLoop* loop = runLoop.load()) loop->unregisterTimer(t.handler);
        t.handler->release();
        t.handler = nullptr;
    }
    if (timerId) *timerId = t.id;
    attachTimers(runLoop.load());
    return true;
}

bool ClapAsVst3::unregister_timer(clap_id id) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    for (TimerObject& t : timers) {
        if (t.id != id || t.period == 0) continue;
        t.period = 0;
        t.nextDue = 0;
        if (t.handler) {
            if (Linux::IRunLoop* loop = runLoop.load()) loop->unregisterTimer(t.handler);
            t.handler->release();
            t.handler = nullptr;
        }
        return true; // the slot stays in place for reuse
    }
    return false;
}

void ClapAsVst3::attachTimers(Linux::IRunLoop* loop) {
    if (!loop) return;
    Linux::IRunLoop* previous = runLoop.exchange(loop);
    if (idleHandler) loop->unregisterTimer(idleHandler);
    else idleHandler = new IdleHandler(this);
    loop->registerTimer(idleHandler, kMinTimerPeriodMs);
    for (TimerObject& t : timers) {
        if (t.period == 0 || t.handler) continue;
        t.handler = new TimerHandler(this, t.id);
        loop->registerTimer(t.handler, t.period);
    }
    // Without the idle service's lock: stateMutex may be held here, and a round delivering
    // notices may wait for it while holding that lock.
    if (!previous) os::nudgeIdle(); // the idle thread stops serving this instance
}

void ClapAsVst3::detachTimers(Linux::IRunLoop* loop) {
    if (!loop || loop != runLoop.load()) return;
    if (idleHandler) {
        loop->unregisterTimer(idleHandler);
        idleHandler->release();
        idleHandler = nullptr;
    }
    for (TimerObject& t : timers) {
        if (!t.handler) continue;
        loop->unregisterTimer(t.handler);
        t.handler->release();
        t.handler = nullptr;
    }
}

// ---- descriptors ----

bool ClapAsVst3::register_fd(int fd, clap_posix_fd_flags_t flags) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    descriptors.push_back({fd, flags, nullptr});
    attachPosixFD(runLoop.load());
    return true;
}

bool ClapAsVst3::modify_fd(int fd, clap_posix_fd_flags_t flags) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    bool found = false;
    for (PosixFDObject& d : descriptors)
        if (d.fd == fd) { d.flags = flags; found = true; }
    return found;
}

bool ClapAsVst3::unregister_fd(int fd) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    bool found = false;
    for (auto it = descriptors.begin(); it != descriptors.end();) {
        if (it->fd != fd) { ++it; continue; }
        if (it->handler) {
            if (Linux::IRunLoop* loop = runLoop.load()) loop->unregisterEventHandler(it->handler);
            it->handler->release();
        }
        it = descriptors.erase(it);
        found = true;
    }
    return found;
}

void ClapAsVst3::attachPosixFD(Linux::IRunLoop* loop) {
    if (!loop) return;
    runLoop = loop;
    for (PosixFDObject& d : descriptors) {
        if (d.handler) continue;
        d.handler = new FDHandler(this, d.fd);
        loop->registerEventHandler(d.handler, d.fd);
    }
}

void ClapAsVst3::detachPosixFD(Linux::IRunLoop* loop) {
    if (!loop || loop != runLoop.load()) return;
    for (PosixFDObject& d : descriptors) {
        if (!d.handler) continue;
        loop->unregisterEventHandler(d.handler);
        d.handler->release();
        d.handler = nullptr;
    }
}

void ClapAsVst3::onRunLoopChanged(Linux::IRunLoop* loop) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    Linux::IRunLoop* old = runLoop.load();
    if (loop == old && loop) return;
    if (old) {
        // Off the old loop first, also when a new one replaces it: handlers registered there
        // must not stay behind.
        detachTimers(old);
        detachPosixFD(old);
        runLoop = nullptr;
    }
    if (loop) {
        attachTimers(loop);
        attachPosixFD(loop);
    } else if (old) {
        os::nudgeIdle(); // emulation takes over at the next tick
    }
}

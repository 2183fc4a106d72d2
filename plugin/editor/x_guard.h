// The X error guard: keeps X errors on the editors' own connections away from the host.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <mutex>
#include <set>

namespace qsx {

using Handler = int (*)(Display*, XErrorEvent*);

/// Every X connection an instance opened for its editor and has not closed yet, and the
/// process-wide state of the guards. Xlib has one error handler for the whole process, so
/// the guards of all threads share one count and one saved handler.
struct Reg {
    std::mutex lock;
    std::set<Display*> displays;
    int32_t active = 0;        // threads inside a guard
    Handler saved = nullptr;   // the host's handler, put back when the last guard ends
};

/// The one registry of the process, made on first use.
Reg& reg();

/// Registers a connection; it must leave (remove) before XCloseDisplay.
void add(Display* d);
void remove(Display* d);

/// Snapshots for tests: threads inside a guard, and the handler the guards will put back.
int32_t depth();
Handler prevH();

/// Xlib error handler installed while a guard is held on any thread: swallows errors of
/// registered connections and hands the rest to the handler that was there before.
int onError(Display* d, XErrorEvent* ev);

/// Scope object held by every editor entry point that talks to X. While any guard on any
/// thread is held, onError is installed; the last one to end puts the host's handler back
/// (or keeps one the host installed meanwhile). Leaving a thread's outermost guard syncs
/// the connections named with use(), so their errors arrive while onError is in place.
/// Other connections are left alone: errors wait in a connection until it is read, and
/// only the editor reads its own connection, always under a guard.
class Guard {
  public:
    Guard() noexcept;
    ~Guard();
    /// Marks a connection this scope sends requests on (null is ignored). It is synced
    /// when the thread's outermost guard exits, and only if requests are still unanswered.
    void use(Display* d) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

} // namespace qsx

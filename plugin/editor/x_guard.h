// The X error guard: keeps X errors on the editors' own connections away from the host.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <mutex>
#include <set>

namespace qsx {

/// Every X connection an instance opened for its editor and has not closed yet.
struct Reg {
    std::mutex lock;
    std::set<Display*> displays;
};

/// The one registry of the process, made on first use.
Reg& reg();

/// Registers a connection; it must leave (remove) before XCloseDisplay.
void add(Display* d);
void remove(Display* d);

using Handler = int (*)(Display*, XErrorEvent*);

/// Nesting depth of guards on this thread and the handler saved by the outermost one.
int32_t& depth();
Handler& prevH();
/// Connections named by the guards of this thread, synced at the outermost exit.
std::set<Display*>& inUse();

/// Xlib error handler installed while a guard is held: swallows errors of registered
/// connections and hands the rest to the handler that was there before.
int onError(Display* d, XErrorEvent* ev);

/// Scope object held by every editor entry point that talks to X. The outermost guard
/// on a thread installs onError; leaving it syncs the connections named with use() (so
/// their errors arrive while onError is still in place) and restores the previous handler.
/// Other connections are left alone: errors wait in a connection until it is read, and
/// only the editor reads its own connection, always under a guard.
class Guard {
  public:
    Guard() noexcept;
    ~Guard();
    /// Marks a connection this scope sends requests on (null is ignored). It is synced
    /// when the outermost guard exits, and only if requests are still unanswered.
    void use(Display* d) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

} // namespace qsx

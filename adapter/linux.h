// The adapter's idle service on Linux: one process-wide thread that runs the main-thread
// round of every active instance without a host run loop, plus the module path helpers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace os {

/// An instance that wants main-thread service. Implemented by ClapAsVst3.
class IPlugObject {
public:
    /// One main-thread round (timers, edits, flushes, callbacks). Must never call attach/detach.
    virtual void onIdle() = 0;
    /// True while the host's run loop drives this instance; the idle thread leaves it alone then.
    virtual bool hasOwnIdleSource() const { return false; }
    virtual ~IPlugObject() = default;
};

/// The idle thread. Started by the first attach, stopped by the module terminator (and, as a
/// last resort, by the destructor when the module is unloaded without ModuleExit).
class LinuxHelper {
public:
    /// Idle rounds come every this many milliseconds while some object lacks a run loop.
    static constexpr int kTickMs = 10;
    static constexpr int kRecheckMs = 100; // while no listed object needs ticks

    LinuxHelper() = default;
    LinuxHelper(const LinuxHelper&) = delete;
    LinuxHelper& operator=(const LinuxHelper&) = delete;
    ~LinuxHelper();

    /// Main thread. Lists the object and starts the thread if it is not running. Waits for a
    /// round in progress to end.
    void attach(IPlugObject* object);
    /// Main thread. Removes every occurrence; after return the thread never calls it again.
    void detach(IPlugObject* object);
    /// Main thread. Some object gained or lost its own idle source: re-evaluate now.
    void idleSourceChanged();
    /// Any thread, any lock held: wakes the thread to look again without taking its lock (a
    /// wake-up lost to a race is made up by the thread's own look every kRecheckMs).
    void nudge() { wake.notify_all(); }
    /// Stops and joins the thread. Safe to call when it never ran; attach restarts it.
    void stop();

    /// For tests: whether the thread currently runs.
    bool isRunning();

private:
    void run();

    std::mutex lock;                  // guards objects and running
    std::condition_variable_any wake;
    std::vector<IPlugObject*> objects; // not owned
    bool running = false;
    std::thread thread;
};

extern LinuxHelper gLinuxHelper;

void attach(IPlugObject* object);
void detach(IPlugObject* object);
void idleSourceChanged();
void nudgeIdle();

/// Steady clock in whole milliseconds.
uint64_t getTickInMS();

/// Path of the module file that holds the adapter; empty when the loader cannot tell.
std::string getPluginPath();
/// Name of the folder that holds the module file.
std::string getParentFolderName();
/// Module file name without its extension.
std::string getBinaryName();

} // namespace os

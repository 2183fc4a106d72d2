// The idle thread and the module path helpers.
#include "adapter/linux.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "sdk/vst3/helpers/moduleinit.h"

namespace os {

LinuxHelper gLinuxHelper;

// The idle thread must be gone before the host unloads the module: the last ModuleExit stops it.
static Steinberg::ModuleInitializer createMessageWindow([] {}, 0x7FFFFFFF);
static Steinberg::ModuleTerminator dropMessageWindow([] { gLinuxHelper.stop(); }, 0x7FFFFFFF);

LinuxHelper::~LinuxHelper() {
    // A host that unloads the module without ModuleExit must not leave a thread running in
    // unmapped code.
    stop();
}

void LinuxHelper::attach(IPlugObject* object) {
    std::lock_guard<std::mutex> guard(lock);
    objects.push_back(object);
    if (!running) {
        if (thread.joinable()) thread.join(); // finished already: running was cleared by stop()
        running = true;
        thread = std::thread([this] { run(); });
    }
    wake.notify_all();
}

void LinuxHelper::detach(IPlugObject* object) {
    std::lock_guard<std::mutex> guard(lock);
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
    wake.notify_all();
}

void LinuxHelper::idleSourceChanged() {
    std::lock_guard<std::mutex> guard(lock);
    wake.notify_all();
}

void LinuxHelper::stop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        running = false;
        wake.notify_all();
    }
    // Joined outside the lock: the thread needs it to leave its wait.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

bool LinuxHelper::isRunning() {
    std::lock_guard<std::mutex> guard(lock);
    return running;
}

void LinuxHelper::run() {
    std::unique_lock<std::mutex> guard(lock);
    const auto needsTicks = [this] {
        return std::any_of(objects.begin(), objects.end(),
                           [](const IPlugObject* o) { return !o->hasOwnIdleSource(); });
    };
    while (running) {
        if (!needsTicks()) {
            // Nothing to serve: sleep until something changes, looking again now and then. An
            // instance may come to need a round without a wake-up: it queues its notices for
            // the host under its own lock, where it must not wait for this one.
            wake.wait_for(guard, std::chrono::milliseconds(kRecheckMs));
            continue;
        }
        // Wake-ups before the deadline (attach, detach, run-loop changes) keep the same
        // deadline, so the tick rate stays 10 ms however busy the list is.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTickMs);
        wake.wait_until(guard, deadline, [this] { return !running; });
        if (!running) break;
        // The lock stays held: attach/detach from other threads wait for the round to end.
        for (IPlugObject* o : objects)
            if (!o->hasOwnIdleSource()) o->onIdle();
    }
}

void attach(IPlugObject* object) { gLinuxHelper.attach(object); }
void detach(IPlugObject* object) { gLinuxHelper.detach(object); }
void idleSourceChanged() { gLinuxHelper.idleSourceChanged(); }
void nudgeIdle() { gLinuxHelper.nudge(); }

uint64_t getTickInMS() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string getPluginPath() {
    Dl_info info{};
    // Any function of this module serves as an address inside it.
    if (dladdr(reinterpret_cast<void*>(&getPluginPath), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

std::string getParentFolderName() {
    const std::string path = getPluginPath();
    if (path.empty()) return {};
    // The loader reports the path as it was opened ("./x.so" too): make it absolute first.
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec).lexically_normal();
    return ec ? std::string() : p.parent_path().filename().string();
}

std::string getBinaryName() {
    const std::filesystem::path p(getPluginPath());
    return p.stem().string();
}

} // namespace os

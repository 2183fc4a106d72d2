// The cabinet IR of an instance. Loads run on a thread of the instance's own (read, resample,
// measure, build the convolvers); the result is offered to the audio thread through a
// lock-free slot and what it lets go of comes back here for deletion.
#include "plugin/cabinet.h"

#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <utility>

#include "plugin/cabinet_host.h"
#include "plugin/events.h"
#include "plugin/hplugin.h"
#include "plugin/ir_file.h"
#include "plugin/ir_text.h"
#include "plugin/params_table.h"

struct CabinetHost {
    CabinetStage stage;
    mutable std::mutex lock;                 // everything below
    CabinetInfo info;
    std::shared_ptr<const StoredIr> stored;  // what plays, or will once prepared
    uint64_t gen = 0;                        // grows with every request; older work is dropped
    double fs = 48000.0;
    bool active = false;
    // The loader.
    struct Job {
        uint64_t gen = 0;
        std::string path;                        // a file to read, or
        std::shared_ptr<const StoredIr> ir;      // a stored copy to prepare
    };
    std::thread thread;
    std::condition_variable wake;
    bool haveJob = false;
    bool quit = false;
    Job job;
    double matchGain = 1.0;                  // of the IR last made ready (sides, mid)
    double matchGainMid = 1.0;
    std::atomic<bool> selectIr{false};       // a file load finished: the main thread selects it
    const clap_host* host = nullptr;
};

namespace {

std::string absolutePath(const std::string& path) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf)) return buf;
    return path;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// Under c.lock: `ir` is what the instance plays now.
void describe(CabinetHost& c, const std::shared_ptr<const StoredIr>& ir, bool missing) {
    c.stored = ir;
    CabinetInfo& i = c.info;
    i.loaded = ir && ir->channels > 0;
    i.path = i.loaded ? ir->path : std::string();
    i.name = i.loaded ? baseName(ir->path) : std::string();
    i.rate = i.loaded ? ir->rate : 0.0;
    i.channels = i.loaded ? ir->channels : 0;
    i.frames = i.loaded ? int64_t(ir->samples.size()) / ir->channels : 0;
    i.fileMissing = i.loaded && missing;
    i.error.clear();
    ++i.serial;
}

void loaderLoop(CabinetHost& c) {
    std::unique_lock<std::mutex> l(c.lock);
    for (;;) {
        c.wake.wait(l, [&] { return c.quit || c.haveJob; });
        if (c.quit) return;
        CabinetHost::Job job = std::move(c.job);
        c.haveJob = false;
        double fs = c.fs;
        l.unlock();
        c.stage.collect();
        std::shared_ptr<const StoredIr> ir = job.ir;
        std::string error;
        if (!ir) {
            auto fresh = std::make_shared<StoredIr>();
            if (readIrFile(job.path, *fresh, error)) ir = std::move(fresh);
        }
        std::unique_ptr<PreparedIr> ready;
        for (;;) {
            if (ir) ready = prepareIr(ir, fs, CabinetStage::MAX_BLOCK, error);
            l.lock();
            if (c.fs == fs || !ready) break;
            fs = c.fs; // the rate changed meanwhile: again, for the new one
            l.unlock();
        }
        if (job.gen != c.gen) continue; // a newer request replaced it
        c.info.loading = false;
        if (!ready) {
            c.info.error = error;
            ++c.info.serial;
            continue;
        }
        if (job.ir) {
            ++c.info.serial; // adopted: described when it was asked for
        } else {
            describe(c, ir, false);
            c.selectIr.store(true);
        }
        c.matchGain = ready->gain;
        c.matchGainMid = ready->gainMid;
        if (c.active) c.stage.offer(std::move(ready));
        const clap_host* host = c.host;
        if (!job.ir && host && host->request_callback) {
            l.unlock();
            host->request_callback(host);
            l.lock();
        }
    }
}

/// Queues a job for the loader (started on first use). Under c.lock.
void queue(CabinetHost& c, CabinetHost::Job job) {
    c.job = std::move(job);
    c.haveJob = true;
    if (!c.thread.joinable()) c.thread = std::thread([&c] { loaderLoop(c); });
    c.wake.notify_one();
}

/// True when the file at ir.path holds exactly the stored samples.
bool fileMatches(const StoredIr& ir) {
    if (ir.path.empty()) return false;
    StoredIr now;
    std::string error;
    return readIrFile(ir.path, now, error) && now.rate == ir.rate && now.channels == ir.channels &&
           now.samples == ir.samples;
}

/// Selects the IR as a user's own choice would: Speaker on, Cabinet "Impulse response".
void selectIr(Plugin& p) {
    setFromEditor(p, P_SPEAKER, 1.0);
    setFromEditor(p, P_CABINET, 1.0);
}

} // namespace

CabinetHost* cabinetCreate() noexcept {
    // FFTW keeps its planner's memory for the life of the library and offers no safe way to
    // free it (a host may use the same library). Marked never to unload, that memory stays
    // reachable when the host unloads this module, instead of being left behind unreferenced.
    static void* const fftw = ::dlopen("libfftw3f.so.3", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    (void)fftw;
    try {
        return new CabinetHost;
    } catch (...) {
        return nullptr;
    }
}

void cabinetDestroy(CabinetHost* c) noexcept {
    if (!c) return;
    {
        std::lock_guard<std::mutex> l(c->lock);
        c->quit = true;
    }
    c->wake.notify_one();
    if (c->thread.joinable()) c->thread.join();
    delete c;
}

CabinetStage& cabinetStage(Plugin& p) noexcept { return p.cabinet->stage; }

void cabinetActivate(Plugin& p, double fs) noexcept {
    CabinetHost& c = *p.cabinet;
    std::shared_ptr<const StoredIr> ir;
    {
        std::lock_guard<std::mutex> l(c.lock);
        c.fs = fs;
        c.active = true;
        ir = c.stored;
    }
    // The audio thread is not running: the IR is installed directly, made for this rate.
    const PreparedIr* now = c.stage.installed();
    if (ir && now && now->fs == fs && now->source == ir) {
        c.stage.install(c.stage.release()); // kept; only its fades start anew
        return;
    }
    std::string error;
    std::unique_ptr<PreparedIr> ready = ir ? prepareIr(ir, fs, CabinetStage::MAX_BLOCK, error) : nullptr;
    if (ready) {
        std::lock_guard<std::mutex> l(c.lock);
        c.matchGain = ready->gain;
        c.matchGainMid = ready->gainMid;
    }
    c.stage.install(std::move(ready));
}

void cabinetDeactivate(Plugin& p) noexcept {
    std::lock_guard<std::mutex> l(p.cabinet->lock);
    p.cabinet->active = false;
}

void cabinetMainThread(Plugin& p) noexcept {
    if (!p.cabinet) return;
    p.cabinet->stage.collect();
    if (p.cabinet->selectIr.exchange(false)) selectIr(p);
}

bool cabinetRequestLoad(Plugin& p, const std::string& path) {
    if (path.empty() || !p.cabinet) return false;
    CabinetHost& c = *p.cabinet;
    std::lock_guard<std::mutex> l(c.lock);
    c.host = p.host;
    CabinetHost::Job job;
    job.gen = ++c.gen;
    job.path = absolutePath(path);
    c.info.loading = true;
    ++c.info.serial;
    queue(c, std::move(job));
    return true;
}

bool cabinetLoadNow(Plugin& p, const std::string& path, std::string& error) {
    CabinetHost& c = *p.cabinet;
    auto ir = std::make_shared<StoredIr>();
    const std::string abs = absolutePath(path);
    bool ok = readIrFile(abs, *ir, error);
    double fs;
    bool active;
    {
        std::lock_guard<std::mutex> l(c.lock);
        ++c.gen; // whatever the loader still does is older
        c.info.loading = false;
        fs = c.fs;
        active = c.active;
        if (!ok) {
            c.info.error = error;
            ++c.info.serial;
            return false;
        }
    }
    std::unique_ptr<PreparedIr> ready = prepareIr(ir, fs, CabinetStage::MAX_BLOCK, error);
    std::lock_guard<std::mutex> l(c.lock);
    if (!ready) {
        c.info.error = error;
        ++c.info.serial;
        return false;
    }
    describe(c, ir, false);
    c.matchGain = ready->gain;
        c.matchGainMid = ready->gainMid;
    if (active) c.stage.offer(std::move(ready));
    else c.stage.install(std::move(ready));
    selectIr(p);
    return true;
}

void cabinetUnload(Plugin& p) {
    if (!p.cabinet) return;
    CabinetHost& c = *p.cabinet;
    std::lock_guard<std::mutex> l(c.lock);
    if (!c.stored && !c.info.loading) return; // nothing to drop (a state without an IR, as most are)
    ++c.gen;
    c.info.loading = false;
    describe(c, nullptr, false);
    std::string error;
    if (c.active) c.stage.offer(prepareIr(nullptr, c.fs, CabinetStage::MAX_BLOCK, error));
    else c.stage.install(nullptr);
}

CabinetInfo cabinetInfo(const Plugin& p) {
    if (!p.cabinet) return {};
    std::lock_guard<std::mutex> l(p.cabinet->lock);
    return p.cabinet->info;
}

void cabinetMatchGains(const Plugin& p, double& side, double& mid) noexcept {
    std::lock_guard<std::mutex> l(p.cabinet->lock);
    side = p.cabinet->stored ? p.cabinet->matchGain : 1.0;
    mid = p.cabinet->stored ? p.cabinet->matchGainMid : 1.0;
}

std::string storedIrLines(const Plugin& p) {
    if (!p.cabinet) return {};
    std::shared_ptr<const StoredIr> ir;
    {
        std::lock_guard<std::mutex> l(p.cabinet->lock);
        ir = p.cabinet->stored;
    }
    return ir ? irText(*ir) : std::string();
}

bool parseStoredIr(const std::string& text, StoredIr& ir) { return irFromText(text, ir); }

void cabinetAdopt(Plugin& p, StoredIr&& in) {
    if (!p.cabinet) return;
    if (in.channels <= 0) {
        cabinetUnload(p);
        return;
    }
    CabinetHost& c = *p.cabinet;
    const bool missing = !fileMatches(in);
    std::unique_lock<std::mutex> l(c.lock);
    c.host = p.host;
    const StoredIr* now = c.stored.get();
    if (!c.info.loading && now && now->path == in.path && now->rate == in.rate && now->channels == in.channels &&
        now->samples == in.samples) {
        // The IR in use (a host loading the same project again): it plays on untouched.
        c.info.fileMissing = missing;
        ++c.info.serial;
        return;
    }
    auto ir = std::make_shared<const StoredIr>(std::move(in));
    describe(c, ir, missing);
    const uint64_t gen = ++c.gen;
    if (!c.active) {
        // Made for the rate at activation; nothing plays before.
        c.stage.install(nullptr);
        return;
    }
    CabinetHost::Job job;
    job.gen = gen;
    job.ir = ir;
    c.info.loading = true;
    queue(c, std::move(job));
}

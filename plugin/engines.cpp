// Activation and release of the per-channel amp engines; main thread, never while processing.
#include <memory>

#include "plugin/dsp/hcore.h"
#include "plugin/dsp/modal_worker.h"
#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"

namespace {

/// The decomposition and compile thread for both engines. Without it (no thread to be had)
/// the engines decompose and compile in place, as a plain library user's do.
void startWorker(Plugin& p) {
    auto w = std::make_unique<aor::ModalWorker>();
    for (q729::HCore* c : p.cores) w->add(c->runner);
    // The second channel of a stereo pair takes the first one's systems as they are built.
    p.cores[0]->attachCompiler(*w);
    if (w->start()) p.worker = w.release();
}

} // namespace

bool activateEngines(Plugin& p, double fs, uint32_t) noexcept {
    releaseEngines(p);
    try {
        p.cores[0] = new q729::HCore(fs);
        p.cores[1] = new q729::HCore(fs);
        // Build both preamps here rather than in the first block, so that even the first
        // process call does not allocate. The first block still retargets (paramsDirty) and
        // the restart requested by start_processing jumps to that setting.
        const q729::HSetting s = p.target();
        p.cores[0]->setTarget(q729::STANDARD_PARTS, s);
        p.cores[1]->setTarget(q729::STANDARD_PARTS, s);
        for (auto& buf : p.scratch) buf.assign(size_t(PROCESS_CHUNK) + 16u, 0.0f);
        for (auto& buf : p.dry) buf.assign(size_t(PROCESS_CHUNK) + 16u, 0.0f);
        startWorker(p);
    } catch (...) {
        releaseEngines(p); // out of memory: stay inactive rather than half built
        return false;
    }
    p.paramsDirty.exchange(true);
    p.core1Synced = false;
    return true;
}

void releaseEngines(Plugin& p) noexcept {
    delete p.worker; // joins the thread before the engines it works for go
    p.worker = nullptr;
    for (q729::HCore*& c : p.cores) {
        delete c;
        c = nullptr;
    }
}

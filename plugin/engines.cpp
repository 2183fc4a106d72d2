// Activation and release of the per-channel amp engines; main thread, never while processing.
#include "plugin/dsp/hcore.h"
#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"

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
    } catch (...) {
        releaseEngines(p); // out of memory: stay inactive rather than half built
        return false;
    }
    p.paramsDirty.exchange(true);
    p.core1Synced = false;
    return true;
}

void releaseEngines(Plugin& p) noexcept {
    for (q729::HCore*& c : p.cores) {
        delete c;
        c = nullptr;
    }
}

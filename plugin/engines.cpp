// Activation and release of the per-channel amp engines; main thread, never while processing.
#include <algorithm>

#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"

bool activateEngines(Plugin& p, double, uint32_t maxFrames) noexcept {
    releaseEngines(p);
    try {
        const size_t n = size_t(uint32_t(maxFrames + 16u));
        for (auto& s : p.scratch) s.assign(n, 0.0f);
    } catch (...) {
        return false;
    }
    p.paramsDirty.exchange(true);
    p.core1Synced = false;
    return true;
}

void releaseEngines(Plugin& p) noexcept {
    p.cores[0] = nullptr;
    p.cores[1] = nullptr;
}

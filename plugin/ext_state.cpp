// The "clap.state" table: seventeen lines "key=value", keys 0-15 the parameters and 999 the
// tracked input peak. Written and read in the C conventions. Main thread.
#include <cmath>
#include <cstdlib>
#include <string>

#include "plugin/c_numbers.h"
#include "plugin/events.h"
#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"

namespace {

constexpr int KEY_PEAK = 999;
constexpr double PEAK_MAX = 1000.0;
constexpr size_t STATE_MAX = 65536; // a longer text is not ours

bool st_save(const clap_plugin* plugin, const clap_ostream* stream) noexcept {
    Plugin* p = self(plugin);
    if (!p || !stream || !stream->write) return false;
    char buf[1024];
    size_t len = 0;
    for (int32_t k = 0; k <= PD_COUNT; ++k) {
        const int key = k < PD_COUNT ? k : KEY_PEAK;
        const double v = k < PD_COUNT ? p->params[k].load() : p->inPeak.load();
        const int n = formatC(buf + len, sizeof buf - len, "%d=%.17g\n", key, v);
        if (n < 0 || size_t(n) >= sizeof buf - len) return false; // cannot happen: < 600 bytes
        len += size_t(n);
    }
    size_t done = 0;
    while (done < len) {
        const int64_t w = stream->write(stream, buf + done, len - done);
        if (w <= 0) return false;
        done += std::min(size_t(w), len - done); // a stream claiming more than offered is not trusted
    }
    return true;
}

void applyLine(Plugin& p, const std::string& line, bool& sawRef) noexcept {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const long key = std::strtol(line.c_str(), nullptr, 10); // stops at '=' or any non-digit
    const double v = parseC(line.c_str() + eq + 1);
    if (key == KEY_PEAK) {
        p.inPeak.exchange(std::isfinite(v) && v > 0.0 ? std::min(v, PEAK_MAX) : 0.0);
    } else if (key >= 0 && key < PD_COUNT && std::isfinite(v)) {
        p.params[key].exchange(clampParam(int32_t(key), v));
        if (key == P_INPUT_REF) sawRef = true;
    }
}

bool st_load(const clap_plugin* plugin, const clap_istream* stream) noexcept {
    Plugin* p = self(plugin);
    if (!p || !stream || !stream->read) return false;
    try {
        std::string text;
        char chunk[256];
        for (;;) {
            const int64_t r = stream->read(stream, chunk, sizeof chunk);
            if (r <= 0) break; // end of data, or an error treated as the end
            text.append(chunk, std::min(size_t(r), sizeof chunk));
            if (text.size() > STATE_MAX) return false;
        }
        p->inPeak.exchange(0.0);
        bool sawRef = false;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            applyLine(*p, text.substr(start, end - start), sawRef);
            start = end + 1;
        }
        // States from before "Input reference" existed keep their fixed full-scale reference.
        if (!sawRef) p->params[P_INPUT_REF].exchange(1.0);
        p->paramsDirty.exchange(true);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

const clap_plugin_state EXT_STATE = {st_save, st_load};

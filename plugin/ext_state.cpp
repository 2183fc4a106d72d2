// The "clap.state" table: lines "key=value", keys 0-21 the parameters, 997 the gain structure
// (written only for the level-true power amp), 998 the factory preset last loaded (written
// only while the values are still that preset's; older versions skip both keys), 999 the
// tracked input peak, 2001-2002 the tuner's settings, 2101-2102 the user preset last loaded
// or saved (its file and name, on the same terms as 998), 3001-3006 the cabinet IR's stored
// copy (ir_text.h). Written and read in the C conventions.
// Main thread.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "plugin/c_numbers.h"
#include "plugin/cabinet.h"
#include "plugin/ir_text.h"
#include "plugin/events.h"
#include "plugin/factory_presets.h"
#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"
#include "plugin/preset_apply.h"
#include "plugin/user_presets.h"

namespace {

// "997=1": the power amp's output is back at the preamp's scale. A state without it comes from
// a version that played the power amp on its 42 V scale and keeps doing so when loaded; it is
// written only for the level-true structure, so such a state saved again stays as it was.
constexpr int KEY_LEVEL_TRUE = 997;
constexpr int KEY_PRESET = 998; // the preset's stable number, so the editor can name it again
constexpr int KEY_PEAK = 999;
// The editor's tuner: reference pitch and mute. Written only when not at their defaults, so
// a state that leaves them out means the defaults; versions before the tuner skip them.
constexpr int KEY_TUNER_REF = 2001;
constexpr int KEY_TUNER_MUTE = 2002;
constexpr double PEAK_MAX = 1000.0;
// A longer text is not ours: the parameters' lines and the longest stored IR.
constexpr size_t STATE_MAX = 65536 + IR_TEXT_MAX;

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
        if (k == PD_COUNT - 1 && p->levelTrue.load()) {
            const int m = formatC(buf + len, sizeof buf - len, "%d=1\n", KEY_LEVEL_TRUE);
            if (m < 0 || size_t(m) >= sizeof buf - len) return false;
            len += size_t(m);
        }
        if (k == PD_COUNT - 1) {
            // A sound moved away from its preset and then stored (a host's own preset made with
            // its "+", a saved project) is the user's own: neither the state nor the editor's
            // preset bar names the factory preset any more.
            if (presetModified(*p)) p->presetIndex.exchange(-1);
            if (const FactoryPreset* preset = factoryPreset(p->presetIndex.load())) {
                const int m = formatC(buf + len, sizeof buf - len, "%d=%d\n", KEY_PRESET, int(preset->number));
                if (m < 0 || size_t(m) >= sizeof buf - len) return false;
                len += size_t(m);
            }
        }
    }
    const double ref = p->tuner.refHz.load();
    const bool mute = p->tuner.mute.load();
    int n = 0;
    if (ref != TunerLink::REF_DEFAULT) n = formatC(buf + len, sizeof buf - len, "%d=%.17g\n", KEY_TUNER_REF, ref);
    if (n >= 0 && size_t(n) < sizeof buf - len) len += size_t(n);
    n = 0;
    if (mute) n = formatC(buf + len, sizeof buf - len, "%d=1\n", KEY_TUNER_MUTE);
    if (n >= 0 && size_t(n) < sizeof buf - len) len += size_t(n);
    std::string user, ir;
    try {
        user = userPresetStateLines(*p);
        ir = storedIrLines(*p);
    } catch (...) {
        return false;
    }
    for (const auto& [data, size] : {std::pair<const char*, size_t>{buf, len}, {user.data(), user.size()}, {ir.data(), ir.size()}}) {
        size_t done = 0;
        while (done < size) {
            const int64_t w = stream->write(stream, data + done, size - done);
            if (w <= 0) return false;
            done += std::min(size_t(w), size - done); // a stream claiming more than offered is not trusted
        }
    }
    return true;
}

/// What a state text sets, read in full before anything is applied.
struct Parsed {
    double value[PD_COUNT] = {};
    bool has[PD_COUNT] = {};
    double peak = 0.0;   // a state without key 999 forgets the tracked peak
    double tunerRef = TunerLink::REF_DEFAULT;
    bool tunerMute = false;
    int32_t preset = -1; // a state without key 998 names no preset
    bool levelTrue = false; // a state without key 997 keeps the power amp's 42 V scale
    bool usable = false; // some line set a parameter or the peak
};

void parseLine(Parsed& s, const std::string& line) noexcept {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    char* keyEnd = nullptr;
    const long key = std::strtol(line.c_str(), &keyEnd, 10); // stops at '=' or any non-digit
    if (keyEnd == line.c_str()) return; // "schema=2": not a key of ours, not key 0
    const double v = parseC(line.c_str() + eq + 1);
    if (key == KEY_PEAK) {
        s.peak = std::isfinite(v) && v > 0.0 ? std::min(v, PEAK_MAX) : 0.0;
        s.usable = true;
    } else if (key == KEY_TUNER_REF) {
        if (std::isfinite(v)) s.tunerRef = std::clamp(std::round(v), TunerLink::REF_MIN, TunerLink::REF_MAX);
        s.usable = true;
    } else if (key == KEY_TUNER_MUTE) {
        s.tunerMute = v > 0.5;
        s.usable = true;
    } else if (key == KEY_LEVEL_TRUE) {
        s.levelTrue = v > 0.5;
    } else if (key == KEY_PRESET) {
        s.preset = factoryPresetByNumber(v); // a number this version does not know names none
    } else if (key >= 0 && key < PD_COUNT && std::isfinite(v)) {
        s.value[key] = clampParam(int32_t(key), v);
        s.has[key] = true;
        s.usable = true;
    }
}

/// Main thread: a host showing or automating parameters re-reads their values.
void tellHostValuesChanged(const Plugin& p) noexcept {
    if (!p.host || !p.host->get_extension) return;
    auto* params = static_cast<const clap_host_params*>(p.host->get_extension(p.host, CLAP_EXT_PARAMS));
    if (params && params->rescan) params->rescan(p.host, CLAP_PARAM_RESCAN_VALUES);
}

bool st_load(const clap_plugin* plugin, const clap_istream* stream) noexcept {
    Plugin* p = self(plugin);
    if (!p || !stream || !stream->read) return false;
    Parsed s;
    std::string userText;
    StoredIr ir;
    try {
        std::string text;
        char chunk[4096];
        for (;;) {
            const int64_t r = stream->read(stream, chunk, sizeof chunk);
            if (r < 0) return false; // a failing stream loads nothing, not half a state
            if (r == 0) break;       // end of data
            text.append(chunk, std::min(size_t(r), sizeof chunk));
            if (text.size() > STATE_MAX) return false;
        }
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const bool irLine = end - start > 4 && text.compare(start, 2, "30") == 0 && text[start + 4] == '=';
            if (!irLine) parseLine(s, text.substr(start, end - start)); // "30NN=": the IR's, read below
            start = end + 1;
        }
        // An empty stream or text without one line of ours is not a state: refused, nothing changes.
        if (!s.usable) return false;
        if (!parseStoredIr(text, ir)) return false; // a damaged IR copy: the whole state is refused
        userText = std::move(text);
    } catch (...) {
        return false;
    }
    bool changed = false;
    // States from before "Input reference" existed keep their fixed full-scale reference.
    if (!s.has[P_INPUT_REF]) {
        s.value[P_INPUT_REF] = 1.0;
        s.has[P_INPUT_REF] = true;
    }
    // States of the 42 V scale were written by versions whose Output level started at 0 dB;
    // one that leaves it out means that, not this version's default.
    if (!s.levelTrue && !s.has[P_OUTPUT_LEVEL]) {
        s.value[P_OUTPUT_LEVEL] = 0.0;
        s.has[P_OUTPUT_LEVEL] = true;
    }
    // States from before the DI blend and the bypass: all amp, not bypassed, whatever this
    // instance held.
    // States from before the cabinet IR: the speaker model, the IR's level and cuts at rest.
    for (const int32_t k : {P_BLEND, P_BYPASS, P_CABINET, P_IR_LEVEL, P_IR_LOW_CUT, P_IR_HIGH_CUT})
        if (!s.has[k]) {
            s.value[k] = PD[k].def;
            s.has[k] = true;
        }
    for (int32_t k = 0; k < PD_COUNT; ++k) // parameters the text does not mention keep their values
        if (s.has[k] && p->params[k].exchange(s.value[k]) != s.value[k]) changed = true;
    p->inPeak.exchange(s.peak);
    p->tuner.refHz.store(s.tunerRef);
    p->tuner.mute.store(s.tunerMute);
    p->presetIndex.exchange(s.preset);
    p->levelTrue.exchange(s.levelTrue);
    if (presetModified(*p)) p->presetIndex.exchange(-1); // named, but its values are not that preset's
    try {
        cabinetAdopt(*p, std::move(ir)); // none in the text: none in the instance
    } catch (...) {
        // Memory ran short: the parameters are loaded, the IR stays as it was.
    }
    try {
        userPresetFromState(*p, userText);
    } catch (...) {
        p->userPreset = UserPresetMark{}; // the sound is loaded; only its name is lost
    }
    p->paramsDirty.exchange(true);
    p->stateLoaded.exchange(true); // heard at once at the next block, not glided to
    if (changed) tellHostValuesChanged(*p);
    return true;
}

} // namespace

const clap_plugin_state EXT_STATE = {st_save, st_load};

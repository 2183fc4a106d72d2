/*
 * Turns a stored cabinet IR into convolvers ready to play at one session rate. Each channel is
 * split out and resampled, its band powers give a loudness gain, and the resampled samples then
 * initialise the convolvers. A stereo IR also gets a mid convolver with a gain of its own.
 * Failures come back as null with a message, so no exception reaches the caller.
 */
#include "plugin/prepared_ir.h"

#include "plugin/ir_level.h"
#include "plugin/ir_resample.h"

// A channel the IR lacks falls back to channel 0, so a mono IR answers 0, 1 and 2 alike. Zero
// channels give zero frames and an empty result.
std::vector<float> sessionResponse(const StoredIr& ir, int ch, double fs) {
    const size_t nc = size_t(ir.channels);
    const size_t frames = nc ? ir.samples.size() / nc : 0;
    std::vector<float> one(frames);
    for (size_t i = 0; i < frames; ++i) {
        if (ch == 2 && nc == 2) one[i] = 0.5f * (ir.samples[2 * i] + ir.samples[2 * i + 1]);
        else one[i] = ir.samples[i * nc + (size_t(ch) < nc ? size_t(ch) : 0)];
    }
    return resampleIr(one.data(), long(frames), ir.rate, fs);
}

std::unique_ptr<PreparedIr> prepareIr(std::shared_ptr<const StoredIr> ir, double fs, size_t maxBlock,
                                      std::string& error) {
    try {
        auto p = std::make_unique<PreparedIr>();
        p->fs = fs;
        // No IR is still a valid result, with channels 0 and the convolvers left uninitialised;
        // null is kept for failures.
        if (!ir || ir->channels <= 0) return p;
        p->channels = ir->channels;
        const std::vector<float> l = sessionResponse(*ir, 0, fs);
        const std::vector<float> r = ir->channels == 2 ? sessionResponse(*ir, 1, fs) : std::vector<float>{};
        if (l.empty() || (ir->channels == 2 && r.empty())) {
            error = "the impulse response could not be brought to the session's rate";
            return nullptr;
        }
        std::vector<double> power = irBandPower(l.data(), l.size(), fs);
        if (!r.empty()) {
            // One gain for both sides keeps the stereo image: their mean power.
            const std::vector<double> pr = irBandPower(r.data(), r.size(), fs);
            for (size_t b = 0; b < power.size(); ++b) power[b] = 0.5 * (power[b] + pr[b]);
        }
        p->gain = irMatchGain(power);
        p->gainMid = p->gain;
        bool ok = p->side[0].init(l.data(), l.size(), maxBlock);
        ok = ok && p->side[1].init(r.empty() ? l.data() : r.data(), r.empty() ? l.size() : r.size(), maxBlock);
        if (ok && ir->channels == 2) {
            // The mid of the resampled sides: the converter is linear, so this is the resampled mid.
            std::vector<float> m(std::min(l.size(), r.size()));
            for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (l[i] + r[i]);
            // The mid is measured by itself because opposite parts of the sides cancel in it: 0.5
            // and -0.3 leave 0.1, far less power than either side has.
            const std::vector<double> pm = irBandPower(m.data(), m.size(), fs);
            p->gainMid = irMatchGain(pm);
            ok = p->mid.init(m.data(), m.size(), maxBlock);
        }
        if (!ok) {
            error = "not enough memory for the impulse response";
            return nullptr;
        }
        // The source is moved in last, since the steps above still read through ir.
        p->source = std::move(ir);
        return p;
    } catch (...) {
        error = "not enough memory for the impulse response";
        return nullptr;
    }
}

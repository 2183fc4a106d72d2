// The preamp netlist. Element order fixes the state order of the compiled system.
// One description serves two sinks: Build (a fresh LinNet) and Retune (rewriting the
// values of an already built netlist of the same shape).
#include "plugin/dsp/amp_circuit.h"

#include <algorithm>
#include <cstdint>

namespace q729 {

namespace {

// One EQ band: a centre-tapped slider pot between the opposite-phase busses "BA" and "BB",
// its wiper feeding a transistor gyrator (a simulated series LC to ground).
template <class Net>
void eqBand(Net& net, const HParts& p, int k, double x, double fs) {
    static const char* const W[5] = {"w0", "w1", "w2", "w3", "w4"};
    static const char* const NN[5] = {"n0", "n1", "n2", "n3", "n4"};
    static const char* const GB[5] = {"gb0", "gb1", "gb2", "gb3", "gb4"};
    static const char* const GE[5] = {"ge0", "ge1", "ge2", "ge3", "ge4"};
    const double P = p.potEq;
    const char* w = W[k];
    // The wiper splits the half it sits on; its legs never fall below 1 Ω.
    if (x >= 0.5) {
        net.Rmoving("BA", w, std::max(1.0, (1.0 - x) * P));
        net.Rmoving(w, "0", std::max(1.0, (x - 0.5) * P));
        net.Rmoving("0", "BB", 0.5 * P);
    } else { // also NaN
        net.Rmoving("BA", "0", 0.5 * P);
        net.Rmoving("0", w, std::max(1.0, (0.5 - x) * P));
        net.Rmoving(w, "BB", std::max(1.0, x * P));
    }
    net.C(w, NN[k], p.band[k].cEq, fs);
    net.R(NN[k], GE[k], p.rGyr);
    net.C(NN[k], GB[k], p.band[k].cEqB, fs);
    net.R(GB[k], "0", 110000.0);
    net.C(GB[k], GE[k], p.cGyr, fs);
    net.R(GE[k], "0", 10000.0);
    net.bjt(GB[k], "0", GE[k], GM_GYRATOR, p.beta);
}

template <class Net>
void describeInto(Net& net, const HParts& p, const HSetting& s, double fs) {
    const double t = s.treble, b = s.bass, m = s.middle, v = s.volume;

    net.N("in");
    // Tone stack.
    net.R("in", "src", p.rIn);
    net.RC("src", "T", (1.0 - t) * p.potTreble, p.cTreble, fs);
    net.R("T", "W", p.potTreble * t);
    net.R("src", "A", p.rSlope);
    net.C("A", "W", p.cBass, fs);
    net.C("A", "M", p.cMiddle, fs);
    net.R("W", "M", p.potBass * b);
    net.R("M", "0", p.potMiddle * m);
    // First stage.
    net.RC("T", "b2", p.rIn1, p.cIn1, fs);
    net.R("b2", "0", 4194.508009153318 + p.rBias1); // 4.7 kΩ || 39 kΩ, plus the bias resistor
    net.R("e2", "0", p.rE1);
    net.R("c2", "0", p.rC1);
    net.C("b2", "c2", p.cMiller1, fs);
    net.bjt("b2", "c2", "e2", GM_STAGE1, p.beta);
    // Volume pot.
    net.C("c2", "vt", 2.2e-06, fs);
    net.R("vt", "vw", (1.0 - v) * p.potVolume);
    net.R("vw", "0", p.potVolume * v);
    // Gain stage and emitter follower.
    net.RC("vw", "b3", 560.0, 1e-06, fs);
    net.R("b3", "0", 103545.45454545454);
    net.R("e3", "0", 3300.0);
    net.R("c3", "0", 15000.0);
    net.C("b3", "c3", 1e-10, fs);
    net.bjt("b3", "c3", "e3", GM_GAIN, p.beta);
    net.R("c3", "b4", 1e-06); // direct link
    net.R("e4", "0", 10000.0);
    net.C("b4", "e4", 1e-09, fs);
    net.bjt("b4", "0", "e4", GM_FOLLOWER, p.beta);
    // Phase splitter driving the EQ busses.
    net.C("e4", "x1", 1e-05, fs);
    net.R("x1", "0", 100000.0);
    net.C("x1", "b5", 3.3e-06, fs);
    net.R("b5", "0", 63674.41860465116);
    net.R("e5", "0", 4700.0);
    net.R("c5", "0", 4700.0);
    net.C("b5", "c5", 1e-10, fs);
    net.bjt("b5", "c5", "e5", GM_SPLITTER, p.beta);
    net.C("c5", "BA", 4.7e-05, fs);
    net.C("e5", "BB", 4.7e-05, fs);
    for (int k = 0; k < 5; ++k) eqBand(net, p, k, s.eq[k], fs);
    // Output network.
    net.RC("c5", "po", 10000.0, 4.7e-06, fs);
    net.R("po", "0", 100000.0);
    net.R("po", "0", 10000.0);
    net.C("po", "0", 3.3e-09, fs);
    net.C("po", "o", 1e-06, fs);
    net.R("o", "0", 100000.0);
}

// Builds a fresh netlist.
struct Build {
    aor::LinNet& net;

    void N(const char* a) { net.N(a); }
    void R(const char* a, const char* b, double ohms) { net.R(a, b, ohms); }
    void Rmoving(const char* a, const char* b, double ohms) { net.R(a, b, ohms); }
    void C(const char* a, const char* b, double farads, double rate) { net.C(a, b, farads, rate); }
    void RC(const char* a, const char* b, double ohms, double farads, double rate) {
        net.RC(a, b, ohms, farads, rate);
    }
    void bjt(const char* b, const char* c, const char* e, double gm, double beta) { net.bjt(b, c, e, gm, beta); }
};

// Rewrites an already built netlist element by element, in the same order. Only the EQ
// pot resistors change their nodes (the wiper moves between halves of the track), so
// only they look their nodes up.
struct Retune {
    HNet& h;
    size_t r = 0, c = 0, t = 0;

    void N(const char*) {}
    void R(const char*, const char*, double ohms) { h.net.res[r++].g = aor::LinNet::conductance(ohms); }
    void Rmoving(const char* a, const char* b, double ohms) {
        aor::LinNet::Res& e = h.net.res[r++];
        e.a = h.node(a);
        e.b = h.node(b);
        e.g = aor::LinNet::conductance(ohms);
    }
    void C(const char*, const char*, double farads, double rate) {
        h.net.caps[c++].g = aor::LinNet::companion(farads, rate);
        h.net.rate = rate;
    }
    void RC(const char*, const char*, double ohms, double farads, double rate) {
        h.net.res[r++].g = aor::LinNet::conductance(ohms);
        C(nullptr, nullptr, farads, rate);
    }
    void bjt(const char*, const char*, const char*, double gm, double beta) {
        aor::LinNet::Bjt& e = h.net.bjts[t++];
        e.gm = gm;
        e.beta = beta;
    }
};

} // namespace

int HNet::node(const char* name) {
    if (name[0] == '0' && name[1] == '\0') return -1;
    size_t slot = (reinterpret_cast<uintptr_t>(name) >> 2) % SLOTS;
    for (int probe = 0; probe < SLOTS; ++probe, slot = (slot + 1) % SLOTS) {
        if (keys_[slot] == name) return values_[slot];
        if (!keys_[slot]) {
            const int index = net.find(name);
            keys_[slot] = name;
            values_[slot] = index;
            return index;
        }
    }
    return net.find(name); // table full: plain lookup
}

void HNet::describe(const HParts& parts, const HSetting& setting, double fs) {
    if (!built_) {
        Build sink{net};
        describeInto(sink, parts, setting, fs);
        built_ = true;
        return;
    }
    Retune sink{*this};
    describeInto(sink, parts, setting, fs);
}

aor::LinNet netH(const HParts& parts, const HSetting& setting, double fs) {
    aor::LinNet net;
    Build sink{net};
    describeInto(sink, parts, setting, fs);
    return net;
}

aor::LinSys buildH(const HParts& parts, const HSetting& setting, double fs) {
    return netH(parts, setting, fs).compile("o", {});
}

} // namespace q729

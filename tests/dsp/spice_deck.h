// Writes a LinNet as a SPICE deck for an AC analysis by an independent simulator.
#pragma once

#include <cstdio>
#include <string>

#include "plugin/dsp/lin_net.h"

namespace q729test {

/// Node k becomes "n<k>" and ground "0"; SPICE folds case, so the circuit's own names
/// ("W" beside "w0") cannot be used as they are.
inline std::string spiceNode(int k) {
    if (k < 0) return "0";
    std::string s = "n";
    s += std::to_string(k);
    return s;
}

/// The deck: a 1 V AC source at "in", each resistor, each capacitor (farads recovered
/// from the companion conductance), each transistor as its base-emitter resistance and a
/// voltage-controlled current source gm·(Vb - Ve) from collector to emitter. The control
/// block runs `ac dec perDecade 20 20k` and writes V(out) (frequency, real, imaginary) to
/// `dataPath`.
inline std::string spiceDeck(const aor::LinNet& net, const std::string& out, int perDecade,
                             const std::string& dataPath) {
    std::string d = "q729 preamp\n";
    char line[256];
    auto add = [&](const char* fmt, auto... args) {
        std::snprintf(line, sizeof line, fmt, args...);
        d += line;
    };
    add("Vin %s 0 DC 0 AC 1\n", spiceNode(net.find("in")).c_str());
    int k = 0;
    for (const aor::LinNet::Res& r : net.res)
        add("R%d %s %s %.17g\n", k++, spiceNode(r.a).c_str(), spiceNode(r.b).c_str(), 1.0 / r.g);
    k = 0;
    for (const aor::LinNet::Cap& c : net.caps)
        add("C%d %s %s %.17g\n", k++, spiceNode(c.a).c_str(), spiceNode(c.b).c_str(),
            c.g / (2.0 * net.rate));
    k = 0;
    for (const aor::LinNet::Bjt& t : net.bjts) {
        add("RPI%d %s %s %.17g\n", k, spiceNode(t.b).c_str(), spiceNode(t.e).c_str(), t.beta / t.gm);
        add("GM%d %s %s %s %s %.17g\n", k, spiceNode(t.c).c_str(), spiceNode(t.e).c_str(),
            spiceNode(t.b).c_str(), spiceNode(t.e).c_str(), t.gm);
        ++k;
    }
    d += ".control\n";
    add("ac dec %d 20 20000\n", perDecade);
    add("wrdata %s v(%s)\n", dataPath.c_str(), spiceNode(net.find(out)).c_str());
    d += ".endc\n.end\n";
    return d;
}

} // namespace q729test

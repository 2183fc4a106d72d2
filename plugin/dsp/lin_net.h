// Linear small-signal netlist and its compiler to a trapezoidal state-space system.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plugin/dsp/nodal_lu.h"

namespace aor {

/// Discrete-time state-space system of a compiled netlist. States are the trapezoidal
/// companion currents of the capacitors, in creation order. Per sample u:
///   vc = A·s + B·u;  y = C·s + D·u;  s_i <- G_i·vc_i - s_i.
struct LinSys {
    int n = 0;                         // states = capacitors
    std::vector<double> A;             // n·n, row-major: volts across cap i per unit of state k
    std::vector<double> B;             // n: volts across cap i per input volt
    std::vector<double> G;             // n: 4·C·rate
    std::vector<double> C;             // n: output volts per unit of state k
    double D = 0.0;                    // output volts per input volt
    std::vector<std::vector<double>> Cp; // p rows of n: probe volts per unit of state k
    std::vector<double> Dp;            // p: probe volts per input volt
};

/// Reusable work storage for compileInto, so repeated compiles of one circuit allocate nothing.
struct LinWork {
    NodalLu lu;                        // the nodal matrix, factorised in place
    std::vector<double> X;             // (m+1) x (n+1) right-hand sides / solutions, row-major
};

/// Netlist of resistors, capacitors, series RC branches and small-signal NPN transistors.
/// Node "0" is ground (index -1); other names are numbered in order of first mention.
/// A value type: build it, compile or solve it, drop it. Building allocates.
class LinNet {
public:
    struct Res { int a, b; double g; };          // siemens
    struct Cap { int a, b; double g; };          // companion conductance 2·C·rate, siemens
    struct Bjt { int b, c, e; double gm, beta; };

    std::map<std::string, int> nodes;  // non-ground nodes
    int nodeCount = 0;
    std::vector<Res> res;
    std::vector<Cap> caps;             // creation order = state order
    std::vector<Bjt> bjts;
    unsigned rcSerial = 0;             // names the inner nodes rc0, rc1, ...
    double rate = 0.0;                 // rate of the last capacitor added

    /// Index of a node, created on first mention; "0" is -1 and never stored.
    int N(const std::string& name);
    /// Resistor; below 1 mΩ (also zero or negative) it is a 1000 S link.
    void R(const std::string& a, const std::string& b, double ohms);
    /// Capacitor discretised at `rate` (trapezoidal companion conductance 2·C·rate).
    void C(const std::string& a, const std::string& b, double farads, double rate);
    /// Series RC with an inner node "rc<k>"; the resistor sits on the side of `a`.
    void RC(const std::string& a, const std::string& b, double ohms, double farads, double rate);
    /// Hybrid-pi NPN without output resistance: beta/gm from base to emitter and a current
    /// gm·(Vb - Ve) into the collector, out of the emitter.
    void bjt(const std::string& b, const std::string& c, const std::string& e, double gm, double beta);

    /// Compiles with the input source at "in", the output at `out` and one probe per pair
    /// (first node minus second). Allocates. Throws std::out_of_range for a missing node.
    LinSys compile(const std::string& out,
                   const std::vector<std::pair<std::string, std::string>>& probes) const;
    /// Same result as compile, into existing storage: allocates only while `sys` or `work`
    /// are smaller than this circuit needs. Throws std::out_of_range for a missing node.
    void compileInto(LinSys& sys, LinWork& work, const std::string& out,
                     const std::vector<std::pair<std::string, std::string>>& probes = {}) const;

    /// Index of an existing node; throws std::out_of_range for a missing one (also "0").
    int find(const std::string& name) const { return nodes.at(name); }

    /// The conductance R() stores for `ohms`.
    static double conductance(double ohms) noexcept { return ohms < 0.001 ? 1000.0 : 1.0 / ohms; }
    /// The companion conductance C() stores.
    static double companion(double farads, double rate) noexcept { return (farads + farads) * rate; }
};

} // namespace aor

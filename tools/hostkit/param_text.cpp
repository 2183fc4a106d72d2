/*
 * Turns NAME=VALUE texts into parameter changes on a hosted plug-in. applySets splits each text,
 * findParam resolves the left side to an id or name, and readValue has the plug-in parse the right
 * side. The plug-in's answer is then weighed against a separate look at how much of the text is a
 * number. After each write the value is read back and compared.
 */
#include "tools/hostkit/param_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/hostkit/host_error.h"

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool allDigits(const std::string& s) {
    // Nine digits at most keep the number within a 32-bit id, so strtol cannot overflow. A longer
    // run of digits is looked up as a name instead.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

/// How much of `s` reads as a finite decimal number: none, its start, or all of it.
enum class Numeric { None, Leading, Whole };
Numeric numeric(const std::string& s) {
    if (s.empty()) return Numeric::None;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // Text that overflows, such as "1e999", comes back as infinity and counts as None.
    if (end == s.c_str() || !std::isfinite(v)) return Numeric::None;
    // strtod also reads "inf", "nan" and hexadecimal; a panel value is plain decimal.
    for (const char* c = s.c_str(); c != end; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c)) && !std::strchr("+-.eE", *c)) return Numeric::None;
    // "+3" is Whole, "-6 dB" stops at the space and is Leading, and "LOW (-12 dB)" has no number
    // at its start, so it was None above.
    return *end == 0 ? Numeric::Whole : Numeric::Leading;
}

}  // namespace

const ParamInfo& findParam(const HostedPlugin& plugin, const std::string& rawKey) {
    const std::string key = trim(rawKey);
    const auto& params = plugin.params();
    // An all-digit key is settled here: an unknown id throws and is not tried as a name.
    if (allDigits(key)) {
        const long id = std::strtol(key.c_str(), nullptr, 10);
        for (const ParamInfo& p : params)
            if (p.id == static_cast<clap_id>(id)) return p;
        throw HostError("no parameter has the id " + key + " (see --list)");
    }
    const std::string want = lower(key);
    if (want.empty()) throw HostError("a parameter name is missing (use NAME=VALUE)");
    // Whole names are compared before starts, so with "Gain" and "Gain 2" the text "gain" picks
    // the first instead of being ambiguous.
    for (const ParamInfo& p : params)
        if (lower(p.name) == want) return p;
    std::vector<const ParamInfo*> starts;
    for (const ParamInfo& p : params)
        if (lower(p.name).compare(0, want.size(), want) == 0) starts.push_back(&p);
    if (starts.size() == 1) return *starts[0];
    if (starts.empty()) throw HostError("unknown parameter '" + key + "' (see --list)");
    std::string names;
    for (const ParamInfo* p : starts) names += (names.empty() ? "" : ", ") + p->name;
    throw HostError("parameter name '" + key + "' is ambiguous: " + names);
}

std::string choiceList(const HostedPlugin& plugin, const ParamInfo& param) {
    std::string out;
    if (!param.stepped()) return out;
    // The bound on k limits the list for wide ranges: with min 0 and max 100 it stops after 63.
    for (double k = std::ceil(param.min); k <= param.max && k - param.min < 64; k += 1.0)
        out += (out.empty() ? "" : ", ") + plugin.text(param.id, k);
    return out;
}

double readValue(const HostedPlugin& plugin, const ParamInfo& param, const std::string& rawText) {
    const std::string text = trim(rawText);
    const std::string what = "'" + text + "' for '" + param.name + "'";
    double v = 0.0;
    // Empty text never reaches the plug-in, and a non-finite answer counts as unread.
    const bool read = !text.empty() && plugin.parse(param.id, text, v) && std::isfinite(v);
    const Numeric num = numeric(text);

    if (param.stepped()) {
        // The plug-in reads its own choice texts (any case, or an unambiguous start of one)
        // and refuses text that is neither a choice nor a number.
        const bool choice = read && v == std::round(v) && v >= param.min && v <= param.max;
        // A plain number outside the choices, such as "7" where they run from 0 to 2, gets its own
        // message; other unusable text gets the next one.
        if (num == Numeric::Whole && !choice)
            throw HostError("value " + what + " is not one of its choices: " + choiceList(plugin, param));
        if (!choice)
            throw HostError("cannot read the value " + what + "; choose one of: " + choiceList(plugin, param));
        return v;
    }

    if (!read) throw HostError("cannot read the value " + what);
    // Without this test a word the plug-in turned into 0 would pass whenever 0 lies in the range.
    // Leading is accepted because of units, as in "-6 dB".
    if (num == Numeric::None)
        throw HostError("cannot read the value " + what + ": give a number from " + plugin.text(param.id, param.min) +
                        " to " + plugin.text(param.id, param.max));
    // Allow for the rounding of texts such as "-60.8 dBu" read back from the plug-in's own output.
    const double slack = 1e-9 * (param.max - param.min);
    if (v < param.min - slack || v > param.max + slack)
        throw HostError("value " + what + " is out of range (" + plugin.text(param.id, param.min) + " to " +
                        plugin.text(param.id, param.max) + ")");
    return std::fmin(std::fmax(v, param.min), param.max);
}

void applySets(HostedPlugin& plugin, const std::vector<std::string>& sets) {
    for (const std::string& set : sets) {
        // The split is at the first '=', so a value may contain that sign but a name may not.
        const size_t eq = set.find('=');
        if (eq == std::string::npos) throw HostError("--set '" + set + "' needs the form NAME=VALUE");
        const ParamInfo& p = findParam(plugin, set.substr(0, eq));
        const double v = readValue(plugin, p, set.substr(eq + 1));
        plugin.setValue(p.id, v);
        const double now = plugin.value(p.id);
        // The tolerance grows with the value: 1e-9 at 0 and about 1e-6 at 1000. A throw here or
        // above ends the loop, with earlier settings already made.
        if (std::fabs(now - v) > 1e-9 * (1.0 + std::fabs(v)))
            throw HostError("the plug-in did not take the value for '" + p.name + "'");
    }
}

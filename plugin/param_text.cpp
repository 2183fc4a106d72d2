// Parameter texts: the printed forms of the table's rows and the reading of typed text.
#include "plugin/param_text.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "plugin/c_numbers.h"
#include "plugin/params_table.h"

namespace {

/// Millivolts peak of a sine to dBu (0.7745966692 V RMS); tiny values use the 1 µV floor.
double mvPeakToDbu(double mv) noexcept {
    const double arg = mv > 0.000001 ? mv / 1000.0 / 1.4142135623730951 / 0.7745966692 : 9.128709292241653e-10;
    return 20.0 * std::log10(arg);
}

bool isBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string_view trimmed(const char* text) noexcept {
    std::string_view s(text);
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

/// s begins with prefix, ignoring ASCII case.
bool startsWith(std::string_view s, std::string_view prefix) noexcept {
    if (prefix.size() > s.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[i]) != lower(prefix[i])) return false;
    return true;
}

/// text is the start of the choice text, or of the choice text from one of its words on
/// ("fixed" in "0 dBFS (fixed, before this version)", "12 dB" in "LOW (-12 dB)").
bool startsChoiceOrWord(std::string_view text, std::string_view choice) noexcept {
    if (text.empty()) return false;
    for (size_t i = 0; i < choice.size(); ++i) {
        const bool wordStart = i == 0 || choice[i - 1] == ' ' || choice[i - 1] == '(';
        if (wordStart && choice[i] != ' ' && startsWith(choice.substr(i), text)) return true;
    }
    return false;
}

/// The choice named by text, or -1: a whole choice text first, then (unless the text is a
/// plain number) an unambiguous start, then the longest choice text the text begins with.
int32_t choiceNamed(const ParamDef& row, std::string_view text, bool plainNumber) noexcept {
    for (int32_t k = 0; k < row.count; ++k) {
        const std::string_view name = row.choices[k];
        if (name.size() == text.size() && startsWith(name, text)) return k;
    }
    if (plainNumber) return -1; // "0" is the number 0, not the start of "0 dBFS (...)"
    int32_t found = -1, matches = 0;
    for (int32_t k = 0; k < row.count; ++k)
        if (startsChoiceOrWord(text, row.choices[k])) {
            found = k;
            ++matches;
        }
    if (matches == 1) return found;
    found = -1;
    size_t longest = 0;
    for (int32_t k = 0; k < row.count; ++k) {
        const std::string_view name = row.choices[k];
        if (name.size() > longest && startsWith(text, name)) {
            found = k;
            longest = name.size();
        }
    }
    return found;
}

} // namespace

int32_t choiceIndex(int32_t id, double v) noexcept {
    switch (id) {
    case P_INPUT_JACK:
    case P_POWER_AMP:
    case P_SPEAKER:
        return v > 0.5 ? 1 : 0; // the control laws switch strictly above the middle
    case P_INPUT_REF:
    case P_BYPASS:
    case P_CABINET:
        return v >= 0.5 ? 1 : 0; // the process loop takes these from the middle on
    default: {
        // The pot taper (and any other choice row) rounds halves away from zero, then clamps.
        const int32_t last = PD[id].count - 1;
        const double k = std::round(v);
        if (!(k >= 0.0)) return 0; // also NaN
        return k > last ? last : int32_t(k);
    }
    }
}

void valueText(int32_t id, double v, char* buf, uint32_t cap) noexcept {
    const ParamDef& row = PD[id];
    if (row.choices) {
        formatC(buf, cap, "%s", row.choices[choiceIndex(id, v)]);
    } else if (id == P_OUTPUT_LEVEL || id == P_IR_LEVEL) {
        formatC(buf, cap, "%+.1f dB", v);
    } else if ((id == P_IR_LOW_CUT || id == P_IR_HIGH_CUT) && v == PD[id].def) {
        formatC(buf, cap, "Off"); // the filter's off end
    } else if (id == P_IR_LOW_CUT || id == P_IR_HIGH_CUT) {
        // A cut just inside its range never shows as the off end's number, so the text read
        // back stays a cut.
        const double shown = id == P_IR_LOW_CUT ? std::max(std::round(v), PD[id].def + 1.0)
                                                : std::min(std::round(v), PD[id].def - 1.0);
        formatC(buf, cap, "%.0f Hz", shown);
    } else if (id == P_INSTRUMENT_LEVEL) {
        // The dBu figure belongs to the millivolts shown ("%.0f" rounds as nearbyint does), so
        // the text read back as a number gives the same text again.
        const double shown = std::nearbyint(v);
        formatC(buf, cap, "%.0f mV (%+.1f dBu)", v, mvPeakToDbu(shown));
    } else if (id == P_BLEND) {
        formatC(buf, cap, "%.0f %% amp", v);
    } else if (id >= P_EQ60 && id <= P_EQ1250) {
        formatC(buf, cap, "%+.1f", v);
    } else {
        formatC(buf, cap, "%.1f", v);
    }
}

bool textValue(int32_t id, const char* text, double& out) noexcept {
    const ParamDef& row = PD[id];
    const std::string_view t = trimmed(text);
    const char* end = nullptr;
    const double number = parseC(t.data(), &end); // t points into text, which is terminated
    const bool isNumber = end != t.data() && std::isfinite(number);
    const bool plainNumber = isNumber && end == t.data() + t.size();
    if (row.choices) {
        const int32_t k = choiceNamed(row, t, plainNumber);
        if (k >= 0) {
            out = k;
            return true;
        }
    }
    if ((id == P_IR_LOW_CUT || id == P_IR_HIGH_CUT) && startsWith(t, "off") && t.size() == 3) {
        out = row.def;
        return true;
    }
    if (!isNumber) return false;
    out = number;
    return true;
}

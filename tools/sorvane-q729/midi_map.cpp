/*
 * Parses the command line's list of controller assignments into a MidiMap and gives the controls
 * their names.
 */
#include "tools/sorvane-q729/midi_map.h"

#include "tools/hostkit/arg_reader.h"

namespace {
// Indexed by MidiControl, so the order must match that enum.
const char* const NAMES[MC_COUNT] = {"bypass", "tuner", "blend", "level"};
}

const char* midiControlName(int control) { return control >= 0 && control < MC_COUNT ? NAMES[control] : "?"; }

void applyMidiCcs(MidiMap& map, const std::string& list) {
    // Changes go into a copy, so a list that throws leaves `map` as it was.
    MidiMap next = map;
    size_t start = 0;
    for (;;) {
        const size_t end = list.find(',', start);
        const std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        int control = -1;
        for (int k = 0; k < MC_COUNT; ++k)
            if (name == NAMES[k]) control = k;
        // An empty item, as after a trailing comma, is refused here too.
        if (control < 0 || eq == std::string::npos)
            throw UsageError("--midi-cc wants CONTROL=NUMBER with a control of bypass, tuner, blend, level; not '" +
                             item + "'");
        const std::string number = item.substr(eq + 1);
        next.cc[size_t(control)] = number == "off" ? MidiMap::OFF : int(readInt("--midi-cc " + name, number, 0, 119));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Checked only after the whole list is read, so "blend=7,level=11" can swap the defaults,
    // while "bypass=11" alone clashes with blend. Several controls may be off.
    for (int a = 0; a < MC_COUNT; ++a)
        for (int b = a + 1; b < MC_COUNT; ++b)
            if (next.cc[size_t(a)] != MidiMap::OFF && next.cc[size_t(a)] == next.cc[size_t(b)])
                throw UsageError("--midi-cc puts " + std::string(NAMES[a]) + " and " + NAMES[b] + " on CC " +
                                 std::to_string(next.cc[size_t(a)]));
    map = next;
}

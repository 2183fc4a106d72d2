// The control settings the preamp is checked at: panel and record defaults, every control at
// either end, and each EQ band at full boost and full cut.
#pragma once

#include <vector>

#include "plugin/dsp/q729_setting.h"

namespace q729test {

struct SettingCase {
    // Not owned: the text must outlive the case, as the string literals used below do.
    const char* name;
    q729::HSetting s;
};

// The edit runs last and so overrides the panel values; fields not set here keep the record's
// defaults, such as the EQ at 0.5. A plain function pointer accepts only lambdas without captures.
inline q729::HSetting panelWith(void (*edit)(q729::HSetting&)) {
    q729::HSetting s;
    s.treble = 0.15;                 // the panel defaults under the default taper
    s.bass = 0.15;
    s.middle = 0.15;
    s.volume = 0.15;
    edit(s);
    return s;
}

inline std::vector<SettingCase> crossCheckSettings() {
    std::vector<SettingCase> c = {
        {"panel defaults", panelWith([](q729::HSetting&) {})},
        {"record defaults", q729::HSetting{}},
        {"every control at zero", panelWith([](q729::HSetting& s) {
             s.treble = s.bass = s.middle = 0.0;
             // The lowest volume the panel can produce; its control law never returns 0.
             s.volume = 0.001;
             for (double& e : s.eq) e = 0.0;
         })},
        {"every control at full", panelWith([](q729::HSetting& s) {
             s.treble = s.bass = s.middle = s.volume = 1.0;
             for (double& e : s.eq) e = 1.0;
         })},
        {"tone at full, EQ at full boost", panelWith([](q729::HSetting& s) {
             // EQ position 0 is full boost and 1 full cut, so the two cases above pair low tone
             // with boost and high tone with cut; this case and the next test the opposite pairs.
             s.treble = s.bass = s.middle = 1.0;
             for (double& e : s.eq) e = 0.0;
         })},
        {"tone at zero, EQ at full cut", panelWith([](q729::HSetting& s) {
             s.treble = s.bass = s.middle = 0.0;
             for (double& e : s.eq) e = 1.0;
         })},
        {"volume near zero", panelWith([](q729::HSetting& s) { s.volume = 0.001; })},
    };
    // The order must follow the indices of eq, since k selects both the name and the band.
    static const char* const BOOST[5] = {"60 Hz boost", "150 Hz boost", "320 Hz boost",
                                         "640 Hz boost", "1250 Hz boost"};
    static const char* const CUT[5] = {"60 Hz cut", "150 Hz cut", "320 Hz cut", "640 Hz cut",
                                       "1250 Hz cut"};
    for (int k = 0; k < 5; ++k) {
        SettingCase boost{BOOST[k], panelWith([](q729::HSetting&) {})};
        boost.s.eq[k] = 0.0;
        SettingCase cut{CUT[k], panelWith([](q729::HSetting&) {})};
        cut.s.eq[k] = 1.0;
        c.push_back(boost);
        c.push_back(cut);
    }
    return c;
}

} // namespace q729test

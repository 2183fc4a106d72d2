// Plugin::target: the current parameter values through the amp's control laws.
#include "plugin/hplugin.h"
#include "plugin/dsp/control_laws.h"

q729::HSetting Plugin::target() const {
    double values[PD_AMP_COUNT];
    for (int32_t i = 0; i < PD_AMP_COUNT; ++i) values[i] = params[i].load();
    q729::HSetting s = q729::controlSetting(values);
    s.levelTrue = levelTrue.load();
    return s;
}

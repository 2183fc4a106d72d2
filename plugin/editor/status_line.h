// The editor's status line: processing load, sample rate and the idle state.
#pragma once

#include <string>

struct Plugin;

namespace hgui {

/// "CPU 12 % of one core · 48000 Hz · stereo", with " · idle (silent input)" when idle.
std::string formatStatus(double cpuLoad, double sampleRate, bool idle);

/// One tick of the status line: rebuilt when its tail changes, else every 15th tick.
void refreshStatus(Plugin& p);

} // namespace hgui

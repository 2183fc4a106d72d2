// What the core needs from the editor: its CLAP tables and its share of pl_destroy.
#pragma once

#include "sdk/clap/clap.h"
#include "plugin/tuner_switch.h"

struct Plugin;

/// "clap.gui" and "clap.timer-support" tables, answered by pl_ext.
extern const clap_plugin_gui EXT_GUI;
extern const clap_plugin_timer_support EXT_TIMER;
/// Our own extension that shows or hides the open editor's tuner.
extern const q729_plugin_tuner_switch EXT_TUNER_SWITCH;

/// Main thread, from pl_destroy after the host timer is gone: under the X error guard and
/// guiLock, destroys the editor and closes its X connection. Leaves an open gesture alone.
void editorTeardown(Plugin& p) noexcept;

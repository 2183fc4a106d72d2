// What the core needs from the editor: its two CLAP tables and its share of pl_destroy.
#pragma once

#include "sdk/clap/clap.h"

struct Plugin;

/// "clap.gui" and "clap.timer-support" tables, answered by pl_ext.
extern const clap_plugin_gui EXT_GUI;
extern const clap_plugin_timer_support EXT_TIMER;

/// Main thread, from pl_destroy after the host timer is gone: under the X error guard and
/// guiLock, destroys the editor and closes its X connection. Leaves an open gesture alone.
void editorTeardown(Plugin& p) noexcept;

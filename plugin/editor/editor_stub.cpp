// Placeholder editor until the real one lands: no gui, no timer work, nothing to tear down.
#include "plugin/editor/editor_ext.h"

namespace {

// Fills the editor's tables with functions that refuse or do nothing. Calls that report success
// return false and leave their output arguments untouched, so a host that asks first learns that
// no window can be made.
bool g_supported(const clap_plugin*, const char*, bool) noexcept { return false; }
bool g_preferred(const clap_plugin*, const char**, bool*) noexcept { return false; }
bool g_create(const clap_plugin*, const char*, bool) noexcept { return false; }
void g_destroy(const clap_plugin*) noexcept {}
bool g_set_scale(const clap_plugin*, double) noexcept { return false; }
bool g_get_size(const clap_plugin*, uint32_t*, uint32_t*) noexcept { return false; }
bool g_can_resize(const clap_plugin*) noexcept { return false; }
bool g_resize_hints(const clap_plugin*, clap_gui_resize_hints*) noexcept { return false; }
bool g_adjust_size(const clap_plugin*, uint32_t*, uint32_t*) noexcept { return false; }
bool g_set_size(const clap_plugin*, uint32_t, uint32_t) noexcept { return false; }
bool g_set_parent(const clap_plugin*, const clap_window*) noexcept { return false; }
bool g_set_transient(const clap_plugin*, const clap_window*) noexcept { return false; }
void g_suggest_title(const clap_plugin*, const char*) noexcept {}
bool g_show(const clap_plugin*) noexcept { return false; }
bool g_hide(const clap_plugin*) noexcept { return false; }
void on_timer(const clap_plugin*, clap_id) noexcept {}

} // namespace

// The initialisers are positional: each function must stand at the place of its member in
// clap_plugin_gui. No entry is null, so the host can call each one.
extern const clap_plugin_gui EXT_GUI = {
    g_supported, g_preferred, g_create, g_destroy, g_set_scale, g_get_size, g_can_resize, g_resize_hints,
    g_adjust_size, g_set_size, g_set_parent, g_set_transient, g_suggest_title, g_show, g_hide,
};
extern const clap_plugin_timer_support EXT_TIMER = {on_timer};

// g_create makes no window and opens no connection, which leaves nothing to release here.
void editorTeardown(Plugin&) noexcept {}

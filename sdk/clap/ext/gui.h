/* "clap.gui": the plug-in's editor window, embedded or floating. */
#pragma once

#include "sdk/clap/plugin.h"

/* Drives the editor through a fixed life cycle. The host settles on a window API and on embedded
   or floating mode, calls create, then applies scale and size. An embedded editor is next attached
   with set_parent, a floating one is kept above the host window with set_transient. After that,
   show and hide may alternate until destroy ends the cycle. The host table carries requests and
   notices the other way. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_GUI[] = "clap.gui";

/* Compare these ids by their characters, not by address: a static array in a header has a separate
   copy in each source file that includes it. */
static const char CLAP_WINDOW_API_WIN32[] = "win32";
static const char CLAP_WINDOW_API_COCOA[] = "cocoa";
static const char CLAP_WINDOW_API_UIKIT[] = "uikit";
static const char CLAP_WINDOW_API_X11[] = "x11";
static const char CLAP_WINDOW_API_WAYLAND[] = "wayland";

typedef void* clap_hwnd;
typedef void* clap_nsview;
typedef void* clap_uiview;
typedef unsigned long clap_xwnd; /* an XID, not a pointer */

typedef struct clap_window {
    /* Selects the union member that is valid; reading another one would misinterpret the handle. */
    const char* api;
    union {
        clap_nsview cocoa;
        clap_uiview uikit;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
} clap_window_t;

typedef struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    /* Used only when preserve_aspect_ratio is set: with 16 and 9, a width of 1600 goes with a
       height of 900. */
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

/* Main thread. Sizes in physical pixels for x11. */
typedef struct clap_plugin_gui {
    bool(CLAP_ABI* is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool(CLAP_ABI* get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool(CLAP_ABI* create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void(CLAP_ABI* destroy)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* set_scale)(const clap_plugin_t* plugin, double scale);
    bool(CLAP_ABI* get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool(CLAP_ABI* can_resize)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    /* Changes the two values in place to the nearest size the editor can take, without resizing
       it; the host then passes the result to set_size. */
    bool(CLAP_ABI* adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool(CLAP_ABI* set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool(CLAP_ABI* set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool(CLAP_ABI* set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void(CLAP_ABI* suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool(CLAP_ABI* show)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui {
    void(CLAP_ABI* resize_hints_changed)(const clap_host_t* host);
    /* When called off the main thread, true means only that the host took the request, not that
       the new size is in effect. */
    bool(CLAP_ABI* request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    bool(CLAP_ABI* request_show)(const clap_host_t* host);
    bool(CLAP_ABI* request_hide)(const clap_host_t* host);
    /* With was_destroyed true the window is already gone, yet the host still calls the plug-in's
       destroy to acknowledge it. */
    void(CLAP_ABI* closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

CLAP_END_DECLS

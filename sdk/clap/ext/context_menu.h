/* "clap.context-menu/1": menus built by plug-in and host for each other. */
#pragma once

#include "sdk/clap/plugin.h"

/* Builds menus through callbacks instead of returning a list. The side that shows the menu passes
   a builder to the other side's populate, which calls add_item in display order. When the user
   picks an entry, its action_id goes back to the side that added it through perform. Both
   directions share the same target and builder records. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_CONTEXT_MENU[] = "clap.context-menu/1";
/* The compat id ends in /0 while the stable one ends in /1. */
static const char CLAP_EXT_CONTEXT_MENU_COMPAT[] = "clap.context-menu.draft/0";

enum {
    CLAP_CONTEXT_MENU_TARGET_KIND_GLOBAL = 0,
    CLAP_CONTEXT_MENU_TARGET_KIND_PARAM = 1,
};

typedef struct clap_context_menu_target {
    /* Decides how id is read: a parameter id for KIND_PARAM, no meaning for KIND_GLOBAL. */
    uint32_t kind;
    clap_id id;
} clap_context_menu_target_t;

typedef uint32_t clap_context_menu_item_kind_t;
enum {
    /* The values are implicit, from 0 here to 5 for TITLE, so inserting or reordering a kind would
       change the numbers both sides exchange. */
    CLAP_CONTEXT_MENU_ITEM_ENTRY,
    CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY,
    CLAP_CONTEXT_MENU_ITEM_SEPARATOR,
    CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU,
    CLAP_CONTEXT_MENU_ITEM_END_SUBMENU,
    CLAP_CONTEXT_MENU_ITEM_TITLE,
};

typedef struct clap_context_menu_entry {
    const char* label;
    bool is_enabled;
    clap_id action_id;
} clap_context_menu_entry_t;

typedef struct clap_context_menu_check_entry {
    const char* label;
    bool is_enabled;
    bool is_checked;
    clap_id action_id;
} clap_context_menu_check_entry_t;

typedef struct clap_context_menu_item_title {
    const char* title;
    bool is_enabled;
} clap_context_menu_item_title_t;

typedef struct clap_context_menu_submenu {
    const char* label;
    bool is_enabled;
} clap_context_menu_submenu_t;

typedef struct clap_context_menu_builder {
    void* ctx;
    /* item_kind tells the receiver which record item_data points to: entry, check entry, submenu
       for BEGIN_SUBMENU, or title. SEPARATOR and END_SUBMENU carry no data. Items added between
       BEGIN_SUBMENU and END_SUBMENU land in the submenu, so the two must balance. */
    bool(CLAP_ABI* add_item)(const struct clap_context_menu_builder* builder, clap_context_menu_item_kind_t item_kind,
                             const void* item_data);
    bool(CLAP_ABI* supports)(const struct clap_context_menu_builder* builder,
                             clap_context_menu_item_kind_t item_kind);
} clap_context_menu_builder_t;

typedef struct clap_plugin_context_menu {
    bool(CLAP_ABI* populate)(const clap_plugin_t* plugin, const clap_context_menu_target_t* target,
                             const clap_context_menu_builder_t* builder);
    bool(CLAP_ABI* perform)(const clap_plugin_t* plugin, const clap_context_menu_target_t* target,
                            clap_id action_id);
} clap_plugin_context_menu_t;

typedef struct clap_host_context_menu {
    bool(CLAP_ABI* populate)(const clap_host_t* host, const clap_context_menu_target_t* target,
                             const clap_context_menu_builder_t* builder);
    bool(CLAP_ABI* perform)(const clap_host_t* host, const clap_context_menu_target_t* target, clap_id action_id);
    bool(CLAP_ABI* can_popup)(const clap_host_t* host);
    /* Call can_popup first. For an embedded editor x and y are relative to the plug-in's window;
       otherwise they are absolute, with screen_index naming the screen. */
    bool(CLAP_ABI* popup)(const clap_host_t* host, const clap_context_menu_target_t* target, int32_t screen_index,
                          int32_t x, int32_t y);
} clap_host_context_menu_t;

CLAP_END_DECLS

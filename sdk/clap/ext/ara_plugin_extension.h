/* "org.ara-audio.ara.pluginextension/2": a CLAP plug-in's ARA entry points. Not part of the
 * umbrella header. The ARA records stay opaque: the factory, the document controller reference
 * and the plug-in extension instance only pass through. */
#pragma once

#include "sdk/clap/plugin.h"

CLAP_BEGIN_DECLS

static const char CLAP_EXT_ARA_PLUGINEXTENSION[] = "org.ara-audio.ara.pluginextension/2";

typedef struct clap_ara_plugin_extension {
    /* The plug-in's ARAFactory. */
    const void*(CLAP_ABI* get_factory)(const clap_plugin_t* plugin);
    /* Binds the instance to an ARADocumentControllerRef with the given role flags; returns its
     * ARAPlugInExtensionInstance, or null. */
    const void*(CLAP_ABI* bind_to_document_controller)(const clap_plugin_t* plugin, void* document_controller_ref,
                                                       int32_t known_roles, int32_t assigned_roles);
} clap_ara_plugin_extension_t;

CLAP_END_DECLS

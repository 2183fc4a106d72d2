/* The preset-discovery factory: providers, the host's indexer and metadata receiver. */
#pragma once

#include "sdk/clap/basics.h"
#include "sdk/clap/version.h"

/* Lets a host index presets without creating a plug-in instance. The factory creates a provider
   bound to the host's indexer; the provider's init declares file types, locations and sound packs
   to that indexer. The host then walks the declared locations and calls get_metadata, and the
   provider answers through a receiver, one preset after another. Both callback records carry an
   opaque data pointer for the side that implements them. */
CLAP_BEGIN_DECLS

static const char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
/* Older id of the same factory; a host may ask for either one, so a lookup that supports both has
   to compare against both strings. */
static const char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] = "clap.preset-discovery-factory/draft-2";

enum clap_preset_discovery_location_kind {
    CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,   /* a file-system path */
    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1, /* built into the binary; location is null */
};

/* Bits that may be combined, for example factory content that is also a demo is 1 | 4 = 5. */
enum clap_preset_discovery_flags {
    CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
    CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
    CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
    CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
};

/* The calls are stateful: begin_preset opens a preset, and the setters after it apply to that
   preset until the next begin_preset. */
typedef struct clap_preset_discovery_metadata_receiver {
    void* receiver_data;
    /* os_error carries the system's error number, in addition to the readable message. */
    void(CLAP_ABI* on_error)(const struct clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                             const char* error_message);
    /* Must come before the setters. load_key tells apart the presets inside one container file and
       is null when the file holds a single preset. After a false return the provider should stop
       calling the receiver. */
    bool(CLAP_ABI* begin_preset)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* name,
                                 const char* load_key);
    /* May be repeated for a preset that several plug-ins can load. */
    void(CLAP_ABI* add_plugin_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                  const clap_universal_plugin_id_t* plugin_id);
    /* Links the preset to a sound pack by the id given in declare_soundpack. */
    void(CLAP_ABI* set_soundpack_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                     const char* soundpack_id);
    /* Replaces the flags of the location for this preset; without this call the preset takes the
       location's flags. */
    void(CLAP_ABI* set_flags)(const struct clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
    void(CLAP_ABI* add_creator)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* creator);
    void(CLAP_ABI* set_description)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                    const char* description);
    void(CLAP_ABI* set_timestamps)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                   clap_timestamp creation_time, clap_timestamp modification_time);
    void(CLAP_ABI* add_feature)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* feature);
    void(CLAP_ABI* add_extra_info)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* key,
                                   const char* value);
} clap_preset_discovery_metadata_receiver_t;

/* Tells the indexer which files in the declared locations are worth passing to get_metadata. */
typedef struct clap_preset_discovery_filetype {
    const char* name;
    const char* description;
    const char* file_extension; /* without the dot; null or empty matches every file */
} clap_preset_discovery_filetype_t;

typedef struct clap_preset_discovery_location {
    uint32_t flags;
    const char* name;
    /* One of clap_preset_discovery_location_kind; it decides how location is read. */
    uint32_t kind;
    const char* location;
} clap_preset_discovery_location_t;

typedef struct clap_preset_discovery_soundpack {
    uint32_t flags;
    /* The key that set_soundpack_id refers to, so it must match exactly. */
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    clap_timestamp release_timestamp;
} clap_preset_discovery_soundpack_t;

typedef struct clap_preset_discovery_provider_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
} clap_preset_discovery_provider_descriptor_t;

typedef struct clap_preset_discovery_provider {
    /* Describes this provider, with the same id that was passed to create. */
    const clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    /* The place to make the declare calls on the indexer; the indexer must not be called before
       this, not even during create. */
    bool(CLAP_ABI* init)(const struct clap_preset_discovery_provider* provider);
    /* Ends the provider's life; none of its functions may be called afterwards. */
    void(CLAP_ABI* destroy)(const struct clap_preset_discovery_provider* provider);
    /* Reads one file, or the built-in presets, and reports what it finds through
       metadata_receiver. A container file leads to several begin_preset calls within a single
       get_metadata. */
    bool(CLAP_ABI* get_metadata)(const struct clap_preset_discovery_provider* provider, uint32_t location_kind,
                                 const char* location,
                                 const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
    const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_provider* provider,
                                         const char* extension_id);
} clap_preset_discovery_provider_t;

typedef struct clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    /* A false return means that the host did not accept the declaration; the same holds for the
       two calls below. */
    bool(CLAP_ABI* declare_filetype)(const struct clap_preset_discovery_indexer* indexer,
                                     const clap_preset_discovery_filetype_t* filetype);
    bool(CLAP_ABI* declare_location)(const struct clap_preset_discovery_indexer* indexer,
                                     const clap_preset_discovery_location_t* location);
    bool(CLAP_ABI* declare_soundpack)(const struct clap_preset_discovery_indexer* indexer,
                                      const clap_preset_discovery_soundpack_t* soundpack);
    const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_indexer* indexer,
                                         const char* extension_id);
} clap_preset_discovery_indexer_t;

/* All thread-safe. */
typedef struct clap_preset_discovery_factory {
    uint32_t(CLAP_ABI* count)(const struct clap_preset_discovery_factory* factory);
    /* Valid indexes run from 0 to count - 1. */
    const clap_preset_discovery_provider_descriptor_t*(CLAP_ABI* get_descriptor)(
        const struct clap_preset_discovery_factory* factory, uint32_t index);
    /* Returns null when the id is unknown. The provider keeps using the indexer after this call,
       so the indexer must outlive it. */
    const clap_preset_discovery_provider_t*(CLAP_ABI* create)(const struct clap_preset_discovery_factory* factory,
                                                              const clap_preset_discovery_indexer_t* indexer,
                                                              const char* provider_id);
} clap_preset_discovery_factory_t;

CLAP_END_DECLS

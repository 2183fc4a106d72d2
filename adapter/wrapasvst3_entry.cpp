// GetPluginFactoryEntryPoint: the VST3 factory and its classes from the hosted CLAP entry.
#include "adapter/wrapasvst3_entry.h"

#include <cstring>

#include "adapter/categories.h"
#include "adapter/fsutil.h"
#include "adapter/sha1.h"
#include "sdk/vst3/helpers/moduleinit.h"
#include "sdk/vst3/helpers/pluginfactory.h"

using namespace Steinberg;

// Builds the module's VST3 factory from the hosted CLAP library and creates the objects a host
// requests from it. buildFactory finds the library, then registers one CreationContext per class
// for audio, compatibility and ARA. The factory hands that context back to createClassInstance,
// which picks the object by class category. Contexts, library and factory are module-wide, so a
// class can only be created while its library is still the hosted one.
Clap::Library* gHostedClapLibrary = nullptr;
std::vector<std::shared_ptr<CreationContext>> gCreationContexts;

namespace {

constexpr const char* kSdkVersion = "VST 3.8.0";
constexpr const char* kUnspecifiedVendor = "Unspecified Vendor";
constexpr const char* kCompatibilityClass = "Plugin Compatibility Class";
constexpr const char* kAraMainFactoryClass = "ARA Main Factory Class";

bool isSet(const char* s) noexcept { return s && *s; }

/// Copies text into a fixed field, cut to fit with a terminator and never inside a UTF-8 sequence.
template <size_t N>
void copyField(char8 (&field)[N], const char* text) noexcept {
    std::memset(field, 0, N);
    if (!text) return;
    size_t n = strnlen(text, N);
    if (n >= N) {
        // text[n] is the first byte dropped; while it is a continuation byte the cut lies inside a
        // character and moves back. With N = 4 and the bytes 61 62 C3 A9, n goes from 3 to 2 and
        // only "ab" is copied.
        n = N - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(field, text, n);
}

void storeClassId(PClassInfo2& info, const std::array<uint8_t, 16>& guidLayout) noexcept {
    const std::array<uint8_t, 16> id = Crypto::guidToNetworkOrder(guidLayout);
    std::memcpy(info.cid, id.data(), 16);
}

// The id depends on the name alone, so it stays the same from run to run. Hosts save class ids in
// projects, so changing a name or suffix passed here makes saved projects lose the class.
void storeClassIdOf(PClassInfo2& info, const std::string& name) noexcept {
    storeClassId(info, Crypto::create_sha1_guid_from_name(name.data(), name.size()));
}

PClassInfo2 baseClassInfo(const char* category) noexcept {
    PClassInfo2 info{};
    info.cardinality = PClassInfo::kManyInstances;
    copyField(info.category, category);
    info.classFlags = 0;
    copyField(info.sdkVersion, kSdkVersion);
    return info;
}

// The factory receives raw pointers into the context, while gCreationContexts owns it. Each
// context is a separate heap object, so its address stays valid when the vector grows.
void addClass(CPluginFactory& factory, const CreationContext& context) {
    auto stored = std::make_shared<CreationContext>(context);
    gCreationContexts.push_back(stored);
    factory.registerClass(&stored->classinfo, createClassInstance, stored.get());
}

/// Filled on the first build only; later rebuilds reuse it.
const PFactoryInfo& factoryInfo(const Clap::Library& lib) {
    // Needs at least one plug-in, because front() is read; buildFactory checks that first.
    static const PFactoryInfo info = [&lib] {
        PFactoryInfo fi{};
        const clap_plugin_descriptor* first = lib.plugins.front();
        const Clap::PluginFactoryAsVst3* v = lib.vst3Info;
        copyField(fi.vendor, v && isSet(v->vendor) ? v->vendor : first->vendor ? first->vendor : kUnspecifiedVendor);
        copyField(fi.url, v && isSet(v->vendor_url) ? v->vendor_url : first->url ? first->url : "");
        // No contact unless the plug-in names one: hosts show this text as an address.
        copyField(fi.email, v && isSet(v->email_contact) ? v->email_contact : "");
        fi.flags = PFactoryInfo::kUnicode;
        return fi;
    }();
    return info;
}

void addPluginClasses(CPluginFactory& factory, Clap::Library& lib) {
    for (size_t i = 0; i < lib.plugins.size(); ++i) {
        const clap_plugin_descriptor* d = lib.plugins[i];
        const Clap::PluginInfoAsVst3* info = lib.get_vst3_info(static_cast<uint32_t>(i));
        // The position in lib.plugins travels with the context and later tells createAudioModule
        // which plug-in to create.
        CreationContext ctx{&lib, static_cast<int32>(i), baseClassInfo(kVstAudioEffectClass)};
        copyField(ctx.classinfo.vendor, info && isSet(info->vendor) ? info->vendor
                                        : isSet(d->vendor)          ? d->vendor
                                                                    : kUnspecifiedVendor);
        copyField(ctx.classinfo.version, d->version ? d->version : "");
        copyField(ctx.classinfo.name, d->name);
        // An id supplied by the plug-in wins over the hashed one and must point to 16 readable
        // bytes.
        if (info && info->componentId) {
            std::array<uint8_t, 16> raw{};
            std::memcpy(raw.data(), info->componentId, 16);
            storeClassId(ctx.classinfo, raw);
        } else {
            storeClassIdOf(ctx.classinfo, d->id ? d->id : "");
        }
        // The temporary category string lives until the full expression ends, so its c_str() is
        // valid during the copy.
        copyField(ctx.classinfo.subCategories, info && info->features ? info->features
                                                                      : Clap::clapCategoriesToVST3(d->features).c_str());
        addClass(factory, ctx);
    }
}

void addCompatibilityClass(CPluginFactory& factory, Clap::Library& lib, const PFactoryInfo& fi) {
    const char* json = lib.get_vst3_compatibility();
    if (!isSet(json)) return;
    CreationContext ctx{&lib, 0, baseClassInfo(kCompatibilityClass)};
    const char* firstId = lib.plugins.front()->id;
    // The suffix keeps this id apart from the audio class of the same plug-in: "com.example.synth"
    // is hashed as "com.example.synth-compatibility".
    storeClassIdOf(ctx.classinfo, std::string(firstId ? firstId : "") + "-compatibility");
    copyField(ctx.classinfo.name, "Compatibility");
    copyField(ctx.classinfo.vendor, fi.vendor);
    addClass(factory, ctx);
}

void addAraClasses(CPluginFactory& factory, Clap::Library& lib) {
    const Clap::AraFactory* ara = lib.araFactory;
    if (!ara || !ara->get_factory_count || !ara->get_plugin_id) return;
    const uint32_t count = ara->get_factory_count(ara);
    for (uint32_t i = 0; i < count; ++i) {
        const char* pluginId = ara->get_plugin_id(ara, i);
        if (!pluginId) continue;
        for (const clap_plugin_descriptor* d : lib.plugins) {
            if (!d->id || std::strcmp(d->id, pluginId) != 0) continue;
            // The index here counts ARA factories, not plug-ins: if ARA factory 0 belongs to
            // plug-in 2, the context stores 0, which createClassInstance passes to
            // get_ara_factory.
            CreationContext ctx{&lib, static_cast<int32>(i), baseClassInfo(kAraMainFactoryClass)};
            storeClassIdOf(ctx.classinfo, std::string(pluginId) + "-ARA");
            copyField(ctx.classinfo.name, d->name);
            copyField(ctx.classinfo.version, d->version ? d->version : "");
            addClass(factory, ctx);
            // The first descriptor with a matching id is enough; going on would register the same
            // class id again if the id were listed twice.
            break;
        }
    }
}

IPluginFactory* buildFactory() {
    // The object stays after a failed search, and the next request uses it again.
    if (!gHostedClapLibrary) gHostedClapLibrary = new Clap::Library();
    Clap::Library& lib = *gHostedClapLibrary;

    if (!lib.pluginFactory && !lib.handle && !lib.loadedFromSelf) {
        // A module file named Synth.so looks for Synth.clap.
        const std::string name = Clap::selfModulePath().stem().string() + ".clap";
        if (!Clap::findPlugin(lib, name)) return nullptr;
    }
    // The functions below read plugins.front() without checking, so an empty list has to stop
    // here. CLAP versions with major number 0 are not compatible with the stable ABI.
    if (lib.plugins.empty() || lib.plugins.front()->clap_version.major == 0) return nullptr;

    // While a factory exists, callers share it and each gets a reference of its own; the classes
    // are not registered twice.
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }

    const PFactoryInfo& fi = factoryInfo(lib);
    auto* factory = new CPluginFactory(fi);
    gPluginFactory = factory;
    gCreationContexts.clear();
    // Room for the audio classes only; the compatibility and ARA contexts may still make the
    // vector grow.
    gCreationContexts.reserve(lib.plugins.size());
    addPluginClasses(*factory, lib);
    addCompatibilityClass(*factory, lib, fi);
    addAraClasses(*factory, lib);
    return gPluginFactory;
}

// Module exit: the hosted entry is deinitialised and its file handle closed. Contexts a leftover
// factory may still hold stop pointing at the library.
ModuleTerminator releaseHostedLibrary(
    [] {
        for (auto& ctx : gCreationContexts)
            if (ctx) ctx->library = nullptr;
        delete gHostedClapLibrary;
        gHostedClapLibrary = nullptr;
    },
    0x7FFFFFFF);

} // namespace

// The exported entry is called across a C boundary, so an exception becomes a null factory here.
IPluginFactory* GetPluginFactoryEntryPoint() noexcept {
    try {
        // A host asking from its own static destructor finds the module's lists destroyed.
        if (!moduleStaticsAlive()) return nullptr;
        return buildFactory();
    } catch (...) {
        return nullptr;
    }
}

FUnknown* createClassInstance(void* context) {
    auto* ctx = static_cast<CreationContext*>(context);
    // The library pointer is null after module exit; the comparison also turns away a context
    // whose library is not the one hosted now.
    if (!ctx || !ctx->library || ctx->library != gHostedClapLibrary) return nullptr;
    Clap::Library& lib = *ctx->library;
    const bool usable = lib.handle || lib.loadedFromSelf;
    const char* category = ctx->classinfo.category;
    if (std::strcmp(category, kVstAudioEffectClass) == 0) {
        if (!usable || !createAudioModule) return nullptr;
        return createAudioModule(&lib, ctx->index, ctx);
    }
    if (std::strcmp(category, kAraMainFactoryClass) == 0) {
        if (!usable || !lib.araFactory || !lib.araFactory->get_ara_factory) return nullptr;
        const auto* ara = static_cast<const ARA::ARAFactory*>(
            lib.araFactory->get_ara_factory(lib.araFactory, static_cast<uint32_t>(ctx->index)));
        // A new FObject starts with one reference and unknownCast adds none, so that reference
        // passes to the caller.
        return (new ARAMainFactory(ara, FUID(ctx->classinfo.cid)))->unknownCast();
    }
    if (std::strcmp(category, kCompatibilityClass) == 0) {
        const char* json = lib.get_vst3_compatibility();
        if (!json) return nullptr;
        return (new PluginCompatibility(json))->unknownCast();
    }
    return nullptr;
}

// Repeats the write because a stream may accept only part of the data. An empty text writes
// nothing and succeeds.
tresult PLUGIN_API PluginCompatibility::getCompatibilityJSON(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    size_t done = 0;
    while (done < json_.size()) {
        // The stream counts in int32, so larger texts are split: 3000000000 bytes go out as at
        // most 2147483647 and then the remaining 852516353.
        const auto chunk = static_cast<int32>(std::min<size_t>(json_.size() - done, 0x7FFFFFFF));
        int32 written = 0;
        // A write that reports success but zero bytes also ends the loop, which would otherwise
        // never advance.
        if (stream->write(json_.data() + done, chunk, &written) != kResultOk || written <= 0) return kResultFalse;
        done += static_cast<size_t>(written);
    }
    return kResultOk;
}

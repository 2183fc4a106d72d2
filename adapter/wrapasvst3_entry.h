// The module's VST3 factory, built from the hosted CLAP entry's descriptors.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sdk/vst3/iplugincompatibility.h"
#include "sdk/vst3/ipluginbase.h"
#include "sdk/vst3/ara_vst3.h"
#include "sdk/vst3/helpers/fobject.h"

namespace Clap {
class Library;
}

/// What the creation function needs for one registered class. Kept alive for the factory's lifetime.
struct CreationContext {
    Clap::Library* library = nullptr; // null once the library is gone (module exit)
    Steinberg::int32 index = 0;       // plug-in index, or the ARA factory index for ARA classes
    Steinberg::PClassInfo2 classinfo{};
};

/// The one hosted CLAP library of this module: from the first factory request to module exit.
extern Clap::Library* gHostedClapLibrary;
extern std::vector<std::shared_ptr<CreationContext>> gCreationContexts;

/// Main thread. The factory with one added reference, or null when no usable CLAP entry is found.
Steinberg::IPluginFactory* GetPluginFactoryEntryPoint() noexcept;

/// The creation function of every registered class: dispatches on the class category.
Steinberg::FUnknown* createClassInstance(void* context);

/// The component/controller for an "Audio Module Class" (ClapAsVst3, in the component unit). Weak:
/// without that unit in the link, audio classes cannot be created and the factory answers
/// kNoInterface.
__attribute__((weak)) Steinberg::FUnknown* createAudioModule(Clap::Library* library, Steinberg::int32 index,
                                                             CreationContext* context);

/// The object of a "Plugin Compatibility Class": writes the entry's compatibility JSON.
class PluginCompatibility : public Steinberg::FObject, public Steinberg::IPluginCompatibility {
public:
    explicit PluginCompatibility(std::string json) : json_(std::move(json)) {}
    Steinberg::tresult PLUGIN_API getCompatibilityJSON(Steinberg::IBStream* stream) override;

    OBJ_METHODS(PluginCompatibility, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::IPluginCompatibility)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)

private:
    std::string json_;
};

/// The object of an "ARA Main Factory Class": hands out the entry's ARA factory.
class ARAMainFactory : public Steinberg::FObject, public ARA::IMainFactory {
public:
    ARAMainFactory(const ARA::ARAFactory* factory, const Steinberg::FUID& classId)
        : factory_(factory), classId_(classId) {}
    const ARA::ARAFactory* PLUGIN_API getFactory() override { return factory_; }

    OBJ_METHODS(ARAMainFactory, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(ARA::IMainFactory)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)

private:
    const ARA::ARAFactory* factory_;
    Steinberg::FUID classId_;
};

// CPluginFactory: the module's IPluginFactory3 with class registration and creation.
#pragma once

#include <atomic>
#include <vector>

#include "sdk/vst3/iplugview.h"
#include "sdk/vst3/ipluginbase.h"
#include "sdk/vst3/helpers/smartpointer.h"

namespace Steinberg {

/// Creates a class instance from the registered context; the result carries its creation reference.
using FCreateFunction = FUnknown* (*)(void* context);

/// Main thread. Not FObject-based: it has its own count; its destructor clears gPluginFactory.
class CPluginFactory : public IPluginFactory3 {
public:
    explicit CPluginFactory(const PFactoryInfo& info);
    virtual ~CPluginFactory();
    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    /// Registration copies the info. False for a null info or create function, or when out of memory.
    bool registerClass(const PClassInfo* info, FCreateFunction createFunc, void* context = nullptr);
    bool registerClass(const PClassInfo2* info, FCreateFunction createFunc, void* context = nullptr);
    bool registerClass(const PClassInfoW* info, FCreateFunction createFunc, void* context = nullptr);
    bool isClassRegistered(const FUID& cid) const;
    void removeAllClasses();

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
    int32 PLUGIN_API countClasses() override;
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult PLUGIN_API setHostContext(FUnknown* context) override;

    /// The run loop offered through setHostContext, or null. Borrowed.
    Linux::IRunLoop* getHostRunLoop() const noexcept { return runLoop.get(); }
    int32 getRefCount() const noexcept { return refCount.load(std::memory_order_relaxed); }

private:
    struct ClassEntry {
        PClassInfo2 info8;
        PClassInfoW info16;
        FCreateFunction createFunc;
        void* context;
        bool isUnicode;
    };
    bool validIndex(int32 index) const noexcept { return index >= 0 && index < static_cast<int32>(classes.size()); }

    std::atomic<int32> refCount{1};
    PFactoryInfo factoryInfo;
    std::vector<ClassEntry> classes;
    IPtr<Linux::IRunLoop> runLoop;
};

/// The module's factory while it lives (borrowed); CPluginFactory's destructor clears it.
extern IPluginFactory* gPluginFactory;

} // namespace Steinberg

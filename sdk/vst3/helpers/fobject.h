// FObject: the reference-counted base of the adapter's VST3 objects.
#pragma once

#include <atomic>
#include <cstring>

#include "sdk/vst3/funknown.h"

namespace Steinberg {

using FClassID = const char*;

/// Counts from 1 at construction; the last release deletes. Answers FUnknown; derived classes add
/// their interfaces in front (DEFINE_INTERFACES ... END_DEFINE_INTERFACES(Base)). Only the counter is
/// thread-safe.
class FObject : public FUnknown {
public:
    FObject() = default;
    FObject(const FObject&) noexcept {} // a copy is a new object with its own count of 1
    FObject& operator=(const FObject&) noexcept { return *this; }
    virtual ~FObject() = default;

    uint32 PLUGIN_API addRef() override { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32 PLUGIN_API release() override {
        const int32 left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            delete this;
            return 0;
        }
        return static_cast<uint32>(left);
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (!obj || !iid) return kInvalidArgument;
        QUERY_INTERFACE(iid, obj, FUnknown::iid, FUnknown)
        *obj = nullptr;
        return kNoInterface;
    }

    int32 getRefCount() const noexcept { return refCount.load(std::memory_order_relaxed); }
    FUnknown* unknownCast() noexcept { return static_cast<FUnknown*>(this); }

    /// Dependency notification hook; nothing here calls it (owners notify directly).
    virtual void PLUGIN_API update(FUnknown* /*changedUnknown*/, int32 /*message*/) {}

    static FClassID getFClassID() noexcept { return "FObject"; }
    virtual FClassID isA() const noexcept { return getFClassID(); }
    virtual bool isA(FClassID s) const noexcept { return s && std::strcmp(s, isA()) == 0; }
    virtual bool isTypeOf(FClassID s, bool /*askBaseClass*/ = true) const noexcept {
        return s && std::strcmp(s, getFClassID()) == 0;
    }

private:
    std::atomic<int32> refCount{1};
};

} // namespace Steinberg

/// Class-name methods for a class derived from FObject (base walk in isTypeOf).
#define OBJ_METHODS(className, baseClass)                                                              \
    static ::Steinberg::FClassID getFClassID() noexcept { return #className; }                         \
    ::Steinberg::FClassID isA() const noexcept override { return getFClassID(); }                      \
    bool isA(::Steinberg::FClassID s) const noexcept override { return baseClass::isA(s); }            \
    bool isTypeOf(::Steinberg::FClassID s, bool askBaseClass = true) const noexcept override {         \
        if (s && std::strcmp(s, #className) == 0) return true;                                         \
        return askBaseClass && baseClass::isTypeOf(s, true);                                           \
    }

/// addRef/release/queryInterface forwarding for a class whose interfaces all come through FObject.
#define FUNKNOWN_METHODS(InterfaceName, BaseClass)                                                     \
    DEFINE_INTERFACES                                                                                  \
    DEF_INTERFACE(InterfaceName)                                                                       \
    END_DEFINE_INTERFACES(BaseClass)                                                                   \
    REFCOUNT_METHODS(BaseClass)

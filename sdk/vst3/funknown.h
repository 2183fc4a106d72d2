// FUnknown, the root of every VST3 interface, and the id comparison the query helpers use.
#pragma once

#include <cstring>

#include "sdk/vst3/fuid.h"

namespace Steinberg {

/// Declares the interface id of an interface class (Linux byte layout: each word MSB first).
#define Q729_VST3_IID(l1, l2, l3, l4) static constexpr ::Steinberg::FUID iid{l1, l2, l3, l4}

// Interfaces declare no destructor: lifetime is addRef/release only, and the vtable starts at slot 0.
class FUnknown {
public:
    virtual tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) = 0; // slot 0
    virtual uint32 PLUGIN_API addRef() = 0;                                     // slot 1
    virtual uint32 PLUGIN_API release() = 0;                                    // slot 2
    Q729_VST3_IID(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

namespace FUnknownPrivate {
inline bool iidEqual(const void* a, const void* b) noexcept { return std::memcmp(a, b, 16) == 0; }
} // namespace FUnknownPrivate

} // namespace Steinberg

// queryInterface building blocks, in the SDK's spelling: answer the listed ids in order, then the base.
#define QUERY_INTERFACE(iid, obj, InterfaceIID, InterfaceName)                                          \
    if (::Steinberg::FUnknownPrivate::iidEqual(iid, InterfaceIID)) {                                   \
        addRef();                                                                                      \
        *(obj) = static_cast<InterfaceName*>(this);                                                    \
        return ::Steinberg::kResultOk;                                                                 \
    }

#define DEFINE_INTERFACES                                                                              \
    ::Steinberg::tresult PLUGIN_API queryInterface(const ::Steinberg::TUID iid, void** obj) override { \
        if (!obj || !iid) return ::Steinberg::kInvalidArgument;
#define DEF_INTERFACE(InterfaceName) QUERY_INTERFACE(iid, obj, InterfaceName::iid, InterfaceName)
#define END_DEFINE_INTERFACES(BaseClass)                                                               \
    return BaseClass::queryInterface(iid, obj);                                                        \
    }

#define REFCOUNT_METHODS(BaseClass)                                                                    \
    ::Steinberg::uint32 PLUGIN_API addRef() override { return BaseClass::addRef(); }                   \
    ::Steinberg::uint32 PLUGIN_API release() override { return BaseClass::release(); }

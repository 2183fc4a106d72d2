// The VST3 companion interfaces of ARA; the ARA records themselves stay opaque here.
#pragma once

#include "sdk/vst3/funknown.h"

namespace ARA {

// Only pointers to these records cross the interfaces below, so forward declarations are enough.
struct ARAFactory;
struct ARAPlugInExtensionInstance;
using ARADocumentControllerRef = struct ARADocumentControllerRefMarkupType*;
using ARAPlugInInstanceRoleFlags = Steinberg::int32;

// Bits to be combined: playback plus editor rendering is 1 | 2 = 3.
enum : ARAPlugInInstanceRoleFlags {
    kARAPlaybackRendererRole = 1 << 0,
    kARAEditorRendererRole = 1 << 1,
    kARAEditorViewRole = 1 << 2,
};

class IMainFactory : public Steinberg::FUnknown {
public:
    // Slot 3, because the three FUnknown methods take slots 0 to 2.
    virtual const ARAFactory* PLUGIN_API getFactory() = 0; // 3
    Q729_VST3_IID(0xDB2A1669, 0xFAFD42A5, 0xA82F864F, 0x7B6872EA);
};

class IPlugInEntryPoint : public Steinberg::FUnknown {
public:
    virtual const ARAFactory* PLUGIN_API getFactory() = 0; // 3
    /// Deprecated since ARA 2 but still occupies its slot.
    virtual const ARAPlugInExtensionInstance* PLUGIN_API bindToDocumentController(
        ARADocumentControllerRef documentControllerRef) = 0; // 4
    // The host finds the interface by these 16 bytes, so they must stay as they are.
    Q729_VST3_IID(0x12814E54, 0xA1CE4076, 0x82B96813, 0x16950BD6);
};

// Derives from FUnknown and not from IPlugInEntryPoint, so it is queried separately and its own
// method takes slot 3 again.
class IPlugInEntryPoint2 : public Steinberg::FUnknown {
public:
    // knownRoles lists the roles the host understands, assignedRoles those this instance gets.
    // With known 7 and assigned 1 the instance is a playback renderer only.
    virtual const ARAPlugInExtensionInstance* PLUGIN_API bindToDocumentControllerWithRoles(
        ARADocumentControllerRef documentControllerRef, ARAPlugInInstanceRoleFlags knownRoles,
        ARAPlugInInstanceRoleFlags assignedRoles) = 0; // 3
    Q729_VST3_IID(0xCD9A5913, 0xC9EB46D7, 0x96CA53AD, 0xD1DB89F5);
};

} // namespace ARA

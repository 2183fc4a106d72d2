// IComponent: the processing part of a plug-in, with its buses and state.
#pragma once

#include "sdk/vst3/ibstream.h"
#include "sdk/vst3/ipluginbase.h"
#include "sdk/vst3/vsttypes.h"

namespace Steinberg::Vst {

// The host drives the processing half of a plug-in through one interface: it counts buses per
// media type and direction, reads a BusInfo by index, switches buses on and then activates the
// component. State travels through streams on the same object. The enums supply the integers for
// these calls, and being unscoped they share one namespace, so a new enumerator must not clash
// with another there.
enum MediaTypes : int32 { kAudio = 0, kEvent = 1, kNumMediaTypes = 2 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };

/// 276 bytes.
struct BusInfo {
    enum BusFlags : uint32 { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };

    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    // A combination of BusFlags. kDefaultActive only tells the host which buses to switch on;
    // activateBus still does it.
    uint32 flags;
};

/// channel -1 means all channels. 12 bytes.
struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

class IComponent : public IPluginBase {
public:
    // FUnknown takes slots 0 to 2 and IPluginBase 3 and 4, so numbering starts at 5. Reordering
    // would break binary compatibility.
    virtual tresult PLUGIN_API getControllerClassId(TUID classId) = 0;                                 // 5
    virtual tresult PLUGIN_API setIoMode(IoMode mode) = 0;                                             // 6
    virtual int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) = 0;                        // 7
    virtual tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0; // 8
    virtual tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;          // 9
    virtual tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0; // 10
    virtual tresult PLUGIN_API setActive(TBool state) = 0;                                             // 11
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;                                          // 12
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;                                          // 13
    Q729_VST3_IID(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

} // namespace Steinberg::Vst

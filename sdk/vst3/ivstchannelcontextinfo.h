// Channel context: the host tells the controller about the mixer channel it sits on.
#pragma once

#include "sdk/vst3/ivstattributes.h"

namespace Steinberg::Vst::ChannelContext {

// The host packs facts about the mixer channel into one attribute list and hands it to a
// controller that implements this interface. The controller looks entries up by the key strings
// below, which are compared by content, so their exact spelling is part of the contract.
class IInfoListener : public FUnknown {
public:
    virtual tresult PLUGIN_API setChannelContextInfos(IAttributeList* list) = 0; // 3
    Q729_VST3_IID(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);
};

inline constexpr const char* kChannelUIDKey = "channel uid";
// Text entries have a companion length entry, so a reader can size its buffer before fetching the
// string itself.
inline constexpr const char* kChannelUIDLengthKey = "channel uid length";
inline constexpr const char* kChannelRuntimeIDKey = "channel runtime id";
inline constexpr const char* kChannelNameKey = "channel name";
inline constexpr const char* kChannelNameLengthKey = "channel name length";
inline constexpr const char* kChannelColorKey = "channel color";
inline constexpr const char* kChannelIndexKey = "channel index";
inline constexpr const char* kChannelIndexNamespaceOrderKey = "channel index namespace order";
inline constexpr const char* kChannelIndexNamespaceKey = "channel index namespace";
inline constexpr const char* kChannelIndexNamespaceLengthKey = "channel index namespace length";
inline constexpr const char* kChannelImageKey = "channel image";
// The value stored under this key is one of the ChannelPluginLocation numbers.
inline constexpr const char* kChannelPluginLocationKey = "channel plugin location";

enum ChannelPluginLocation : int32 { kPreVolumeFader = 0, kPostVolumeFader = 1, kUsedAsPanner = 2 };

} // namespace Steinberg::Vst::ChannelContext

// Messages between separate component and controller objects.
#pragma once

#include "sdk/vst3/ivstattributes.h"

namespace Steinberg::Vst {

// Separate component and controller objects talk through paired connection points. The sender gets
// a message from the host, sets its id, fills its attributes and passes it to notify; the receiver
// uses the id to decide how to read the attributes.
class IMessage : public FUnknown {
public:
    virtual FIDString PLUGIN_API getMessageID() = 0;         // 3
    virtual void PLUGIN_API setMessageID(FIDString id) = 0;  // 4
    virtual IAttributeList* PLUGIN_API getAttributes() = 0;  // 5
    Q729_VST3_IID(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
};

class IConnectionPoint : public FUnknown {
public:
    // Each side is given the other, so a pair needs two calls.
    virtual tresult PLUGIN_API connect(IConnectionPoint* other) = 0;    // 3
    virtual tresult PLUGIN_API disconnect(IConnectionPoint* other) = 0; // 4
    virtual tresult PLUGIN_API notify(IMessage* message) = 0;           // 5
    Q729_VST3_IID(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
};

} // namespace Steinberg::Vst

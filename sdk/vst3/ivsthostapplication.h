// The host application context, interface-support query and the wrapper markers.
#pragma once

#include "sdk/vst3/funknown.h"
#include "sdk/vst3/vsttypes.h"

namespace Steinberg::Vst {

class IHostApplication : public FUnknown {
public:
    virtual tresult PLUGIN_API getName(String128 name) = 0;                          // 3
    /// To get a message, pass the IMessage id as both class and interface id.
    virtual tresult PLUGIN_API createInstance(TUID cid, TUID _iid, void** obj) = 0;  // 4
    Q729_VST3_IID(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
};

class IPlugInterfaceSupport : public FUnknown {
public:
    virtual tresult PLUGIN_API isPlugInterfaceSupported(const TUID _iid) = 0; // 3
    Q729_VST3_IID(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA);
};

// Markers only: present on the host context when a wrapper sits in between.
class IVst3ToVst2Wrapper : public FUnknown {
public:
    Q729_VST3_IID(0x29633AEC, 0x1D1C47E2, 0xBB85B97B, 0xD36EAC61);
};
class IVst3ToAUWrapper : public FUnknown {
public:
    Q729_VST3_IID(0xA3B8C6C5, 0xC0954688, 0xB0916F0B, 0xB697AA44);
};
class IVst3ToAAXWrapper : public FUnknown {
public:
    Q729_VST3_IID(0x6D319DC6, 0x60C56242, 0xB32C951B, 0x93BEF4C6);
};

class IVst3WrapperMPESupport : public FUnknown {
public:
    virtual tresult PLUGIN_API enableMPEInputProcessing(TBool state) = 0;                         // 3
    virtual tresult PLUGIN_API setMPEInputDeviceSettings(int32 masterChannel, int32 memberBeginChannel,
                                                         int32 memberEndChannel) = 0;            // 4
    Q729_VST3_IID(0x44149067, 0x42CF4BF9, 0x8800B750, 0xF7359FE3);
};

} // namespace Steinberg::Vst

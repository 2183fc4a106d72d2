// The smaller optional controller and component interfaces.
#pragma once

#include "sdk/vst3/funknown.h"
#include "sdk/vst3/vsttypes.h"

namespace Steinberg::Vst {

// These are small optional interfaces which a host obtains by querying the plug-in for their ids.
// Each adds one question or notification, so an object can support any subset without affecting
// the others. A failed query simply means that the feature is absent.
class IParameterFinder : public FUnknown {
public:
    // Maps a point in the view to the parameter drawn there; resultTag is meaningful only on
    // success.
    virtual tresult PLUGIN_API findParameter(int32 xPos, int32 yPos, ParamID& resultTag) = 0; // 3
    Q729_VST3_IID(0x0F618302, 0x215D4587, 0xA512073C, 0x77B9D383);
};

enum ePrefetchableSupport : uint32 {
    kIsNeverPrefetchable = 0,
    kIsYetPrefetchable = 1,
    kIsNotYetPrefetchable = 2,
    // The number of answers above, not an answer itself.
    kNumPrefetchableSupport = 3,
};

class IPrefetchableSupport : public FUnknown {
public:
    virtual tresult PLUGIN_API getPrefetchableSupport(PrefetchableSupport& prefetchable) = 0; // 3
    Q729_VST3_IID(0x8AE54FDA, 0xE93046B9, 0xA28555BC, 0xDC98E21E);
};

class IAutomationState : public FUnknown {
public:
    // The states work as bits: kReadWriteState is 1 | 2 = 3, so testing against kWriteState also
    // covers it.
    enum AutomationStates : int32 { kNoAutomation = 0, kReadState = 1, kWriteState = 2, kReadWriteState = 3 };
    virtual tresult PLUGIN_API setAutomationState(int32 state) = 0; // 3
    Q729_VST3_IID(0xB4E8287F, 0x1BB346AA, 0x83A46667, 0x68937BAB);
};

class IRemapParamID : public FUnknown {
public:
    // Lets this plug-in take over automation made for another one. The class id says whose
    // numbering oldParamID belongs to, as the same number can mean different parameters in
    // different plug-ins.
    virtual tresult PLUGIN_API getCompatibleParamID(const TUID pluginToReplaceUID, ParamID oldParamID,
                                                    ParamID& newParamID) = 0; // 3
    Q729_VST3_IID(0x2B88021E, 0x6286B646, 0xB49DF76A, 0x5663061C);
};

class IParameterFunctionName : public FUnknown {
public:
    // Finds a parameter by its role instead of its title. The search is tied to a unit, so the
    // same function may exist once in each unit.
    virtual tresult PLUGIN_API getParameterIDFromFunctionName(UnitID unitID, FIDString functionName,
                                                              ParamID& paramID) = 0; // 3
    Q729_VST3_IID(0x6D21E1DC, 0x91199D4B, 0xA2A02FEF, 0x6C1AE55C);
};

namespace FunctionNameType {
// These names are compared as text, so the "Comp:" prefix and the letter case must be kept
// exactly.
inline constexpr const char* kCompGainReduction = "Comp:GainReduction";
inline constexpr const char* kCompGainReductionMax = "Comp:GainReductionMax";
inline constexpr const char* kCompGainReductionPeakHold = "Comp:GainReductionPeakHold";
inline constexpr const char* kCompResetGainReductionMax = "Comp:ResetGainReductionMax";
inline constexpr const char* kLowLatencyMode = "LowLatencyMode";
inline constexpr const char* kDryWetMix = "DryWetMix";
inline constexpr const char* kRandomize = "Randomize";
inline constexpr const char* kPanPosCenterX = "PanPosCenterX";
inline constexpr const char* kPanPosCenterY = "PanPosCenterY";
inline constexpr const char* kPanPosCenterZ = "PanPosCenterZ";
} // namespace FunctionNameType

} // namespace Steinberg::Vst

namespace Presonus {

/// Polled on the edit controller: the current gain reduction in dB, 0 or negative.
class IGainReductionInfo : public Steinberg::FUnknown {
public:
    // A value of -6 means the signal is being turned down by 6 dB.
    virtual double PLUGIN_API getGainReductionValueInDb() = 0; // 3
    Q729_VST3_IID(0x8E3C292C, 0x95924F9D, 0xB2590B1E, 0x100E4198);
};

} // namespace Presonus

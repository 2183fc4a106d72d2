// IEditController and its companions, the host's component handlers, and ParameterInfo.
#pragma once

#include "sdk/vst3/ibstream.h"
#include "sdk/vst3/iplugview.h"
#include "sdk/vst3/ipluginbase.h"
#include "sdk/vst3/vsttypes.h"

namespace Steinberg::Vst {

/// 792 bytes.
struct ParameterInfo {
    // Bits that combine freely in the flags field; the gap between bit 4 and bit 15 means new
    // values can't be derived by counting on.
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };

    // Identifies the parameter in the calls that take a ParamID. It is separate from the index
    // given to getParameterInfo, and saved automation refers to it, so it must stay stable.
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // The values are spread evenly over the normalized range: 3 steps give 0, 1/3, 2/3 and 1.
    int32 stepCount; // 0 continuous, 1 toggle, n: n+1 values
    // In the range 0 to 1, like the other normalized values here; plain units appear only through
    // the conversion methods.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// Bits for restartComponent. Several changes can go into one call: kLatencyChanged |
// kParamTitlesChanged is 8 | 16 = 24.
enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
    kKeyswitchChanged = 1 << 10,
    kParamIDMappingChanged = 1 << 11,
};

enum KnobModes : int32 { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

namespace ViewType {
inline constexpr const char* kEditor = "editor";
}

class IComponentHandler : public FUnknown {
public:
    // Opens a gesture on one parameter. The host needs the begin, perform, end order to record a
    // drag as one automation pass and one undo step.
    virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;                                  // 3
    // Reports a change the user made in the plug-in's editor; it may be repeated between beginEdit
    // and endEdit. Changes that come from the host through setParamNormalized must not be echoed
    // here, or the two sides would feed each other.
    virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) = 0;    // 4
    // Must balance beginEdit for the same id, otherwise the host goes on treating the parameter as
    // being touched.
    virtual tresult PLUGIN_API endEdit(ParamID id) = 0;                                    // 5
    virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;                          // 6
    Q729_VST3_IID(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

class IComponentHandler2 : public FUnknown {
public:
    virtual tresult PLUGIN_API setDirty(TBool state) = 0;              // 3
    // The default argument is chosen by the static type at the call, so an override does not
    // inherit it.
    virtual tresult PLUGIN_API requestOpenEditor(FIDString name = ViewType::kEditor) = 0; // 4
    // Brackets edits of several parameters so that the host can treat them as one; each call needs
    // a matching finishGroupEdit.
    virtual tresult PLUGIN_API startGroupEdit() = 0;                   // 5
    virtual tresult PLUGIN_API finishGroupEdit() = 0;                  // 6
    Q729_VST3_IID(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
};

class IComponentHandlerBusActivation : public FUnknown {
public:
    virtual tresult PLUGIN_API requestBusActivation(MediaType type, BusDirection dir, int32 index, TBool state) = 0; // 3
    Q729_VST3_IID(0x067D02C1, 0x5B4E274D, 0xA92D90FD, 0x6EAF7240);
};

class IProgress : public FUnknown {
public:
    enum ProgressType : uint32 { AsyncStateRestoration = 0, UIBackgroundTask = 1 };
    using ID = uint64;
    // The host writes the identifier of the new progress to outID. Keep it, since update and
    // finish use it to find the same operation.
    virtual tresult PLUGIN_API start(ProgressType type, const tchar* optionalDescription, ID& outID) = 0; // 3
    // Progress runs from 0 to 1 rather than in percent.
    virtual tresult PLUGIN_API update(ID id, ParamValue normValue) = 0;                                  // 4
    virtual tresult PLUGIN_API finish(ID id) = 0;                                                        // 5
    Q729_VST3_IID(0x00C9DC5B, 0x9D904254, 0x91A388C8, 0xB4E91B69);
};

class IComponentHandlerSystemTime : public FUnknown {
public:
    virtual tresult PLUGIN_API getSystemTime(int64& systemTime) = 0; // 3
    Q729_VST3_IID(0xF9E53056, 0xD1554CD5, 0xB7695E1B, 0x7B0F7745);
};

// The controller's own state methods at slots 6-7 carry distinct names, so that one object can
// implement IComponent::setState/getState and these two separately.
class IEditController : public IPluginBase {
public:
    // Receives the stream that the component wrote in getState, so that the controller can bring
    // its parameter values in line with the processor. The controller therefore has to parse the
    // component's format, and a change to that format affects both.
    virtual tresult PLUGIN_API setComponentState(IBStream* state) = 0;                                   // 5
    // Holds only what belongs to the controller, such as view settings, apart from the component's
    // state.
    virtual tresult PLUGIN_API setEditorState(IBStream* state) = 0;                                      // 6
    virtual tresult PLUGIN_API getEditorState(IBStream* state) = 0;                                      // 7
    virtual int32 PLUGIN_API getParameterCount() = 0;                                                    // 8
    virtual tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;              // 9
    // An array parameter is really a pointer, so the compiler does not check its size; the caller
    // must supply room for 128 characters, terminator included.
    virtual tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0; // 10
    virtual tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0; // 11
    // Must be the inverse of plainParamToNormalized. For a linear range of 20 to 220, 0.5 becomes
    // 120 and 120 becomes 0.5 again.
    virtual ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;    // 12
    virtual ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;         // 13
    virtual ParamValue PLUGIN_API getParamNormalized(ParamID id) = 0;                                    // 14
    // Brings the controller and its view up to date with a value that the host already knows.
    virtual tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) = 0;                     // 15
    // Supplies the object that beginEdit, performEdit and endEdit are called on, so edits can't be
    // reported before this call.
    virtual tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) = 0;                      // 16
    // The name selects the kind of view, compared as text with ViewType::kEditor. The caller owns
    // the returned reference and has to release it.
    virtual IPlugView* PLUGIN_API createView(FIDString name) = 0;                                        // 17
    Q729_VST3_IID(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

class IEditController2 : public FUnknown {
public:
    virtual tresult PLUGIN_API setKnobMode(KnobMode mode) = 0;   // 3
    // With onlyCheck set, the call only answers whether help exists and opens nothing.
    virtual tresult PLUGIN_API openHelp(TBool onlyCheck) = 0;    // 4
    virtual tresult PLUGIN_API openAboutBox(TBool onlyCheck) = 0; // 5
    Q729_VST3_IID(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
};

class IEditControllerHostEditing : public FUnknown {
public:
    // Mirrors beginEdit in the other direction: the host tells the controller that a gesture
    // started on the host's side. endEditFromHost closes it.
    virtual tresult PLUGIN_API beginEditFromHost(ParamID paramID) = 0; // 3
    virtual tresult PLUGIN_API endEditFromHost(ParamID paramID) = 0;   // 4
    Q729_VST3_IID(0xC1271208, 0x70594098, 0xB9DD34B3, 0x6BB0195E);
};

enum ControllerNumbers : int16 {
    kCtrlModWheel = 1,
    kCtrlVolume = 7,
    kCtrlPan = 10,
    kCtrlExpression = 11,
    kCtrlSustainOnOff = 64,
    kCtrlAllSoundsOff = 120,
    kCtrlAllNotesOff = 123,
    kAfterTouch = 128,
    kPitchBend = 129,
    // One past the last number that can be mapped, so tables cover 0 to 129. kCtrlProgramChange
    // shares the value 130 and lies outside such a table.
    kCountCtrlNumber = 130,
    kCtrlProgramChange = 130,
    kCtrlPolyPressure = 131,
    kCtrlQuarterFrame = 132,
};

class IMidiMapping : public FUnknown {
public:
    // Writes id only when the controller has an assignment, so check the result before using it.
    virtual tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                           CtrlNumber midiControllerNumber, ParamID& id) = 0; // 3
    Q729_VST3_IID(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
};

class IMidiLearn : public FUnknown {
public:
    virtual tresult PLUGIN_API onLiveMIDIControllerInput(int32 busIndex, int16 channel, CtrlNumber midiCC) = 0; // 3
    Q729_VST3_IID(0x6B2449CC, 0x419740B5, 0xAB3C79DA, 0xC5FE5C86);
};

} // namespace Steinberg::Vst

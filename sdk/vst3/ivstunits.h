// Units and program lists: IUnitInfo on the controller, the host's unit handlers, program data.
#pragma once

#include "sdk/vst3/ibstream.h"
#include "sdk/vst3/vsttypes.h"

namespace Steinberg::Vst {

// Units form a tree that groups parameters, and each unit may refer to a list of programs. The
// host reads units and lists by index through IUnitInfo, then uses the ids it found for later
// calls. Selection travels both ways: selectUnit comes from the host, while notifyUnitSelection
// goes to it. The two data interfaces move presets through streams, either per program or per
// unit.
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
// Passed as programIndex to notifyProgramListChange to say that the whole list changed instead of
// one program.
inline constexpr int32 kAllProgramInvalid = -1;

/// 268 bytes.
struct UnitInfo {
    UnitID id;
    // Parents are linked by id, not by index. The root unit has kNoParentUnitId here, which ends a
    // walk up the tree.
    UnitID parentUnitId;
    String128 name;
    // Several units may name the same list and so share its programs; kNoProgramListId means the
    // unit has none.
    ProgramListID programListId;
};

/// 264 bytes.
struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitHandler : public FUnknown {
public:
    virtual tresult PLUGIN_API notifyUnitSelection(UnitID unitId) = 0;                         // 3
    // Tells the host that names or other program details it has read before are out of date.
    virtual tresult PLUGIN_API notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0; // 4
    Q729_VST3_IID(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
};

class IUnitHandler2 : public FUnknown {
public:
    // Carries no arguments, so the host has to ask getUnitByBus again for its buses.
    virtual tresult PLUGIN_API notifyUnitByBusChange() = 0; // 3
    Q729_VST3_IID(0xF89F8CDF, 0x699E4BA5, 0x96AAC9A4, 0x81452B01);
};

class IUnitInfo : public FUnknown {
public:
    virtual int32 PLUGIN_API getUnitCount() = 0;                                              // 3
    virtual tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;              // 4
    virtual int32 PLUGIN_API getProgramListCount() = 0;                                       // 5
    virtual tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0; // 6
    virtual tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0; // 7
    // The attribute is chosen by a text key, and the answer is written to the caller's
    // 128-character buffer.
    virtual tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                              String128 attributeValue) = 0;                 // 8
    // Ask this before getProgramPitchName, which names single MIDI pitches, as in a drum kit.
    virtual tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0; // 9
    virtual tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                   String128 name) = 0;                      // 10
    virtual UnitID PLUGIN_API getSelectedUnit() = 0;                                          // 11
    virtual tresult PLUGIN_API selectUnit(UnitID unitId) = 0;                                 // 12
    virtual tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                            UnitID& unitId) = 0;                             // 13
    // The first argument is a program list id or a unit id. For a unit, programIndex is below 0,
    // which is how the two are told apart.
    virtual tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0; // 14
    Q729_VST3_IID(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
};

class IProgramListData : public FUnknown {
public:
    // Answers per list, so one list may offer program data while another does not.
    virtual tresult PLUGIN_API programDataSupported(ProgramListID listId) = 0;                       // 3
    virtual tresult PLUGIN_API getProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0; // 4
    virtual tresult PLUGIN_API setProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0; // 5
    Q729_VST3_IID(0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF);
};

class IUnitData : public FUnknown {
public:
    virtual tresult PLUGIN_API unitDataSupported(UnitID unitID) = 0;          // 3
    virtual tresult PLUGIN_API getUnitData(UnitID unitId, IBStream* data) = 0; // 4
    virtual tresult PLUGIN_API setUnitData(UnitID unitId, IBStream* data) = 0; // 5
    Q729_VST3_IID(0x6C389611, 0xD391455D, 0xB870B833, 0x94A0EFDD);
};

} // namespace Steinberg::Vst

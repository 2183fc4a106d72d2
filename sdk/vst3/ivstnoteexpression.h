// Note expression and keyswitch information offered by a controller.
#pragma once

#include "sdk/vst3/funknown.h"
#include "sdk/vst3/vsttypes.h"

namespace Steinberg::Vst {

// A controller describes, per event bus and channel, which expressions a single note can carry,
// which keys act as switches and how physical gestures map to expressions. The host first asks for
// a count, then reads entries by index from 0 to count - 1. The type ids found this way are the
// ones that note expression events carry, together with the note's id.
enum NoteExpressionTypeIDs : uint32 {
    kVolumeTypeID = 0,
    kPanTypeID = 1,
    kTuningTypeID = 2,
    kVibratoTypeID = 3,
    kExpressionTypeID = 4,
    kBrightnessTypeID = 5,
    kTextTypeID = 6,
    kPhonemeTypeID = 7,
    // Expressions that a plug-in defines itself take ids from kCustomStart up to kCustomEnd, clear
    // of the predefined ones.
    kCustomStart = 100000,
    kCustomEnd = 200000,
    // All bits set, which marks the absence of a type; 0 can't do so because it is kVolumeTypeID.
    kInvalidTypeID = 0xFFFFFFFF,
};

/// 32 bytes.
struct NoteExpressionValueDescription {
    // Normalized, like minimum and maximum. Tuning, for example, rests at 0.5, so that it can bend
    // both ways.
    NoteExpressionValue defaultValue;
    NoteExpressionValue minimum;
    NoteExpressionValue maximum;
    // Counts steps in the same way as ParameterInfo: 0 is continuous.
    int32 stepCount;
};

/// 816 bytes.
struct NoteExpressionTypeInfo {
    enum NoteExpressionTypeFlags : int32 {
        kIsBipolar = 1 << 0,
        kIsOneShot = 1 << 1,
        kIsAbsolute = 1 << 2,
        // associatedParameterId may be read only when this bit is set, since no value of the id
        // itself signals that there is none.
        kAssociatedParameterIDValid = 1 << 3,
    };

    NoteExpressionTypeID typeId;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 unitId;
    NoteExpressionValueDescription valueDesc;
    ParamID associatedParameterId;
    int32 flags;
};

class INoteExpressionController : public FUnknown {
public:
    virtual int32 PLUGIN_API getNoteExpressionCount(int32 busIndex, int16 channel) = 0; // 3
    virtual tresult PLUGIN_API getNoteExpressionInfo(int32 busIndex, int16 channel, int32 noteExpressionIndex,
                                                     NoteExpressionTypeInfo& info) = 0; // 4
    // Works on the normalized value and fills a buffer of 128 characters that the caller provides.
    virtual tresult PLUGIN_API getNoteExpressionStringByValue(int32 busIndex, int16 channel, NoteExpressionTypeID id,
                                                              NoteExpressionValue valueNormalized,
                                                              String128 string) = 0; // 5
    virtual tresult PLUGIN_API getNoteExpressionValueByString(int32 busIndex, int16 channel, NoteExpressionTypeID id,
                                                              const TChar* string,
                                                              NoteExpressionValue& valueNormalized) = 0; // 6
    Q729_VST3_IID(0xB7F8F859, 0x41234872, 0x91169581, 0x4F3721A3);
};

enum KeyswitchTypeIDs : uint32 {
    kNoteOnKeyswitchTypeID = 0,
    kOnTheFlyKeyswitchTypeID = 1,
    kOnReleaseKeyswitchTypeID = 2,
    kKeyRangeTypeID = 3,
};

/// 536 bytes.
struct KeyswitchInfo {
    KeyswitchTypeID typeId;
    String128 title;
    String128 shortTitle;
    // The switch covers the keys from keyswitchMin to keyswitchMax; a single key has both set to
    // the same number.
    int32 keyswitchMin;
    int32 keyswitchMax;
    int32 keyRemapped;
    int32 unitId;
    int32 flags;
};

class IKeyswitchController : public FUnknown {
public:
    virtual int32 PLUGIN_API getKeyswitchCount(int32 busIndex, int16 channel) = 0; // 3
    virtual tresult PLUGIN_API getKeyswitchInfo(int32 busIndex, int16 channel, int32 keySwitchIndex,
                                                KeyswitchInfo& info) = 0; // 4
    Q729_VST3_IID(0x1F2F76D3, 0xBFFB4B96, 0xB99527A5, 0x5EBCCEF4);
};

enum PhysicalUITypeIDs : uint32 {
    kPUIXMovement = 0,
    kPUIYMovement = 1,
    kPUIPressure = 2,
    // The count of real types, 0 to 2, which can size a table.
    kPUITypeCount = 3,
    kInvalidPUITypeID = 0xFFFFFFFF,
};

/// 8 bytes.
struct PhysicalUIMap {
    PhysicalUITypeID physicalUITypeID;
    NoteExpressionTypeID noteExpressionTypeID;
};

/// 16 bytes.
struct PhysicalUIMapList {
    uint32 count;
    // Points to count entries. The list holds no storage of its own, so the array has to outlive
    // the call that uses it.
    PhysicalUIMap* map;
};

class INoteExpressionPhysicalUIMapping : public FUnknown {
public:
    // The caller provides the array with physicalUITypeID already set in each entry, and the
    // controller fills in noteExpressionTypeID. An entry without a mapping gets kInvalidTypeID.
    virtual tresult PLUGIN_API getPhysicalUIMapping(int32 busIndex, int16 channel, PhysicalUIMapList& list) = 0; // 3
    Q729_VST3_IID(0xB03078FF, 0x94D24AC8, 0x90CCD303, 0xD4133324);
};

} // namespace Steinberg::Vst

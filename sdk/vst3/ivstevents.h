// Note and data events of one process block, and the host's event list.
#pragma once

#include "sdk/vst3/funknown.h"
#include "sdk/vst3/vsttypes.h"

namespace Steinberg::Vst {

// One fixed-size Event carries each kind of note or data message between host and plug-in within a
// process block. Its type field says which member of the union is filled in, and sampleOffset
// places it inside the block. Lists are read with getEventCount and getEvent and filled with
// addEvent. The byte sizes are part of the binary contract, so fields can't be added or reordered.
struct NoteOnEvent { // 20 bytes
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    int32 noteId;
};

struct NoteOffEvent { // 16 bytes
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

struct DataEvent { // 16 bytes
    enum DataTypes : uint32 { kMidiSysEx = 0 };
    uint32 size;
    uint32 type;
    // Only the pointer is stored, so copying an Event does not copy these bytes.
    const uint8* bytes;
};

struct PolyPressureEvent { // 12 bytes
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct NoteExpressionValueEvent { // 16 bytes
    NoteExpressionTypeID typeId;
    int32 noteId;
    NoteExpressionValue value;
};

struct NoteExpressionTextEvent { // 24 bytes
    NoteExpressionTypeID typeId;
    int32 noteId;
    // Counts characters, not bytes. Four bytes of padding follow, so that the pointer is aligned
    // to 8.
    uint32 textLen;
    const TChar* text;
};

struct ChordEvent { // 16 bytes
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct ScaleEvent { // 16 bytes
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct LegacyMIDICCOutEvent { // 4 bytes
    // Unsigned because ControllerNumbers goes up to 132, beyond the 127 an int8 can hold.
    uint8 controlNumber;
    int8 channel;
    int8 value;
    // Second data byte, for messages that need two, such as pitch bend.
    int8 value2;
};

/// 48 bytes; the payload union sits at offset 24.
struct Event {
    enum EventFlags : uint16 { kIsLive = 1 << 0, kUserReserved1 = 1 << 14, kUserReserved2 = 1 << 15 };
    enum EventTypes : uint16 {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        // The largest uint16, far from the values that count up from 0.
        kLegacyMIDICCOutEvent = 65535,
    };

    int32 busIndex;
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;
    // The fields above end at byte 20; 8-byte alignment moves the union to 24. Read only the
    // member that type names.
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

inline constexpr int32 kNoteIDUserRangeLowerBound = -10000;
inline constexpr int32 kNoteIDUserRangeUpperBound = -1000;

class IEventList : public FUnknown {
public:
    virtual int32 PLUGIN_API getEventCount() = 0;                // 3
    virtual tresult PLUGIN_API getEvent(int32 index, Event& e) = 0; // 4
    virtual tresult PLUGIN_API addEvent(Event& e) = 0;           // 5
    Q729_VST3_IID(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
};

} // namespace Steinberg::Vst

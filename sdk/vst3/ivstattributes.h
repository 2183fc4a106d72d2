// Attribute lists (messages, stream attributes, channel context).
#pragma once

#include "sdk/vst3/funknown.h"
#include "sdk/vst3/vsttypes.h"

namespace Steinberg::Vst {

// Declares a typed key-value store that passes between host and plug-in, and a stream extension
// that hands one out. Keys are C strings, and every value type has a setter and a getter. The
// getters deliver the value through an argument and use the return value for success or failure.
// The constants below are texts for preset attributes.
class IAttributeList : public FUnknown {
public:
    using AttrID = const char*;
    virtual tresult PLUGIN_API setInt(AttrID id, int64 value) = 0;                            // 3
    virtual tresult PLUGIN_API getInt(AttrID id, int64& value) = 0;                           // 4
    virtual tresult PLUGIN_API setFloat(AttrID id, double value) = 0;                         // 5
    virtual tresult PLUGIN_API getFloat(AttrID id, double& value) = 0;                        // 6
    virtual tresult PLUGIN_API setString(AttrID id, const TChar* string) = 0;                 // 7
    /// sizeInBytes is the buffer size in bytes, not characters.
    virtual tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;   // 8
    virtual tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0; // 9
    // Unlike getString, this fills no caller buffer: it hands out a pointer into storage the
    // caller must not free.
    virtual tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0; // 10
    Q729_VST3_IID(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
};

class IStreamAttributes : public FUnknown {
public:
    // name must have room for 128 units, as the signature carries no size.
    virtual tresult PLUGIN_API getFileName(String128 name) = 0; // 3
    virtual IAttributeList* PLUGIN_API getAttributes() = 0;     // 4
    Q729_VST3_IID(0xD6CE2FFC, 0xEFAF4B8C, 0x9E74F1BB, 0x12DA44B4);
};

namespace PresetAttributes {
// Only the text crosses the interface, and it can differ from the constant's name: kInstrument is
// "MusicalInstrument".
inline constexpr const char* kPlugInName = "PlugInName";
inline constexpr const char* kPlugInCategory = "PlugInCategory";
inline constexpr const char* kInstrument = "MusicalInstrument";
inline constexpr const char* kStyle = "MusicalStyle";
inline constexpr const char* kCharacter = "MusicalCharacter";
inline constexpr const char* kStateType = "StateType";
inline constexpr const char* kFilePathStringType = "FilePathString";
inline constexpr const char* kName = "Name";
inline constexpr const char* kFileName = "FileName";
} // namespace PresetAttributes

namespace StateType {
// These are values to store under the kStateType key, not keys themselves.
inline constexpr const char* kProject = "Project";
inline constexpr const char* kDefault = "Default";
inline constexpr const char* kTrackPreset = "TrackPreset";
} // namespace StateType

} // namespace Steinberg::Vst

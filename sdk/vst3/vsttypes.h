// Types shared by the Vst interfaces.
#pragma once

#include "sdk/vst3/ftypes.h"

namespace Steinberg::Vst {

using TChar = char16;
using String128 = TChar[128];
using CString = const char8*;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ParamValue = double;
using ParamID = uint32;
using ProgramListID = int32;
using CtrlNumber = int16;
using TQuarterNotes = double;
using TSamples = int64;
using ColorSpec = uint32;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using NoteExpressionTypeID = uint32;
using NoteExpressionValue = double;
using KeyswitchTypeID = uint32;
using KnobMode = int32;
using PrefetchableSupport = uint32;
using PhysicalUITypeID = uint32;

// Spells out the same version as the three numbers below. They are separate literals, so a version
// change has to touch all four.
inline constexpr const char* SDKVersionString = "VST 3.7.14";
inline constexpr uint32 kVstVersionMajor = 3;
inline constexpr uint32 kVstVersionMinor = 7;
inline constexpr uint32 kVstVersionSub = 14;

// All 32 bits set, which lies above kMaxParamId, so this value cannot collide with an id inside
// the range.
inline constexpr ParamID kNoParamId = 0xFFFFFFFF;
inline constexpr ParamID kMinParamId = 0;
// The top bit stays clear, so an id in range keeps its value when cast to int32.
inline constexpr ParamID kMaxParamId = 0x7FFFFFFF;

} // namespace Steinberg::Vst

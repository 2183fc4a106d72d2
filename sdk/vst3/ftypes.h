// Basic VST3 types and the Linux result codes.
#pragma once

#include <cstdint>

namespace Steinberg {

using int8 = char;
using uint8 = std::uint8_t;
using uchar = unsigned char;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TSize = int64;
using TPtrInt = uint64;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using tchar = char16;
using CStringA = const char8*;
using CStringW = const char16*;
using CString = const char8*;
using FIDString = const char8*;
using UCoord = int32;

/// Interface and class ids: 16 raw bytes.
using TUID = char[16];

static constexpr int32 kMaxInt32 = 0x7FFFFFFF;

// Linux uses the non-COM values: "true"/"ok" are 0 and "false" is 1.
enum : int32 {
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = kResultOk,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

} // namespace Steinberg

// The calling-convention macro is empty on Linux.
#define PLUGIN_API

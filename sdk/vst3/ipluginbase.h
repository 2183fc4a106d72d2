// IPluginBase, the plug-in factories and their info records.
#pragma once

#include "sdk/vst3/funknown.h"

namespace Steinberg {

// Declares the binary interfaces and fixed-size records through which a host lists a module's
// classes and creates objects from them. The host asks the factory for a class count, has one info
// record filled per index, and passes a chosen class id to createInstance. The factory interfaces
// form a single inheritance chain, each appending its slots after those of its base. Slot numbers
// follow declaration order, so reordering or inserting a virtual method breaks binaries already
// built against it.
class IPluginBase : public FUnknown {
public:
    virtual tresult PLUGIN_API initialize(FUnknown* context) = 0; // slot 3
    virtual tresult PLUGIN_API terminate() = 0;                   // slot 4
    Q729_VST3_IID(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

/// Factory information; 8-bit texts, NUL-terminated within their arrays. 452 bytes.
struct PFactoryInfo {
    // These are bits to be combined, and bit 2 has no name here: the values step from 2 to 8.
    enum FactoryFlags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4,
    };
    enum { kURLSize = 256, kEmailSize = 128, kNameSize = 64 };

    // The layout has no padding: 64 + 256 + 128 text bytes, then 4 for flags, make 452.
    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    int32 flags;
};

/// Basic class information. 116 bytes.
struct PClassInfo {
    enum ClassCardinality : int32 { kManyInstances = 0x7FFFFFFF };
    enum { kCategorySize = 32, kNameSize = 64 };

    // 16 + 4 + 32 + 64 = 116 bytes; the array sizes are part of the binary layout.
    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
};

/// Extended class information, 8-bit texts. 440 bytes.
struct PClassInfo2 {
    enum { kVendorSize = 64, kVersionSize = 64, kSubCategoriesSize = 128 };

    // The first four fields repeat PClassInfo, so classFlags starts at byte 116.
    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char8 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char8 vendor[kVendorSize];
    char8 version[kVersionSize];
    char8 sdkVersion[kVersionSize];
};

/// Extended class information with UTF-16 name, vendor and versions. 696 bytes.
struct PClassInfoW {
    enum { kVendorSize = 64, kVersionSize = 64, kSubCategoriesSize = 128 };

    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    // Two bytes per unit make this 128 bytes, which moves classFlags to byte 180. category and
    // subCategories stay 8-bit.
    char16 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char16 vendor[kVendorSize];
    char16 version[kVersionSize];
    char16 sdkVersion[kVersionSize];
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) = 0;                         // slot 3
    virtual int32 PLUGIN_API countClasses() = 0;                                               // slot 4
    virtual tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) = 0;                // slot 5
    // Both ids point to 16 raw bytes rather than readable text, so a zero byte inside them does
    // not end them. On success the caller owns the reference returned in obj.
    virtual tresult PLUGIN_API createInstance(FIDString cid, FIDString _iid, void** obj) = 0;  // slot 6
    Q729_VST3_IID(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) = 0; // slot 7
    Q729_VST3_IID(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0; // slot 8
    virtual tresult PLUGIN_API setHostContext(FUnknown* context) = 0;                   // slot 9
    Q729_VST3_IID(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
};

/// Category names of factory classes.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
// Class records carry this text in their 32-byte category field; its 26 characters leave room for
// the terminator.
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";
inline constexpr const char* kPluginCompatibilityClass = "Plugin Compatibility Class";
inline constexpr const char* kARAMainFactoryClass = "ARA Main Factory Class";
inline constexpr const char* kTestClass = "Test Class";

} // namespace Steinberg

extern "C" {
using GetFactoryProc = Steinberg::IPluginFactory* (*)();
}

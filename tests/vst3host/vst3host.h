// A small VST3 host for tests. It talks to the module only through raw vtable slots, interface ids
// and record offsets written here from the ABI facts sheet, never through sdk/vst3: a slot-order or
// layout mistake in our own declarations then fails a test instead of cancelling itself out.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The entry point's own return type, named but never used as a class: a call through a pointer
// of any other type is one clang's UndefinedBehaviorSanitizer reports.
namespace Steinberg {
class IPluginFactory;
}

namespace vst3host {

using tresult = int32_t;
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;

/// 16 id bytes in memory order.
struct Iid {
    std::array<uint8_t, 16> bytes{};
    /// From the 32 hex digits of the sheet's "Linux memory order" column.
    static Iid hex(const char* digits);
    const char* data() const { return reinterpret_cast<const char*>(bytes.data()); }
    bool operator==(const Iid& o) const { return bytes == o.bytes; }
    std::string text() const; // 32 upper-case digits
};

/// Interface ids, from the facts sheet's IID table.
namespace iid {
extern const Iid FUnknown, IPluginBase, IPluginFactory, IPluginFactory2, IPluginFactory3, IPluginCompatibility,
    IBStream, ISizeableStream, IPlugView, IPlugFrame, IPlugViewContentScaleSupport, IRunLoop, IEventHandler,
    ITimerHandler, IComponent, IAudioProcessor, IAudioPresentationLatency, IProcessContextRequirements,
    IEditController, IEditController2, IEditControllerHostEditing, IMidiMapping, IMidiLearn,
    INoteExpressionController, IKeyswitchController, INoteExpressionPhysicalUIMapping, IComponentHandler,
    IComponentHandler2, IComponentHandler3, IComponentHandlerBusActivation, IProgress, IContextMenu,
    IContextMenuTarget, IUnitInfo, IUnitHandler, IUnitHandler2, IProgramListData, IUnitData, IHostApplication,
    IPlugInterfaceSupport, IAttributeList, IStreamAttributes, IMessage, IConnectionPoint, IInfoListener,
    IParameterChanges, IParamValueQueue, IEventList, IParameterFinder, IPrefetchableSupport, IAutomationState,
    IRemapParamID, IParameterFunctionName, IMainFactory, IPlugInEntryPoint, IPlugInEntryPoint2, IGainReductionInfo;
} // namespace iid

/// Vtable slot numbers, from the facts sheet's method tables.
namespace slot {
inline constexpr int queryInterface = 0, addRef = 1, release = 2;
namespace PluginBase { inline constexpr int initialize = 3, terminate = 4; }
namespace Factory {
inline constexpr int getFactoryInfo = 3, countClasses = 4, getClassInfo = 5, createInstance = 6, getClassInfo2 = 7,
                     getClassInfoUnicode = 8, setHostContext = 9;
}
namespace Component {
inline constexpr int getControllerClassId = 5, setIoMode = 6, getBusCount = 7, getBusInfo = 8, getRoutingInfo = 9,
                     activateBus = 10, setActive = 11, setState = 12, getState = 13;
}
namespace AudioProcessor {
inline constexpr int setBusArrangements = 3, getBusArrangement = 4, canProcessSampleSize = 5, getLatencySamples = 6,
                     setupProcessing = 7, setProcessing = 8, process = 9, getTailSamples = 10;
}
namespace EditController {
inline constexpr int setComponentState = 5, setState = 6, getState = 7, getParameterCount = 8, getParameterInfo = 9,
                     getParamStringByValue = 10, getParamValueByString = 11, normalizedParamToPlain = 12,
                     plainParamToNormalized = 13, getParamNormalized = 14, setParamNormalized = 15,
                     setComponentHandler = 16, createView = 17;
}
namespace PlugView {
inline constexpr int isPlatformTypeSupported = 3, attached = 4, removed = 5, onWheel = 6, onKeyDown = 7, onKeyUp = 8,
                     getSize = 9, onSize = 10, onFocus = 11, setFrame = 12, canResize = 13,
                     checkSizeConstraint = 14;
}
namespace PlugViewContentScaleSupport { inline constexpr int setContentScaleFactor = 3; }
namespace TimerHandler { inline constexpr int onTimer = 3; }
namespace EventHandler { inline constexpr int onFDIsSet = 3; }
namespace PluginCompatibility { inline constexpr int getCompatibilityJSON = 3; }
namespace MainFactory { inline constexpr int getFactory = 3; }
} // namespace slot

/// Calls slot `n` of the interface at `obj`: the object pointer goes first, as the System V ABI wants.
template <class R, class... A>
R call(void* obj, int n, A... args) {
    auto** vtable = *static_cast<void***>(obj);
    return reinterpret_cast<R (*)(void*, A...)>(vtable[n])(obj, args...);
}

/// One reference to a raw interface; released through slot 2.
class Ref {
public:
    Ref() = default;
    explicit Ref(void* p) : p_(p) {} // adopts
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref& operator=(Ref&& o) noexcept;
    ~Ref() { reset(); }

    void reset();
    void* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    /// queryInterface through slot 0; an empty Ref when refused.
    Ref query(const Iid& id, tresult* result = nullptr) const;
    /// The current count, read as addRef's answer and given back with release.
    uint32_t refCount() const;
    template <class R, class... A>
    R call(int n, A... args) const {
        return vst3host::call<R>(p_, n, args...);
    }

private:
    void* p_ = nullptr;
};

/// Reads fixed-offset fields of a record the module filled.
struct Record {
    std::vector<uint8_t> raw;
    explicit Record(size_t size) : raw(size, 0xCC) {} // a fill pattern shows fields left unwritten
    void* data() { return raw.data(); }
    std::string text8(size_t offset, size_t size) const;       // up to the terminator or the field end
    std::u16string text16(size_t offset, size_t units) const;  // likewise, UTF-16 units
    int32_t i32(size_t offset) const;
    uint32_t u32(size_t offset) const { return static_cast<uint32_t>(i32(offset)); }
    Iid id(size_t offset) const;
};

/// Record sizes and field offsets, from the facts sheet.
namespace layout {
namespace PFactoryInfo { inline constexpr size_t size = 452, vendor = 0, url = 64, email = 320, flags = 448; }
namespace PClassInfo { inline constexpr size_t size = 116, cid = 0, cardinality = 16, category = 20, name = 52; }
namespace PClassInfo2 {
inline constexpr size_t size = 440, classFlags = 116, subCategories = 120, vendor = 248, version = 312,
                        sdkVersion = 376;
}
namespace PClassInfoW {
inline constexpr size_t size = 696, name = 52, classFlags = 180, subCategories = 184, vendor = 312, version = 440,
                        sdkVersion = 568;
}
namespace ProcessSetup { inline constexpr size_t size = 24, processMode = 0, symbolicSampleSize = 4, maxSamplesPerBlock = 8, sampleRate = 16; }
} // namespace layout

/// A module loaded with dlopen and its three VST3 entry points.
class Module {
public:
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return handle_ && moduleEntry_ && moduleExit_ && getPluginFactory_; }
    std::string error() const { return error_; }
    bool entry() { return moduleEntry_(handle_); }
    bool exit() { return moduleExit_(); }
    /// The factory with the one reference the host owns; empty when the module offers none.
    Ref factory() { return Ref(getPluginFactory_()); }
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
    bool (*moduleEntry_)(void*) = nullptr;
    bool (*moduleExit_)() = nullptr;
    Steinberg::IPluginFactory* (*getPluginFactory_)() = nullptr;
    std::string error_;
};

/// A host-side object with hand-built vtables, one per interface it answers. Every interface pointer
/// it hands out starts with a vtable whose slots 0-2 reach this object's query and count, followed
/// by the methods given; each method receives that interface pointer first (use ownerOf to get back).
/// The test owns the object; the count only shows whether the module balanced its references.
class HostObject {
public:
    HostObject() = default;
    virtual ~HostObject() = default;
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;

    /// Adds an interface; methods fill slots 3, 4, ... Returns the interface pointer.
    void* addInterface(const Iid& id, std::vector<void*> methods);
    /// The interface pointer for id (no reference added), or null.
    void* facet(const Iid& id) const;
    int refCount() const { return refs_; }

    template <class T = HostObject>
    static T* ownerOf(void* facet) {
        return static_cast<T*>(static_cast<Facet*>(facet)->owner);
    }
    /// A capture-less lambda as a vtable entry.
    template <class F>
    static void* fn(F f) {
        return reinterpret_cast<void*>(+f);
    }

private:
    struct Facet {
        void** vtable;
        HostObject* owner;
    };
    struct Entry {
        Iid id;
        std::vector<void*> vtable;
        std::unique_ptr<Facet> facet;
    };
    static tresult queryFacet(void* self, const char* iid, void** obj);
    static uint32_t addRefFacet(void* self);
    static uint32_t releaseFacet(void* self);

    std::vector<Entry> entries_;
    int refs_ = 1;
};

/// The host context handed to initialize: IHostApplication with a fixed name.
class HostApplication : public HostObject {
public:
    explicit HostApplication(std::u16string name = u"vst3host");
    void* unknown() const { return facet(iid::IHostApplication); }
    std::u16string name;
};

/// ViewRect as the sheet lays it out: four int32, 16 bytes.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(const Rect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
static_assert(sizeof(Rect) == 16);

/// The host's IPlugFrame, optionally answering Linux IRunLoop too. Timers and event handlers are
/// kept in registration order and fire only when the test says so, on the test's thread (the
/// host's main thread). resizeView is recorded and answered with `resizeAnswer`.
class HostFrame : public HostObject {
public:
    explicit HostFrame(bool withRunLoop = true);
    void* frame() const { return facet(iid::IPlugFrame); }

    struct Timer {
        void* handler;
        uint64_t ms;
    };
    std::vector<Timer> timers;
    std::vector<std::pair<void*, int>> fdHandlers;
    std::vector<Rect> resizes;
    tresult resizeAnswer = kResultOk;

    /// Calls onTimer of every timer registered with this interval, once.
    void fire(uint64_t ms) const;
    /// How many timers of this interval are registered.
    size_t count(uint64_t ms) const;
};

/// The host's IBStream over a byte string.
class HostStream : public HostObject {
public:
    explicit HostStream(std::string bytes = {});
    void* stream() const { return facet(iid::IBStream); }
    std::string bytes;
    size_t pos = 0;
};

/// Keeps the module's graphics dependencies loaded for the whole test process. pixman allocates
/// in its own library constructor; unloaded together with the module, those blocks look leaked to
/// LeakSanitizer although nothing of ours leaks.
void pinSystemLibraries();

/// UTF-16 to plain ASCII for messages (other units as '?').
std::string narrow(const std::u16string& s);

} // namespace vst3host

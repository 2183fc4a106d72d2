// The test VST3 host: ids and raw calls, record reading, module loading, host-side objects.
#include "tests/vst3host/vst3host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

namespace vst3host {

// Turns each pair of digits into one byte, left to right, with no swapping of fields:
// "22888DDB..." gives bytes 0x22, 0x88, 0x8D, 0xDB. The input must hold 32 digits, since the loop
// always reads up to offset 30 plus two.
Iid Iid::hex(const char* digits) {
    Iid id;
    for (size_t i = 0; i < 16; ++i) {
        // Starting from zero means a pair that fails to parse yields a zero byte rather than an
        // indeterminate value.
        unsigned v = 0;
        std::sscanf(digits + 2 * i, "%2x", &v);
        id.bytes[i] = static_cast<uint8_t>(v);
    }
    return id;
}

std::string Iid::text() const {
    std::string s;
    // Two digits plus the terminator snprintf writes.
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        s += two;
    }
    return s;
}

namespace iid {
// These are const at namespace scope, so they would be local to this file without the header's
// extern declarations. They are filled by running hex() at start-up, so a static object in another
// source file must not count on them being ready in its own initializer.
const Iid FUnknown = Iid::hex("0000000000000000C000000000000046");
const Iid IPluginBase = Iid::hex("22888DDB156E45AE8358B34808190625");
const Iid IPluginFactory = Iid::hex("7A4D811C52114A1FAED9D2EE0B43BF9F");
const Iid IPluginFactory2 = Iid::hex("0007B650F24B4C0BA464EDB9F00B2ABB");
const Iid IPluginFactory3 = Iid::hex("4555A2ABC1234E579B12291036878931");
const Iid IPluginCompatibility = Iid::hex("4AFD4B6A35D7C240A5C31414FB7D15E6");
const Iid IBStream = Iid::hex("C3BF6EA2309947529B6BF9901EE33E9B");
const Iid ISizeableStream = Iid::hex("04F9549EE02F4E6E87E86A8747F4E17F");
const Iid IPlugView = Iid::hex("5BC32507D06049EAA6151B522B755B29");
const Iid IPlugFrame = Iid::hex("367FAF01AFA946938D4DA2A0ED0882A3");
const Iid IPlugViewContentScaleSupport = Iid::hex("65ED96908AC445258AADEF7A72EA703F");
const Iid IRunLoop = Iid::hex("18C3536697764F1A9C5B83857A871389");
const Iid IEventHandler = Iid::hex("561E65C913A0496F813A2C35654D7983");
const Iid ITimerHandler = Iid::hex("10BDD94F41424774821FAD8FECA72CA9");
const Iid IComponent = Iid::hex("E831FF31F2D54301928EBBEE25697802");
const Iid IAudioProcessor = Iid::hex("42043F99B7DA453CA569E79D9AAEC33D");
const Iid IAudioPresentationLatency = Iid::hex("309ECE78EB7D4FAE8B2225D909FD08B6");
const Iid IProcessContextRequirements = Iid::hex("2A654303EF764E3D95B5FE83730EF6D0");
const Iid IEditController = Iid::hex("DCD7BBE37742448DA874AACC979C759E");
const Iid IEditController2 = Iid::hex("7F4EFE59F3204967AC27A3AEAFB63038");
const Iid IEditControllerHostEditing = Iid::hex("C127120870594098B9DD34B36BB0195E");
const Iid IMidiMapping = Iid::hex("DF0FF9F749B74669B63AB7327ADBF5E5");
const Iid IMidiLearn = Iid::hex("6B2449CC419740B5AB3C79DAC5FE5C86");
const Iid INoteExpressionController = Iid::hex("B7F8F85941234872911695814F3721A3");
const Iid IKeyswitchController = Iid::hex("1F2F76D3BFFB4B96B99527A55EBCCEF4");
const Iid INoteExpressionPhysicalUIMapping = Iid::hex("B03078FF94D24AC890CCD303D4133324");
const Iid IComponentHandler = Iid::hex("93A0BEA30BD045DB8E890B0CC1E46AC6");
const Iid IComponentHandler2 = Iid::hex("F040B4B3A36045ECABCDC045B4D5A2CC");
const Iid IComponentHandler3 = Iid::hex("69F11617D26B400DA4B6B9647B6EBBAB");
const Iid IComponentHandlerBusActivation = Iid::hex("067D02C15B4E274DA92D90FD6EAF7240");
const Iid IProgress = Iid::hex("00C9DC5B9D90425491A388C8B4E91B69");
const Iid IContextMenu = Iid::hex("2E93C8630C9C458897DBECF5AD17817D");
const Iid IContextMenuTarget = Iid::hex("3CDF2E7585D34144BF86D36BD7C4894D");
const Iid IUnitInfo = Iid::hex("3D4BD6B5913A4FD2A886E768A5EB92C1");
const Iid IUnitHandler = Iid::hex("4B5147F84654486B8DAB30BA163A3C56");
const Iid IUnitHandler2 = Iid::hex("F89F8CDF699E4BA596AAC9A481452B01");
const Iid IProgramListData = Iid::hex("8683B01F7B354F70A2651DEC353AF4FF");
const Iid IUnitData = Iid::hex("6C389611D391455DB870B83394A0EFDD");
const Iid IHostApplication = Iid::hex("58E595CCDB2D49698B6AAF8C36A664E5");
const Iid IPlugInterfaceSupport = Iid::hex("4FB58B9E9EAA4E0FAB361C1CCCB56FEA");
const Iid IAttributeList = Iid::hex("1E5F0AEBCC7F4533A254401138AD5EE4");
const Iid IStreamAttributes = Iid::hex("D6CE2FFCEFAF4B8C9E74F1BB12DA44B4");
const Iid IMessage = Iid::hex("936F033BC6C047DBBB0882F813C1E613");
const Iid IConnectionPoint = Iid::hex("70A4156F6E6E4026989148BFAA60D8D1");
const Iid IInfoListener = Iid::hex("0F1947818D984ADABBA0C1EFC011D8D0");
const Iid IParameterChanges = Iid::hex("A47796630BB64A56B44384A8466FEB9D");
const Iid IParamValueQueue = Iid::hex("01263A18ED074F6F98C9D3564686F9BA");
const Iid IEventList = Iid::hex("3A2C4214346349FEB2C4F397B9695A44");
const Iid IParameterFinder = Iid::hex("0F618302215D4587A512073C77B9D383");
const Iid IPrefetchableSupport = Iid::hex("8AE54FDAE93046B9A28555BCDC98E21E");
const Iid IAutomationState = Iid::hex("B4E8287F1BB346AA83A4666768937BAB");
const Iid IRemapParamID = Iid::hex("2B88021E6286B646B49DF76A5663061C");
const Iid IParameterFunctionName = Iid::hex("6D21E1DC91199D4BA2A02FEF6C1AE55C");
const Iid IMainFactory = Iid::hex("DB2A1669FAFD42A5A82F864F7B6872EA");
const Iid IPlugInEntryPoint = Iid::hex("12814E54A1CE407682B9681316950BD6");
const Iid IPlugInEntryPoint2 = Iid::hex("CD9A5913C9EB46D796CA53ADD1DB89F5");
const Iid IGainReductionInfo = Iid::hex("8E3C292C95924F9DB2590B1E100E4198");
} // namespace iid

// Takes over the other reference without touching its count: the pointer moves and the source is
// emptied, so release runs once for it. The reference held before is released first.
Ref& Ref::operator=(Ref&& o) noexcept {
    // Without this check a self-move would release the object and then lose the pointer.
    if (this != &o) {
        reset();
        p_ = o.p_;
        o.p_ = nullptr;
    }
    return *this;
}

void Ref::reset() {
    if (p_) vst3host::call<uint32_t>(p_, slot::release);
    // Clearing the pointer makes a second reset, or the destructor after a reset, do nothing.
    p_ = nullptr;
}

// Needs a non-empty Ref, because the call reads the vtable through p_. A successful query already
// carries a reference for the caller, so the returned Ref adopts it without another addRef.
Ref Ref::query(const Iid& id, tresult* result) const {
    void* out = reinterpret_cast<void*>(0x1); // must be overwritten either way
    const tresult r = vst3host::call<tresult>(p_, slot::queryInterface, id.data(), &out);
    if (result) *result = r;
    // The out pointer is used only on kResultOk, so after a refusal the placeholder value never
    // ends up in a Ref that would try to release it.
    return r == kResultOk ? Ref(out) : Ref();
}

// Slot 1 answers with the count after the increment, so one is taken off: an object held twice
// answers 3 and this returns 2. The release that follows leaves the count as it was.
uint32_t Ref::refCount() const {
    const uint32_t n = vst3host::call<uint32_t>(p_, slot::addRef);
    vst3host::call<uint32_t>(p_, slot::release);
    return n - 1;
}

// A field filled to its last byte has no terminator, so size is the limit that keeps the read from
// running into the next field.
std::string Record::text8(size_t offset, size_t size) const {
    std::string s;
    for (size_t i = 0; i < size && raw[offset + i]; ++i) s += static_cast<char>(raw[offset + i]);
    return s;
}

// The length is in 16-bit units, not bytes: the name in PClassInfoW runs from offset 52 to 180,
// which is 128 bytes or 64 units.
std::u16string Record::text16(size_t offset, size_t units) const {
    std::u16string s;
    for (size_t i = 0; i < units; ++i) {
        char16_t u;
        // Copied rather than read through a cast pointer, which keeps the access valid for any
        // offset and avoids aliasing the byte buffer as another type.
        std::memcpy(&u, raw.data() + offset + 2 * i, 2);
        if (!u) break;
        s += u;
    }
    return s;
}

// Reads four bytes in the host's own byte order, as the module wrote them in the same process. The
// caller must keep offset + 4 within the record.
int32_t Record::i32(size_t offset) const {
    int32_t v;
    std::memcpy(&v, raw.data() + offset, 4);
    return v;
}

Iid Record::id(size_t offset) const {
    Iid id;
    std::memcpy(id.bytes.data(), raw.data() + offset, 16);
    return id;
}

void pinSystemLibraries() {
    // A function-local static, so the library is opened once however many modules are loaded.
    // RTLD_NODELETE keeps it mapped even if its count drops to zero. A failed open is ignored and
    // does not stop the module from loading.
    static void* const pixman = dlopen("libpixman-1.so.0", RTLD_NOW | RTLD_NODELETE);
    (void)pixman;
}

// Failure is reported through loaded() and error(), not by throwing. Loading only resolves the
// entry points; the caller still has to run entry() before using the factory.
Module::Module(const std::string& path) {
    // Must come before the module is opened, so the pin is already in place when the module and
    // its dependencies are later unloaded.
    pinSystemLibraries();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // Read straight after the failing call, because dlerror describes the latest failure and
        // is cleared by reading it.
        error_ = dlerror();
        return;
    }
    moduleEntry_ = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
    moduleExit_ = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"));
    getPluginFactory_ = reinterpret_cast<Steinberg::IPluginFactory* (*)()>(dlsym(handle_, "GetPluginFactory"));
    // A missing symbol leaves its pointer null, which makes loaded() false. The handle stays open
    // until the destructor closes it.
    if (!loaded()) error_ = "missing VST3 entry symbols";
}

// Only unloads; it does not call exit(). Run that first and drop every Ref into the module, since
// a later release would jump into unmapped code.
Module::~Module() {
    if (handle_) dlclose(handle_);
}

void* Module::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

// Builds one vtable: slots 0 to 2 are the shared functions, then the given methods in order, so
// methods[0] lands in slot 3. The order of the list is therefore the interface's binary layout.
void* HostObject::addInterface(const Iid& id, std::vector<void*> methods) {
    Entry e;
    e.id = id;
    e.vtable = {reinterpret_cast<void*>(&queryFacet), reinterpret_cast<void*>(&addRefFacet),
                reinterpret_cast<void*>(&releaseFacet)};
    e.vtable.insert(e.vtable.end(), methods.begin(), methods.end());
    e.facet = std::make_unique<Facet>();
    e.facet->owner = this;
    entries_.push_back(std::move(e));
    Entry& stored = entries_.back();
    // Set after the entry is stored. Later growth of entries_ moves the entries, but the facet and
    // the vtable's buffer both live on the heap and keep their addresses, so interface pointers
    // already handed out stay valid.
    stored.facet->vtable = stored.vtable.data();
    return stored.facet.get();
}

// Matches exact ids only; the fallback for FUnknown is in queryFacet. The pointer lives as long as
// this object.
void* HostObject::facet(const Iid& id) const {
    for (const Entry& e : entries_)
        if (e.id == id) return e.facet.get();
    return nullptr;
}

tresult HostObject::queryFacet(void* self, const char* iidBytes, void** obj) {
    HostObject* owner = ownerOf(self);
    Iid wanted;
    // The id arrives as 16 raw bytes, not as a terminated string, and may contain zeros.
    std::memcpy(wanted.bytes.data(), iidBytes, 16);
    // FUnknown is answered with the interface added first, so every facet gives the same pointer
    // for it. That keeps object identity comparable, and makes the first addInterface call in a
    // constructor significant.
    void* f = wanted == iid::FUnknown && !owner->entries_.empty() ? owner->entries_.front().facet.get()
                                                                  : owner->facet(wanted);
    *obj = f;
    // The out pointer has already been set to null here, and a refused query leaves the count
    // untouched.
    if (!f) return kNoInterface;
    ++owner->refs_;
    return kResultOk;
}

uint32_t HostObject::addRefFacet(void* self) { return static_cast<uint32_t>(++ownerOf(self)->refs_); }
// Reaching zero deletes nothing. The count starts at 1 for the test's own hold, so a balanced
// module brings refCount() back to 1.
uint32_t HostObject::releaseFacet(void* self) { return static_cast<uint32_t>(--ownerOf(self)->refs_); }

HostApplication::HostApplication(std::u16string n) : name(std::move(n)) {
    addInterface(iid::IHostApplication,
                 {fn([](void* self, char16_t* out) -> tresult {
                      const std::u16string& s = ownerOf<HostApplication>(self)->name;
                      // Leaves room for the terminator in a buffer of 128 units: a name of 200
                      // units is cut to 127 and the zero goes at index 127.
                      const size_t len = std::min<size_t>(s.size(), 127);
                      std::memcpy(out, s.data(), len * 2);
                      out[len] = 0;
                      return kResultOk;
                  }),
                  fn([](void*, const char*, const char*, void** obj) -> tresult {
                      *obj = nullptr;
                      // Object creation is refused for any class, with the out pointer cleared
                      // first, so a module must cope with a host that supplies none.
                      return kResultFalse;
                  })});
}

// IPlugFrame is added first and so also answers FUnknown. Each method list follows slot order from
// 3 on; the run loop has its event handler pair first, then its timer pair.
HostFrame::HostFrame(bool withRunLoop) {
    addInterface(iid::IPlugFrame, {fn([](void* self, void* /*view*/, Rect* r) -> tresult {
                     HostFrame* f = ownerOf<HostFrame>(self);
                     // A null rectangle is recorded as all -1, so the test still sees that the
                     // call happened.
                     f->resizes.push_back(r ? *r : Rect{-1, -1, -1, -1});
                     return f->resizeAnswer;
                 })});
    // Without the run loop, a query for it from the frame gets kNoInterface, which lets a test
    // play a host that lacks it.
    if (!withRunLoop) return;
    addInterface(iid::IRunLoop,
                 {fn([](void* self, void* handler, int fd) -> tresult {
                      // Only the raw pointer is kept, with no addRef, so the handler must stay
                      // alive until it is unregistered.
                      ownerOf<HostFrame>(self)->fdHandlers.emplace_back(handler, fd);
                      return kResultOk;
                  }),
                  fn([](void* self, void* handler) -> tresult {
                      auto& v = ownerOf<HostFrame>(self)->fdHandlers;
                      const auto n = v.size();
                      // Removes every registration of this handler, whatever its descriptor.
                      // Comparing the size with the one before tells a real removal from an
                      // unknown handler, which gets kInvalidArgument.
                      v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.first == handler; }), v.end());
                      return v.size() < n ? kResultOk : kInvalidArgument;
                  }),
                  fn([](void* self, void* handler, uint64_t ms) -> tresult {
                      ownerOf<HostFrame>(self)->timers.push_back({handler, ms});
                      return kResultOk;
                  }),
                  fn([](void* self, void* handler) -> tresult {
                      auto& v = ownerOf<HostFrame>(self)->timers;
                      const auto n = v.size();
                      v.erase(std::remove_if(v.begin(), v.end(), [&](const Timer& t) { return t.handler == handler; }),
                              v.end());
                      return v.size() < n ? kResultOk : kInvalidArgument;
                  })});
}

// Works from the list as it stood on entry: a timer added by a callback waits for the next call,
// and one removed by a callback is still called in this pass. Intervals must match exactly, and no
// real time passes.
void HostFrame::fire(uint64_t ms) const {
    const std::vector<Timer> copy = timers; // a callback may (un)register timers
    for (const Timer& t : copy)
        if (t.ms == ms) vst3host::call<void>(t.handler, slot::TimerHandler::onTimer);
}

size_t HostFrame::count(uint64_t ms) const {
    return static_cast<size_t>(std::count_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.ms == ms; }));
}

HostStream::HostStream(std::string b) : bytes(std::move(b)) {
    addInterface(iid::IBStream,
                 {fn([](void* self, void* buffer, int32_t n, int32_t* done) -> tresult {
                      HostStream* s = ownerOf<HostStream>(self);
                      // Clamps a negative request to zero and a long one to what is left: with 10
                      // bytes, pos 8 and n = 4, k is 2. A short read still returns kResultOk, so
                      // the module has to look at the count.
                      const size_t k = std::min(static_cast<size_t>(std::max(n, 0)), s->bytes.size() - s->pos);
                      std::memcpy(buffer, s->bytes.data() + s->pos, k);
                      s->pos += k;
                      if (done) *done = static_cast<int32_t>(k);
                      return kResultOk;
                  }),
                  fn([](void* self, void* buffer, int32_t n, int32_t* done) -> tresult {
                      HostStream* s = ownerOf<HostStream>(self);
                      s->bytes.append(static_cast<const char*>(buffer), static_cast<size_t>(std::max(n, 0)));
                      if (done) *done = n;
                      return kResultOk;
                  }),
                  fn([](void* self, int64_t p, int32_t /*mode: set*/, int64_t* result) -> tresult {
                      // Positions count from the start of the string; the mode argument is not
                      // consulted.
                      ownerOf<HostStream>(self)->pos = static_cast<size_t>(p);
                      if (result) *result = p;
                      return kResultOk;
                  }),
                  fn([](void* self, int64_t* p) -> tresult {
                      if (p) *p = static_cast<int64_t>(ownerOf<HostStream>(self)->pos);
                      return kResultOk;
                  })});
}

std::string narrow(const std::u16string& s) {
    std::string out;
    // Works per UTF-16 unit, so the output has as many characters as the input has units, and a
    // surrogate pair becomes two question marks.
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace vst3host

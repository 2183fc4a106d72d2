// CPluginFactory: class table, info copies and instance creation.
#include "sdk/vst3/helpers/pluginfactory.h"

#include <cstring>
#include <new>

#include "sdk/vst3/helpers/stringconvert.h"

namespace Steinberg {

// Keeps a table of plug-in classes, describes them to the host in 8-bit and UTF-16 form, and
// creates instances by class id. Each registration fills the wide record, so id lookups compare
// against that one alone. A class registered from wide info has no narrow record, and the two
// narrow getters answer it with zeroed data and kResultFalse. The object starts with one reference
// and deletes itself when the count reaches zero.
IPluginFactory* gPluginFactory = nullptr;

namespace {

// 8-bit texts are taken as UTF-8, so the UTF-16 copy of a non-ASCII name stays readable.
template <size_t N>
void widen(char16 (&dst)[N], const char8* src, size_t srcSize) {
    // The scan stops at the field size, so a field filled to its last byte without a terminator is
    // not read past its end.
    const size_t len = strnlen(src, srcSize);
    Vst::StringConvert::utf8ToUtf16Truncated(src, len, dst, N);
}

// The id, category and subcategories are 8-bit in both structures and are copied byte for byte;
// only the four display texts change encoding.
PClassInfoW toUnicode(const PClassInfo2& in) {
    PClassInfoW out{};
    std::memcpy(out.cid, in.cid, sizeof out.cid);
    out.cardinality = in.cardinality;
    std::memcpy(out.category, in.category, sizeof out.category);
    widen(out.name, in.name, sizeof in.name);
    out.classFlags = in.classFlags;
    std::memcpy(out.subCategories, in.subCategories, sizeof out.subCategories);
    widen(out.vendor, in.vendor, sizeof in.vendor);
    widen(out.version, in.version, sizeof in.version);
    widen(out.sdkVersion, in.sdkVersion, sizeof in.sdkVersion);
    return out;
}

} // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

CPluginFactory::~CPluginFactory() {
    // The comparison matters when several factories exist: destroying one that is not the
    // published one leaves the global pointer alone.
    if (gPluginFactory == this) gPluginFactory = nullptr;
}

bool CPluginFactory::registerClass(const PClassInfo* info, FCreateFunction createFunc, void* context) {
    if (!info || !createFunc) return false;
    // Zero-filled first, because PClassInfo has no flags, subcategories, vendor or version; those
    // fields stay zero or empty in both stored records.
    PClassInfo2 info2{};
    std::memcpy(info2.cid, info->cid, sizeof info2.cid);
    info2.cardinality = info->cardinality;
    std::memcpy(info2.category, info->category, sizeof info2.category);
    std::memcpy(info2.name, info->name, sizeof info2.name);
    return registerClass(&info2, createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, FCreateFunction createFunc, void* context) {
    if (!info || !createFunc) return false;
    // Growing the vector can throw, and the catch turns that into false with the table unchanged.
    // A repeated id is not refused here: both entries are counted and listed by index.
    try {
        classes.push_back(ClassEntry{*info, toUnicode(*info), createFunc, context, false});
        return true;
    } catch (...) {
        return false;
    }
}

bool CPluginFactory::registerClass(const PClassInfoW* info, FCreateFunction createFunc, void* context) {
    if (!info || !createFunc) return false;
    try {
        // The true flag marks info8 as an empty placeholder, so that the narrow getters do not
        // hand it out as real data.
        classes.push_back(ClassEntry{PClassInfo2{}, *info, createFunc, context, true});
        return true;
    } catch (...) {
        return false;
    }
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const {
    for (const ClassEntry& e : classes)
        if (FUnknownPrivate::iidEqual(e.info16.cid, cid.data)) return true;
    return false;
}

void CPluginFactory::removeAllClasses() { classes.clear(); }

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // Each macro returns on a match, so the code after the last one runs only for an unsupported
    // id. FUnknown is answered through the IPluginFactory base, which avoids an ambiguous cast.
    QUERY_INTERFACE(iid, obj, IPluginFactory::iid, IPluginFactory)
    QUERY_INTERFACE(iid, obj, IPluginFactory2::iid, IPluginFactory2)
    QUERY_INTERFACE(iid, obj, IPluginFactory3::iid, IPluginFactory3)
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPluginFactory)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef() { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API CPluginFactory::release() {
    // The new count is kept in a local because, once this reference is given up, another thread
    // may delete the object; refCount must not be read again. The acquire-release order makes
    // other threads' earlier writes visible before the delete.
    const int32 left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete this;
        return 0;
    }
    return static_cast<uint32>(left);
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (info) *info = factoryInfo;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return static_cast<int32>(classes.size()); }

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (!info || !validIndex(index)) return kInvalidArgument;
    const ClassEntry& e = classes[static_cast<size_t>(index)];
    if (e.isUnicode) {
        std::memset(info, 0, sizeof *info);
        return kResultFalse;
    }
    std::memcpy(info, &e.info8, sizeof *info); // PClassInfo is the leading part of PClassInfo2
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info || !validIndex(index)) return kInvalidArgument;
    const ClassEntry& e = classes[static_cast<size_t>(index)];
    if (e.isUnicode) {
        std::memset(info, 0, sizeof *info);
        return kResultFalse;
    }
    *info = e.info8;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (!info || !validIndex(index)) return kInvalidArgument;
    *info = classes[static_cast<size_t>(index)].info16;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    for (const ClassEntry& e : classes) {
        // The cid argument is typed as a string but compared as the raw bytes of an id, so it must
        // not be passed as printable hex text.
        if (!FUnknownPrivate::iidEqual(e.info16.cid, cid)) continue;
        // Only the first entry with this id is ever used.
        FUnknown* instance = nullptr;
        // An exception from the create function must not cross the binary interface into the host,
        // so it is treated like a null result.
        try {
            instance = e.createFunc(e.context);
        } catch (...) {
            instance = nullptr;
        }
        if (!instance) break;
        void* answer = nullptr;
        // A new instance holds one reference and a successful query makes it two; the release
        // below brings it back to one, owned by the caller.
        if (instance->queryInterface(iid, &answer) == kResultOk && answer) {
            instance->release(); // the caller keeps the reference the query added
            *obj = answer;
            return kResultOk;
        }
        instance->release(); // not wanted: this destroys it
        break;
    }
    return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context) {
    Linux::IRunLoop* loop = nullptr;
    // A null context skips the query and leaves loop null, and a failed query ends the same way,
    // so the reset below then releases the loop held so far.
    if (context && context->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk)
        loop = nullptr;
    runLoop.reset(loop); // adopts the queried reference, or forgets the previous loop
    return kResultTrue;
}

} // namespace Steinberg

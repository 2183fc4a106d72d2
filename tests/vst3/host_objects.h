// Host-side objects a VST3 host hands to a plug-in: application, component handler, memory
// stream, run loop, parameter changes and event lists. Each records what the plug-in did.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/vst3/vst3.h"

namespace vh {

using namespace Steinberg;
using namespace Steinberg::Vst;

/// Reference counting and a query answer for one interface; stack-allocated objects are fine
/// because the count never reaches zero in the tests' lifetimes.
template <class I> class Host : public I {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (std::memcmp(iid, FUnknown::iid, 16) == 0 || std::memcmp(iid, I::iid, 16) == 0) {
            // The caller gets its own reference and must release it, so a test can compare refs
            // before and after to see whether the plug-in kept one.
            addRef();
            *obj = static_cast<I*>(this);
            return kResultOk;
        }
        return answerMore(iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    // Nothing is deleted here, whatever the count reaches. The C++ owner of the object, a test's
    // stack frame or an enclosing member, decides its lifetime.
    uint32 PLUGIN_API release() override { return --refs; }
    std::atomic<int> refs{1};
    Host() = default;
    // std::atomic cannot be copied, so without this constructor the implicit copy would be
    // deleted, and with it that of subclasses held in vectors.
    Host(const Host&) : refs(1) {} // copies start their own count (vectors of queues)

protected:
    // The end of the chain for an unknown id: the out pointer is nulled, so the caller never holds
    // a stale one. An override has to do the same on failure.
    virtual tresult answerMore(const TUID, void** obj) { *obj = nullptr; return kNoInterface; }
};

class Application : public Host<IHostApplication> {
public:
    explicit Application(std::u16string name) : name(std::move(name)) {}
    tresult PLUGIN_API getName(String128 out) override {
        // Zeroing the buffer first supplies the terminator. At most 127 units of two bytes are
        // then copied: a 200-unit name gives 254 bytes, and the last unit stays zero.
        std::memset(out, 0, sizeof(String128));
        std::memcpy(out, name.c_str(), std::min<size_t>(name.size(), 127) * 2);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override { *obj = nullptr; return kResultFalse; }
    std::u16string name;
};

/// One call the plug-in made on the component handler.
struct Edit {
    // The fixed underlying type matters: without it, converting -1 to an enum whose values are 0
    // to 4 would be undefined.
    enum Kind : int { Begin, Perform, End, Restart, Dirty } kind; // int: tests use Kind(-1) for none
    ParamID id;
    // The normalized value for Perform, the flags for Restart, the state for Dirty, and 0 for
    // Begin and End.
    double value;
    std::thread::id thread = {};
    // The thread is left out, so a test can compare a recorded call with a literal such as
    // {Edit::Begin, id, 0}. Thread checks have to read the field directly.
    bool operator==(const Edit& o) const { return kind == o.kind && id == o.id && value == o.value; }
};

// Logs the edit calls in the order they take the lock, from whichever thread they arrive. Tests
// read the log through take, which empties it, or snapshot, which leaves it in place.
class ComponentHandler : public Host<IComponentHandler> {
public:
    tresult PLUGIN_API beginEdit(ParamID id) override { add({Edit::Begin, id, 0}); return kResultOk; }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override { add({Edit::Perform, id, v}); return kResultOk; }
    tresult PLUGIN_API endEdit(ParamID id) override { add({Edit::End, id, 0}); return kResultOk; }
    // A double holds every int32 exactly, so the flags can be converted back without loss.
    tresult PLUGIN_API restartComponent(int32 flags) override { add({Edit::Restart, 0, double(flags)}); return kResultOk; }

    // Swapping under the lock puts each edit in exactly one batch: a call racing with this one
    // lands either in the returned vector or in the next.
    std::vector<Edit> take() {
        std::lock_guard<std::mutex> g(lock);
        std::vector<Edit> out;
        out.swap(edits);
        return out;
    }
    std::vector<Edit> snapshot() {
        std::lock_guard<std::mutex> g(lock);
        return edits;
    }

protected:
    void add(Edit e) {
        // This has to run in the calling thread, since the id records who made the call. It needs
        // no lock because e is a local copy.
        e.thread = std::this_thread::get_id();
        std::lock_guard<std::mutex> g(lock);
        edits.push_back(e);
    }
    // Guards edits here and programListChanges in ComponentHandler3. It is not recursive, so add
    // must not be called while it is held.
    std::mutex lock;
    std::vector<Edit> edits;
};

/// A handler that also offers IComponentHandler2 (setDirty, requestOpenEditor).
class ComponentHandler2 : public ComponentHandler {
public:
    // A second interface on the same object, held as a member. Its FUnknown calls all go to the
    // owner, so both pointers share one count, and asking either for FUnknown yields the same
    // address.
    struct Second : IComponentHandler2 {
        // Set by the owner's constructor. The mutex in ComponentHandler makes the owner impossible
        // to copy or move, so this pointer cannot end up referring to another object.
        ComponentHandler2* owner;
        tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override { return owner->queryInterface(iid, obj); }
        uint32 PLUGIN_API addRef() override { return owner->addRef(); }
        uint32 PLUGIN_API release() override { return owner->release(); }
        tresult PLUGIN_API setDirty(TBool state) override { owner->add({Edit::Dirty, 0, double(state)}); return kResultOk; }
        tresult PLUGIN_API requestOpenEditor(FIDString) override { return kResultOk; }
        tresult PLUGIN_API startGroupEdit() override { return kResultOk; }
        tresult PLUGIN_API finishGroupEdit() override { return kResultOk; }
    } second;
    ComponentHandler2() { second.owner = this; }

protected:
    tresult answerMore(const TUID iid, void** obj) override {
        // The reference is taken on the owner, because second keeps no count of its own.
        if (std::memcmp(iid, IComponentHandler2::iid, 16) == 0) { addRef(); *obj = &second; return kResultOk; }
        *obj = nullptr;
        return kNoInterface;
    }
};

/// A host menu item's target: counts what it was asked to do.
class MenuTarget : public Host<IContextMenuTarget> {
public:
    // The tag is recorded before answering, so a target set to fail through `answer` still shows
    // that it was asked.
    tresult PLUGIN_API executeMenuItem(int32 tag) override {
        executed.push_back(tag);
        return answer;
    }
    std::vector<int32> executed;
    tresult answer = kResultOk;
};

/// The host's menu for the plug-in; items a test put in, some of which it may refuse to hand out.
class ContextMenu : public Host<IContextMenu> {
public:
    // The target is a plain pointer with no reference taken, so it has to outlive the menu's use
    // of it.
    struct Entry { Item item; IContextMenuTarget* target; };
    std::vector<Entry> entries;
    std::vector<int32> undeliverable; // indexes getItem refuses
    void add(const std::u16string& name, int32 tag, int32 flags, IContextMenuTarget* target) {
        Item item{};
        // The item starts zeroed and at most 127 units are copied, so a longer name is cut and
        // still terminated.
        std::memcpy(item.name, name.c_str(), std::min<size_t>(name.size(), 127) * 2);
        item.tag = tag;
        item.flags = flags;
        entries.push_back({item, target});
    }
    int32 PLUGIN_API getItemCount() override { return static_cast<int32>(entries.size()); }
    tresult PLUGIN_API getItem(int32 i, Item& item, IContextMenuTarget** target) override {
        if (i < 0 || i >= getItemCount()) return kResultFalse;
        // A refused index still counts in getItemCount. With three entries and undeliverable =
        // {1}, the count is 3, index 1 fails and index 2 succeeds, so a caller meets a gap in the
        // middle. The out parameters stay untouched.
        for (int32 u : undeliverable)
            if (u == i) return kResultFalse;
        item = entries[static_cast<size_t>(i)].item;
        if (target) *target = entries[static_cast<size_t>(i)].target;
        return kResultOk;
    }
    tresult PLUGIN_API addItem(const Item& item, IContextMenuTarget* target) override {
        entries.push_back({item, target});
        return kResultOk;
    }
    tresult PLUGIN_API removeItem(const Item&, IContextMenuTarget*) override { return kResultFalse; }
    tresult PLUGIN_API popup(UCoord, UCoord) override { return kResultFalse; }
};

/// A handler with IComponentHandler2, IComponentHandler3 (hands out `menu`) and IUnitHandler.
class ComponentHandler3 : public ComponentHandler2 {
public:
    struct Third : IComponentHandler3 {
        ComponentHandler3* owner;
        tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override { return owner->queryInterface(iid, obj); }
        uint32 PLUGIN_API addRef() override { return owner->addRef(); }
        uint32 PLUGIN_API release() override { return owner->release(); }
        IContextMenu* PLUGIN_API createContextMenu(IPlugView*, const ParamID* id) override {
            // The wider type keeps every 32-bit id apart from the marker: id 0xFFFFFFFF is stored
            // as 4294967295, not as -1.
            owner->menuRequests.push_back(id ? int64_t(*id) : -1);
            // The caller receives a reference to release. The menu is a member handed out again on
            // each request, so its entries persist and menu.refs shows whether the plug-in gave
            // every reference back.
            owner->menu.addRef();
            return &owner->menu;
        }
    } third;
    struct Units : IUnitHandler {
        ComponentHandler3* owner;
        tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override { return owner->queryInterface(iid, obj); }
        uint32 PLUGIN_API addRef() override { return owner->addRef(); }
        uint32 PLUGIN_API release() override { return owner->release(); }
        tresult PLUGIN_API notifyUnitSelection(UnitID) override { return kResultOk; }
        tresult PLUGIN_API notifyProgramListChange(ProgramListID list, int32 program) override {
            std::lock_guard<std::mutex> g(owner->lock);
            owner->programListChanges.emplace_back(list, program);
            return kResultOk;
        }
    } units;
    ContextMenu menu;
    std::vector<int64_t> menuRequests; // parameter id asked for, -1 for none
    std::vector<std::pair<ProgramListID, int32>> programListChanges;
    ComponentHandler3() {
        third.owner = this;
        units.owner = this;
    }
    std::vector<std::pair<ProgramListID, int32>> programListChangesSeen() {
        std::lock_guard<std::mutex> g(lock);
        return programListChanges;
    }

protected:
    // Reached after queryInterface has ruled out FUnknown and IComponentHandler. Ids not matched
    // here pass to ComponentHandler2, which answers its own interface or nulls the pointer.
    tresult answerMore(const TUID iid, void** obj) override {
        if (std::memcmp(iid, IComponentHandler3::iid, 16) == 0) { addRef(); *obj = &third; return kResultOk; }
        if (std::memcmp(iid, IUnitHandler::iid, 16) == 0) { addRef(); *obj = &units; return kResultOk; }
        return ComponentHandler2::answerMore(iid, obj);
    }
};

/// The attributes a host hands to setChannelContextInfos.
class AttributeList : public Host<IAttributeList> {
public:
    // These flags say whether an attribute is present, so a color of 0 or an empty name can be
    // told apart from a missing one.
    bool hasColor = false, hasName = false;
    int64 color = 0;
    std::u16string name;
    tresult PLUGIN_API setInt(AttrID, int64) override { return kResultFalse; }
    tresult PLUGIN_API getInt(AttrID id, int64& v) override {
        if (!hasColor || std::strcmp(id, "channel color") != 0) return kResultFalse;
        v = color;
        return kResultOk;
    }
    tresult PLUGIN_API setFloat(AttrID, double) override { return kResultFalse; }
    tresult PLUGIN_API getFloat(AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString(AttrID, const TChar*) override { return kResultFalse; }
    // The size is in bytes, while the copy is counted in two-byte units including the terminator.
    // A 4-unit name in a 256-byte buffer copies 5 units; a 10-unit name in 8 bytes copies 4 and no
    // terminator.
    tresult PLUGIN_API getString(AttrID id, TChar* out, uint32 bytes) override {
        if (!hasName || std::strcmp(id, "channel name") != 0) return kResultFalse;
        // Like a host that fills the whole buffer without a terminator when the name is long.
        const size_t units = std::min<size_t>(name.size() + 1, bytes / 2);
        std::memcpy(out, name.c_str(), units * 2);
        return kResultOk;
    }
    tresult PLUGIN_API setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }
};

/// A byte stream in memory; reads hand out at most `chunk` bytes per call.
class MemoryStream : public Host<IBStream> {
public:
    // write appends here and leaves pos alone, so data written to a fresh stream can be read from
    // its start without a seek.
    std::string bytes;
    size_t pos = 0;
    int32 chunk = 1 << 30;
    bool failWrites = false;
    int failReadAt = -1; // 0-based read call that fails with an error; -1: none
    int readCalls = 0;

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        // Failed calls count too, so the error happens once: with failReadAt = 1 the second read
        // fails and the third carries on from the same pos.
        if (readCalls++ == failReadAt) return kInternalError;
        // The smallest of request, remainder and chunk wins, and a negative request counts as 0.
        // With 10 bytes left, chunk 4 and requests of 64, successive reads give 4, 4, 2 and then
        // 0. This exercises callers that must loop over short reads.
        const size_t n = std::min<size_t>({static_cast<size_t>(std::max(numBytes, 0)), bytes.size() - pos,
                                           static_cast<size_t>(chunk)});
        std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        if (numBytesRead) *numBytesRead = static_cast<int32>(n);
        // A read of zero bytes reports kResultFalse, with the count set to 0, which is how the end
        // of the stream shows.
        return n > 0 ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
        if (failWrites) return kResultFalse;
        bytes.append(static_cast<const char*>(buffer), static_cast<size_t>(numBytes));
        if (numBytesWritten) *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 p, int32, int64* result) override {
        pos = static_cast<size_t>(p);
        if (result) *result = p;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* p) override {
        if (p) *p = static_cast<int64>(pos);
        return kResultOk;
    }
};

/// One parameter's points for a block.
class ParamQueue final : public Host<IParamValueQueue> {
public:
    ParamID id = 0;
    std::vector<std::pair<int32, ParamValue>> points;
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult PLUGIN_API getPoint(int32 i, int32& offset, ParamValue& v) override {
        if (i < 0 || i >= getPointCount()) return kResultFalse;
        offset = points[static_cast<size_t>(i)].first;
        v = points[static_cast<size_t>(i)].second;
        return kResultOk;
    }
    // Points are kept in the order of the calls, not sorted by offset, and index is the position
    // of the new one.
    tresult PLUGIN_API addPoint(int32 offset, ParamValue v, int32& index) override {
        index = getPointCount();
        points.emplace_back(offset, v);
        return kResultOk;
    }
};

/// Input or output parameter changes. Queues are preallocated so that adding one from the
/// audio path does not allocate.
class ParamChanges : public Host<IParameterChanges> {
public:
    // Room for 64 parameters with 64 points each. A 65th point in one queue would make its vector
    // grow and allocate.
    ParamChanges() : queues(64) { for (auto& q : queues) q.points.reserve(64); }
    // Only the first `used` queues are live; the ones after them wait for reuse and may still
    // carry an old id.
    int32 used = 0;
    std::vector<ParamQueue> queues;
    // Clearing a vector keeps its capacity, so the reserved room serves the next block as well.
    void clear() { for (int32 i = 0; i < used; ++i) queues[static_cast<size_t>(i)].points.clear(); used = 0; }
    int32 PLUGIN_API getParameterCount() override { return used; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 i) override {
        return i >= 0 && i < used ? &queues[static_cast<size_t>(i)] : nullptr;
    }
    // One queue per parameter: adding ids 7, 9 and 7 again gives indexes 0, 1 and 0, with used at
    // 2.
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override {
        for (int32 i = 0; i < used; ++i)
            if (queues[static_cast<size_t>(i)].id == id) { index = i; return &queues[static_cast<size_t>(i)]; }
        // When full, the call returns null instead of growing the vector, which would allocate and
        // invalidate queue pointers already handed out.
        if (used >= static_cast<int32>(queues.size())) return nullptr;
        index = used;
        queues[static_cast<size_t>(used)].id = id;
        return &queues[static_cast<size_t>(used++)];
    }
};

// Keeps events in the order they were added, copying each in and out. A copy still holds whatever
// pointers the original Event held, so the data behind them must outlive its use.
class EventList : public Host<IEventList> {
public:
    std::vector<Event> events;
    int32 PLUGIN_API getEventCount() override { return static_cast<int32>(events.size()); }
    tresult PLUGIN_API getEvent(int32 i, Event& e) override {
        if (i < 0 || i >= getEventCount()) return kResultFalse;
        e = events[static_cast<size_t>(i)];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Event& e) override { events.push_back(e); return kResultOk; }
};

/// A host run loop driven by the test: timers fire when the test calls tick().
class RunLoop : public Host<Linux::IRunLoop> {
public:
    // The interval is only a number that fire compares with its argument; no clock runs here. The
    // handler is held without a reference.
    struct Timer { Linux::ITimerHandler* handler; uint64 interval; };
    std::vector<Timer> timers;
    std::vector<std::pair<Linux::IEventHandler*, int>> handlers;
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* h, Linux::FileDescriptor fd) override {
        handlers.emplace_back(h, fd);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* h) override {
        // Removes every registration of this handler, whatever its descriptor, and reports success
        // even when there was none.
        handlers.erase(std::remove_if(handlers.begin(), handlers.end(), [h](auto& p) { return p.first == h; }), handlers.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval ms) override {
        timers.push_back({h, ms});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* h) override {
        timers.erase(std::remove_if(timers.begin(), timers.end(), [h](auto& t) { return t.handler == h; }), timers.end());
        return kResultOk;
    }
    /// Fires every timer with this interval once.
    void fire(uint64 interval) {
        // A handler may register or unregister timers from onTimer, which would invalidate
        // iteration over the live vector. With the copy, a timer added during the loop waits for
        // the next call.
        const auto copy = timers;
        for (const Timer& t : copy)
            if (t.interval == interval) t.handler->onTimer();
    }
};

} // namespace vh

// Notices for the VST3 host's component handler, held back while a call from the host is in
// progress and delivered later from the adapter's idle round, with no lock of ours held.
//
// A host may hold its own locks while it calls us (Ardour holds one across setState); calling
// back into its component handler from there can wait forever on them. So nothing reaches the
// handler from inside a host call: every notice is queued here and the next idle round (on the
// host's run loop, or the idle thread without one) hands the batch over.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Clap {

struct HostEdit {
    enum Kind : uint8_t { kBegin, kPerform, kEnd } kind;
    uint32_t id;
    double value; // normalized, for kPerform
};

/// What one delivery hands to the host, in this order: the restart flags (merged), the
/// dirty mark, the edits in the order they were made, program list changes, an editor request.
/// The edits come last so that a host which names a preset when the preset selector moves
/// (Ardour) does so after it has re-read the values the preset set.
struct HostNoticeBatch {
    int32_t restartFlags = 0;
    bool dirty = false;
    std::vector<HostEdit> edits;
    std::vector<int32_t> programLists;
    bool openEditor = false;
    bool empty() const { return !restartFlags && !dirty && edits.empty() && programLists.empty() && !openEditor; }
};

/// Any thread may queue; one thread at a time takes. Queueing may allocate (main thread only:
/// the audio path carries its edits through the edit ring).
class HostNotices {
public:
    /// Called after each notice is queued, with no lock of this object held (the adapter wakes
    /// its idle thread); may be null.
    void (*onQueued)() = nullptr;

    void restart(int32_t flags) {
        queue([&] { queued.restartFlags |= flags; });
    }
    void dirty() {
        queue([&] { queued.dirty = true; });
    }
    void edit(HostEdit::Kind kind, uint32_t id, double value = 0.0) {
        queue([&] { queued.edits.push_back({kind, id, value}); });
    }
    void programListChanged(int32_t listId) {
        queue([&] {
            if (std::find(queued.programLists.begin(), queued.programLists.end(), listId) == queued.programLists.end())
                queued.programLists.push_back(listId);
        });
    }
    void openEditor() {
        queue([&] { queued.openEditor = true; });
    }
    /// Something waits for delivery.
    bool pending() const { return any.load(std::memory_order_acquire); }
    /// Everything queued so far; the queue starts empty again.
    HostNoticeBatch take() {
        std::lock_guard<std::mutex> g(lock);
        HostNoticeBatch out;
        std::swap(out, queued);
        any = false;
        return out;
    }
    void clear() { take(); }

private:
    template <class F> void queue(F&& change) {
        {
            std::lock_guard<std::mutex> g(lock);
            change();
            any = true;
        }
        if (onQueued) onQueued();
    }

    std::mutex lock;
    HostNoticeBatch queued;
    std::atomic<bool> any{false};
};

} // namespace Clap

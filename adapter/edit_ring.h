// The lock-free ring that carries the plug-in's edit gestures from the audio path to the
// main thread, where they become beginEdit/performEdit/endEdit calls on the host.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "sdk/clap/clap.h"

namespace Clap {

/// One message: a 64-bit kind and either a parameter id or a copy of the plug-in's event.
struct EditMessage {
    enum Kind : uint64_t { kBegin = 0, kPerform = 1, kEnd = 2 };
    uint64_t kind = kBegin;
    union {
        uint32_t vstId;
        clap_event_param_value event;
    };
    EditMessage() { std::memset(&event, 0, sizeof(event)); }
};
static_assert(sizeof(EditMessage) == 64, "one message per 64-byte slot");

/// Single writer (the process adapter under processSpin, or setActive(false) with no adapter),
/// single reader (the idle round). Fixed storage; nothing allocates after construction.
class EditRing {
public:
    static constexpr uint32_t kSize = 8192;
    /// Performs stop being queued this close to full, so that the begin/end messages which
    /// close gestures still find room when a plug-in floods the ring between two rounds.
    static constexpr uint32_t kGestureReserve = 64;

    /// Writer. False when the message had to be dropped (ring full).
    bool pushBegin(uint32_t vstId) noexcept { return pushId(EditMessage::kBegin, vstId, 1); }
    bool pushEnd(uint32_t vstId) noexcept { return pushId(EditMessage::kEnd, vstId, 1); }
    bool pushPerform(const clap_event_param_value& ev) noexcept {
        const uint32_t w = writeIndex.load(std::memory_order_relaxed);
        if (freeSlots(w) <= kGestureReserve) { ++dropped; return false; }
        EditMessage& m = slots[w];
        m.kind = EditMessage::kPerform;
        std::memcpy(&m.event, &ev, sizeof(ev));
        writeIndex.exchange((w + 1) % kSize, std::memory_order_acq_rel);
        return true;
    }

    /// Reader. Copies the oldest message out; false when the ring is empty.
    bool pop(EditMessage& out) noexcept {
        const uint32_t r = readIndex.load(std::memory_order_relaxed);
        if (r == writeIndex.load(std::memory_order_acquire)) return false;
        std::memcpy(static_cast<void*>(&out), &slots[r], sizeof(EditMessage));
        readIndex.store((r + 1) % kSize, std::memory_order_release);
        return true;
    }

    bool empty() const noexcept {
        return readIndex.load(std::memory_order_acquire) == writeIndex.load(std::memory_order_acquire);
    }
    /// Messages dropped because the ring was full (writer side count, for diagnostics/tests).
    uint32_t droppedCount() const noexcept { return dropped.load(std::memory_order_relaxed); }

private:
    uint32_t freeSlots(uint32_t w) const noexcept {
        const uint32_t r = readIndex.load(std::memory_order_acquire);
        return (r + kSize - w - 1) % kSize; // one slot stays empty to tell full from empty
    }
    bool pushId(uint64_t kind, uint32_t vstId, uint32_t needed) noexcept {
        const uint32_t w = writeIndex.load(std::memory_order_relaxed);
        if (freeSlots(w) < needed) { ++dropped; return false; }
        EditMessage& m = slots[w];
        std::memset(static_cast<void*>(&m), 0, sizeof(m));
        m.kind = kind;
        m.vstId = vstId;
        writeIndex.exchange((w + 1) % kSize, std::memory_order_acq_rel);
        return true;
    }

    EditMessage slots[kSize];
    std::atomic<uint32_t> writeIndex{0};
    std::atomic<uint32_t> readIndex{0};
    std::atomic<uint32_t> dropped{0};
};

} // namespace Clap

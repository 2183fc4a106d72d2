// A fixed single-producer single-consumer ring of small plain values: one thread pushes, one
// pops, neither waits nor allocates. A full ring refuses the push.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

template <class T, uint32_t CAPACITY>
class SpscRing {
    static_assert((CAPACITY & (CAPACITY - 1)) == 0, "a power of two");
    static_assert(std::is_trivially_copyable_v<T>);

public:
    /// Producer. False (the value dropped) when full.
    bool push(const T& v) noexcept {
        const uint32_t w = write_.load(std::memory_order_relaxed);
        if (w - read_.load(std::memory_order_acquire) == CAPACITY) return false;
        slot_[w & (CAPACITY - 1)] = v;
        write_.store(w + 1, std::memory_order_release);
        return true;
    }

    /// Consumer. False when empty.
    bool pop(T& v) noexcept {
        const uint32_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire)) return false;
        v = slot_[r & (CAPACITY - 1)];
        read_.store(r + 1, std::memory_order_release);
        return true;
    }

private:
    T slot_[CAPACITY] = {};
    alignas(64) std::atomic<uint32_t> write_{0};
    alignas(64) std::atomic<uint32_t> read_{0};
};

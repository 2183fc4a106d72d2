// The engine's steady state allocates nothing, also while a control moves and the preamp
// is rebuilt every 256 samples. A counting operator new sees every allocation of this
// binary while the flag is set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "plugin/dsp/hcore.h"

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;

void* counted(std::size_t n, std::size_t align) {
    if (counting) ++allocations;
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align)
                                                 : std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t n) { return counted(n, 0); }
void* operator new[](std::size_t n) { return counted(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return counted(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted(n, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

TEST(Allocation, EngineBlocksAllocateNothingWhileControlsMove) {
    q729::HSetting s;
    s.powerAmp = true;
    s.speaker = true;
    q729::HCore core(48000.0);
    core.setTarget(q729::STANDARD_PARTS, s);
    std::vector<float> buf(512);
    long t = 0;
    auto render = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            for (float& v : buf) v = static_cast<float>(0.3 * std::sin(0.01 * t++));
            core.block(buf.data(), static_cast<int>(buf.size()));
        }
    };
    // Warm-up: the first fade sizes the runner's second set of buffers.
    s.volume = 0.3;
    core.setTarget(q729::STANDARD_PARTS, s);
    render(8);

    counting = true;
    allocations = 0;
    for (int k = 0; k < 40; ++k) {   // every control moving, both EQ branches visited
        s.treble = 0.5 + 0.5 * std::sin(0.3 * k);
        s.volume = 0.5 + 0.4 * std::cos(0.2 * k);
        for (int e = 0; e < 5; ++e) s.eq[e] = 0.5 + 0.5 * std::sin(0.4 * k + e);
        s.inGain = (k & 1) ? 1.0 : 0.2445320496623083;
        s.speaker = (k % 7) < 3;
        core.setTarget(q729::STANDARD_PARTS, s);
        render(1);
    }
    const long seen = allocations;
    counting = false;
    EXPECT_EQ(seen, 0);
}

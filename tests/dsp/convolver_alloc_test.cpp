// The convolver's calls allocate nothing, FFTW's transforms included (some of its plans
// take temporary buffers from the heap). malloc and its kin are counted by interposing them
// in this binary, which FFTW's calls reach too; not under the sanitizers, which bring their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "plugin/dsp/partitioned_convolver.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define Q729_NO_MALLOC_COUNT
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define Q729_NO_MALLOC_COUNT
#endif
#endif

namespace {
thread_local bool countingMalloc = false;
thread_local long mallocs = 0;
} // namespace

#ifndef Q729_NO_MALLOC_COUNT
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
    if (countingMalloc) ++mallocs;
    return __libc_malloc(n);
}
void* calloc(size_t k, size_t n) {
    if (countingMalloc) ++mallocs;
    return __libc_calloc(k, n);
}
void* realloc(void* p, size_t n) {
    if (countingMalloc) ++mallocs;
    return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
    if (countingMalloc) ++mallocs;
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
    if (countingMalloc) ++mallocs;
    return __libc_memalign(a, n);
}
int posix_memalign(void** p, size_t a, size_t n) {
    if (countingMalloc) ++mallocs;
    *p = __libc_memalign(a, n);
    return *p ? 0 : 12; // ENOMEM
}
}
#endif

namespace {

TEST(Allocation, ConvolverCallsAllocateNothing) {
#ifdef Q729_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer's allocator is not counted";
#else
    // 2 s at 192 kHz: every level, the largest partitions many times over.
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> ir(384000), x(20000), y(20000);
    for (float& v : ir) v = d(rng);
    for (float& v : x) v = d(rng);
    q729::PartitionedConvolver c;
    ASSERT_TRUE(c.init(ir.data(), ir.size(), 8192));

    // The check itself must see an allocation: a counter that never counts proves nothing.
    countingMalloc = true;
    mallocs = 0;
    free(malloc(64));
    EXPECT_EQ(mallocs, 1);

    mallocs = 0;
    std::uniform_int_distribution<size_t> sizes(1, 8192);
    for (int round = 0; round < 6; ++round) {
        for (size_t at = 0; at < x.size();) {
            const size_t n = std::min(sizes(rng), x.size() - at);
            c.process(x.data() + at, y.data() + at, n);
            at += n;
        }
        if (round == 2) c.reset();
    }
    countingMalloc = false;
    EXPECT_EQ(mallocs, 0);
#endif
}

} // namespace

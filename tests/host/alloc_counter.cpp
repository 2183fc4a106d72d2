// Test-only replacements of the allocation functions, counting while a thread-local flag is set.
#include "tests/host/alloc_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// AddressSanitizer brings its own malloc family (GCC says so with __SANITIZE_ADDRESS__, clang
// through __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define Q729_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer only through this feature test; with 0 the malloc family below is
// left out and the sanitizer keeps its own.
#define Q729_COUNT_MALLOC 0
#endif
#endif
#ifndef Q729_COUNT_MALLOC
// Reached by GCC without the sanitizer and by clang when the inner feature test is false, since
// both leave the macro undefined.
#define Q729_COUNT_MALLOC 1
#endif

namespace {
// initial-exec TLS never allocates on first access, which matters inside malloc itself.
__attribute__((tls_model("initial-exec"))) thread_local bool tCounting = false;
// Shared by both scope types: opening either one sets it back to 0, which would spoil the figures
// of an enclosing scope.
__attribute__((tls_model("initial-exec"))) thread_local uint64_t tCount = 0;
__attribute__((tls_model("initial-exec"))) thread_local bool tFailing = false;
__attribute__((tls_model("initial-exec"))) thread_local uint64_t tFailFrom = 0;

// Runs before mustFail() in each replacement, so failed attempts are counted as well.
inline void note() noexcept {
    if (tCounting || tFailing) ++tCount;
}

/// True when the allocation just noted must fail.
inline bool mustFail() noexcept { return tFailing && tCount > tFailFrom; }
} // namespace

#if Q729_COUNT_MALLOC
extern "C" {
// glibc's own entry points. Calling malloc by name inside the replacement would recurse into
// itself.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

__attribute__((visibility("default"))) void* malloc(size_t n) {
    note();
    if (mustFail()) return nullptr;
    return __libc_malloc(n);
}
__attribute__((visibility("default"))) void* calloc(size_t k, size_t n) {
    note();
    if (mustFail()) return nullptr;
    return __libc_calloc(k, n);
}
__attribute__((visibility("default"))) void* realloc(void* p, size_t n) {
    note();
    // A refused realloc leaves the old block valid and still owned by the caller, as the C
    // contract requires.
    if (mustFail()) return nullptr;
    return __libc_realloc(p, n);
}
__attribute__((visibility("default"))) void free(void* p) { __libc_free(p); }
}
#endif

namespace {
void* allocate(size_t n) {
#if !Q729_COUNT_MALLOC
    // In other builds std::malloc below lands in the counting malloc, so counting here too would
    // count each new twice.
    note(); // malloc is not ours under the sanitizer: count here instead
    if (mustFail()) throw std::bad_alloc();
#endif
    // new must return a non-null pointer even for size 0, while malloc(0) may return null, which
    // would be taken for exhaustion here.
    if (n == 0) n = 1;
    void* p = std::malloc(n);
    if (!p) throw std::bad_alloc();
    return p;
}

void* allocateAligned(size_t n, std::align_val_t a) {
    // aligned_alloc is not among the functions replaced above, so this path counts itself in both
    // kinds of build.
    note();
    if (mustFail()) throw std::bad_alloc();
    const size_t al = size_t(a);
    // Rounds up to a multiple of the alignment: 100 bytes at 64 gives 163 / 64 * 64 = 128. Size 0
    // rounds to 0, so one full alignment unit is requested instead.
    const size_t rounded = (n + al - 1) / al * al;
    void* p = std::aligned_alloc(al, rounded ? rounded : al);
    if (!p) throw std::bad_alloc();
    return p;
}
} // namespace

__attribute__((visibility("default"))) void* operator new(size_t n) { return allocate(n); }
__attribute__((visibility("default"))) void* operator new[](size_t n) { return allocate(n); }
__attribute__((visibility("default"))) void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
__attribute__((visibility("default"))) void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
__attribute__((visibility("default"))) void* operator new(size_t n, std::align_val_t a) {
    return allocateAligned(n, a);
}
__attribute__((visibility("default"))) void* operator new[](size_t n, std::align_val_t a) {
    return allocateAligned(n, a);
}
__attribute__((visibility("default"))) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((visibility("default"))) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((visibility("default"))) void operator delete(void* p, size_t) noexcept { std::free(p); }
__attribute__((visibility("default"))) void operator delete[](void* p, size_t) noexcept { std::free(p); }
// Memory from aligned_alloc is released with plain free, so the aligned forms need no path of
// their own.
__attribute__((visibility("default"))) void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
__attribute__((visibility("default"))) void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
__attribute__((visibility("default"))) void operator delete(void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace th {

AllocScope::AllocScope() noexcept {
    tCount = 0;
    tCounting = true;
}

// Leaves the count as it is; only opening a scope resets it.
AllocScope::~AllocScope() { tCounting = false; }

uint64_t AllocScope::count() const noexcept { return tCount; }

AllocFailScope::AllocFailScope(uint64_t from) noexcept {
    tCount = 0;
    tFailFrom = from;
    tFailing = true;
}

AllocFailScope::~AllocFailScope() { tFailing = false; }

uint64_t AllocFailScope::attempts() const noexcept { return tCount; }

bool countsMalloc() noexcept { return Q729_COUNT_MALLOC != 0; }

} // namespace th

// Counts heap allocations made on the current thread while a scope is open, including those
// of a dlopen'ed module. Linking this file replaces operator new/delete and (outside
// sanitizer builds) malloc/calloc/realloc/free for the whole executable; the executable must
// export them (CMake ENABLE_EXPORTS) so that the module's calls reach the replacements.
//
//   th::AllocScope scope;        // starts counting on this thread
//   plug.process(...);
//   EXPECT_EQ(scope.count(), 0u);
#pragma once

#include <cstdint>

namespace th {

class AllocScope {
public:
    AllocScope() noexcept;
    ~AllocScope();
    AllocScope(const AllocScope&) = delete;
    AllocScope& operator=(const AllocScope&) = delete;

    /// Allocations (new, malloc, calloc, realloc) on this thread since the scope opened.
    uint64_t count() const noexcept;
};

/// While open, every allocation on this thread from the `from`-th one on (0-based, counted
/// from the scope's start) fails: operator new throws std::bad_alloc, malloc returns null.
/// For testing answers under memory exhaustion. Do not nest with AllocScope.
class AllocFailScope {
public:
    explicit AllocFailScope(uint64_t from) noexcept;
    ~AllocFailScope();
    AllocFailScope(const AllocFailScope&) = delete;
    AllocFailScope& operator=(const AllocFailScope&) = delete;
    /// Allocations attempted so far in this scope (failed ones included).
    uint64_t attempts() const noexcept;
};

/// True when malloc and friends are counted too (false under AddressSanitizer, which owns them;
/// operator new is counted either way).
bool countsMalloc() noexcept;

} // namespace th

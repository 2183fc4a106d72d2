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

/// True when malloc and friends are counted too (false under AddressSanitizer, which owns them;
/// operator new is counted either way).
bool countsMalloc() noexcept;

} // namespace th

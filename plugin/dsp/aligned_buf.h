// A growable, zero-filled array of doubles aligned for the widest vector unit (64 bytes).
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace aor {

/// Owns `cap` doubles at a 64-byte boundary. resize() keeps the storage when it is large
/// enough, so repeated use at one size allocates once.
class AlignedBuf {
public:
    AlignedBuf() = default;
    AlignedBuf(const AlignedBuf&) = delete;
    AlignedBuf& operator=(const AlignedBuf&) = delete;
    AlignedBuf(AlignedBuf&& o) noexcept { swap(o); }
    AlignedBuf& operator=(AlignedBuf&& o) noexcept { swap(o); return *this; }
    ~AlignedBuf() { release(); }

    void swap(AlignedBuf& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(size_, o.size_);
        std::swap(cap_, o.cap_);
    }

    /// Sets the size to `count` zeros. Allocates only when the capacity is too small;
    /// throws std::bad_alloc when that fails.
    void assignZeros(size_t count) {
        if (count > cap_) {
            const size_t bytes = ((count * sizeof(double) + 63) / 64) * 64;
            void* q = ::operator new(bytes, ALIGN); // throws std::bad_alloc
            release();
            p_ = static_cast<double*>(q);
            cap_ = bytes / sizeof(double);
        }
        size_ = count;
        if (count) std::memset(p_, 0, count * sizeof(double));
    }
    void zero() noexcept { if (size_) std::memset(p_, 0, size_ * sizeof(double)); }

    double* data() noexcept { return p_; }
    const double* data() const noexcept { return p_; }
    size_t size() const noexcept { return size_; }
    double& operator[](size_t i) noexcept { return p_[i]; }
    const double& operator[](size_t i) const noexcept { return p_[i]; }

private:
    static constexpr std::align_val_t ALIGN{64};
    void release() noexcept {
        if (p_) ::operator delete(p_, ALIGN);
        p_ = nullptr;
        size_ = cap_ = 0;
    }

    double* p_ = nullptr;
    size_t size_ = 0;
    size_t cap_ = 0;
};

} // namespace aor

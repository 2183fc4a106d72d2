// LU factorisation of a nodal matrix with partial pivoting, and solves for many
// right-hand sides at once. Keeps track of the structurally non-zero entries so that the
// work follows the sparsity of a circuit rather than the matrix size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace aor {

/// Square matrix of size S, row-major. Fill with add()/set() after reset(), then factor()
/// once and solve() any number of times. Allocates only when S grows.
class NodalLu {
public:
    /// S×S zeros; keeps the storage.
    void reset(int size);

    void add(int r, int c, double v) noexcept {
        M_[static_cast<std::size_t>(r) * S_ + c] += v;
        mark(r, c);
    }
    void set(int r, int c, double v) noexcept {
        M_[static_cast<std::size_t>(r) * S_ + c] = v;
        mark(r, c);
    }

    /// In place, partial pivoting: the pivot of column j is the first row at or below j with
    /// the largest magnitude; rows with a zero multiplier are left untouched. No check for
    /// a zero pivot: a singular matrix yields non-finite solutions.
    void factor() noexcept;

    /// Solves in place for the W columns of X (S rows of W, row-major; W a multiple of 8).
    void solve(double* X, int W) const noexcept;

    int size() const noexcept { return S_; }
    double at(int r, int c) const noexcept { return M_[static_cast<std::size_t>(r) * S_ + c]; }

private:
    // Structure masks exist only while S fits one 64-bit word; larger matrices are scanned.
    bool masked() const noexcept { return S_ <= 64; }
    void mark(int r, int c) noexcept {
        if (masked()) {
            rowMask_[r] |= uint64_t{1} << c;
            colMask_[c] |= uint64_t{1} << r;
        }
    }
    void factorMasked() noexcept;
    void factorDense() noexcept;

    int S_ = 0;
    std::vector<double> M_;
    std::vector<int> piv_;
    std::vector<int> work_;
    std::vector<uint64_t> rowMask_; // bit c of row r: entry (r, c) may be non-zero
    std::vector<uint64_t> colMask_; // bit r of column c: the same, by column
};

} // namespace aor

// Placeholder: direct-form convolution over a ring of past input. Exact, slow.
#include "plugin/dsp/partitioned_convolver.h"

#include <algorithm>
#include <new>
#include <vector>

namespace q729 {

struct PartitionedConvolver::Impl {
    std::vector<float> ir;
    std::vector<float> hist; // past input, ring of ir.size()
    size_t pos = 0;
};

PartitionedConvolver::PartitionedConvolver() = default;
PartitionedConvolver::~PartitionedConvolver() = default;

bool PartitionedConvolver::init(const float* ir, size_t length, size_t /*maxBlock*/) {
    if (!ir || length == 0) return false;
    auto impl = std::unique_ptr<Impl>(new (std::nothrow) Impl);
    if (!impl) return false;
    try {
        impl->ir.assign(ir, ir + length);
        impl->hist.assign(length, 0.0f);
    } catch (...) {
        return false;
    }
    impl_ = std::move(impl);
    return true;
}

void PartitionedConvolver::process(const float* in, float* out, size_t n) noexcept {
    if (!impl_) {
        for (size_t i = 0; i < n; ++i) out[i] = 0.0f;
        return;
    }
    Impl& s = *impl_;
    const size_t L = s.ir.size();
    for (size_t i = 0; i < n; ++i) {
        s.hist[s.pos] = in[i];
        double acc = 0.0;
        size_t k = s.pos;
        for (size_t j = 0; j < L; ++j) {
            acc += double(s.ir[j]) * double(s.hist[k]);
            k = k == 0 ? L - 1 : k - 1;
        }
        out[i] = float(acc);
        s.pos = s.pos + 1 == L ? 0 : s.pos + 1;
    }
}

void PartitionedConvolver::reset() noexcept {
    if (!impl_) return;
    std::fill(impl_->hist.begin(), impl_->hist.end(), 0.0f);
    impl_->pos = 0;
}

size_t PartitionedConvolver::length() const noexcept { return impl_ ? impl_->ir.size() : 0; }

} // namespace q729

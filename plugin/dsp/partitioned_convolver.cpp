// Non-uniform partitioned convolution with no latency.
//
// The response is cut into a direct-form head and levels of uniform partitions whose size
// grows along the response:
//
//   head   ir[0, 128)        direct form
//   level  ir[128, 1024)     128-frame partitions, FFT 256, done at every 128-frame boundary
//   level  ir[1024, 4096)    512-frame partitions, FFT 1024
//   level  ir[4096, end)     2048-frame partitions, FFT 4096
//
// Input is gathered in 128-frame base blocks. Each level runs overlap-save with a frequency-
// domain delay line. A level of size N above the first starts at 2N into the response, so
// the block it has just gathered is due at the output only one block later: its work
// (forward FFT, products, inverse FFT) is spread over the N/128 base blocks of that block,
// and the worst call stays close to the mean. The first level starts at 128 and is done at
// once, since its result is due with the next base block; the head covers the current one.
// The largest partition is kept at 2048 so that no single transform makes a call of a few
// frames at 192 kHz miss its time.
#include "plugin/dsp/partitioned_convolver.h"

#include <dlfcn.h>
#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace q729 {

namespace {

constexpr size_t HEAD = 128;                       // base block and head length
constexpr size_t LEVEL_SIZES[] = {128, 512, 2048}; // partition sizes, in order
constexpr size_t LEVELS = sizeof(LEVEL_SIZES) / sizeof(LEVEL_SIZES[0]);

// The timing holds when the first level is one base block, each later one starts at twice
// its size on a whole partition of the level before, and has room in its schedule for its
// two transforms and at least one step of products between them.
constexpr bool levelsFit() {
    if (LEVEL_SIZES[0] != HEAD) return false;
    size_t start = HEAD;
    for (size_t l = 1; l < LEVELS; ++l) {
        const size_t n = LEVEL_SIZES[l];
        if (n % HEAD || 2 * n <= start || (2 * n - start) % LEVEL_SIZES[l - 1]) return false;
        if (n / HEAD <= 2 * l) return false;
        start = 2 * n;
    }
    return true;
}
static_assert(levelsFit());

// FFTW's planner is one for the whole process, shared with the host and any other plug-in
// that uses FFTW, and instances build on their own threads. FFTW's own lock, once installed,
// serialises every plan made or destroyed in the process, not only ours. It is installed when
// the module is loaded: a planner call already under way while the lock goes in would
// release it without having taken it. The lock's code lives in libfftw3f_threads and FFTW
// keeps calling it after this module is unloaded, so that library stays for good.
std::once_flag plannerOnce;
void threadSafePlanner() {
    std::call_once(plannerOnce, [] {
        fftwf_make_planner_thread_safe();
        if (void* lib = dlopen("libfftw3f_threads.so.3", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(lib);
    });
}
[[maybe_unused]] const bool plannerLockedAtLoad = (threadSafePlanner(), true);

struct FftwFree {
    void operator()(void* p) const noexcept { fftwf_free(p); }
};
using Buf = std::unique_ptr<float[], FftwFree>;

Buf zeroed(size_t n) {
    Buf b(static_cast<float*>(fftwf_malloc(n * sizeof(float))));
    if (b) std::memset(b.get(), 0, n * sizeof(float));
    return b;
}

} // namespace

// Multi-versioned at load time like the engine's other loops. Defined before any call:
// clang takes a function as multi-versioned only if no call to it came first.

// a += x·h over m bins (a multiple of 16) of split complex spectra, for `parts` partitions
// from `first`: x and h step by 2m floats per partition (re, then im), x's index counting
// back from `slot` in a ring of ringLen. 16 bins at a time stay in registers over all the
// partitions, so the sums are loaded and stored once.
__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
void convolverMac(float* __restrict ar, float* __restrict ai, const float* __restrict fdl, size_t slot,
                  size_t ringLen, const float* __restrict h, size_t first, size_t parts, size_t m) noexcept {
    constexpr size_t W = 16;
    const size_t stride = 2 * m;
    for (size_t i0 = 0; i0 < m; i0 += W) {
        float sr[W], si[W];
        for (size_t i = 0; i < W; ++i) {
            sr[i] = ar[i0 + i];
            si[i] = ai[i0 + i];
        }
        size_t k = (slot + ringLen - first % ringLen) % ringLen;
        for (size_t p = first; p < first + parts; ++p) {
            const float* __restrict xr = fdl + k * stride + i0;
            const float* __restrict xi = xr + m;
            const float* __restrict hr = h + p * stride + i0;
            const float* __restrict hi = hr + m;
            for (size_t i = 0; i < W; ++i) {
                sr[i] += xr[i] * hr[i] - xi[i] * hi[i];
                si[i] += xr[i] * hi[i] + xi[i] * hr[i];
            }
            k = k == 0 ? ringLen - 1 : k - 1;
        }
        for (size_t i = 0; i < W; ++i) {
            ar[i0 + i] = sr[i];
            ai[i0 + i] = si[i];
        }
    }
}

// W outputs of the head from i0 on, held in registers over all the taps. With few outputs
// the taps go to four partial sums, so that enough multiply-adds are independent to overlap.
// Inlined into the multi-versioned caller below.
template <size_t W>
[[gnu::always_inline]] inline void headOutputs(float* __restrict y, const float* __restrict acc,
                                               const float* __restrict h, const float* __restrict x,
                                               size_t i0) noexcept {
    if constexpr (W >= 64) {
        float s[W];
        for (size_t i = 0; i < W; ++i) s[i] = acc[i0 + i];
        for (size_t j = 0; j < HEAD; ++j) {
            const float c = h[j];
            const float* __restrict xs = x + i0 - j;
            for (size_t i = 0; i < W; ++i) s[i] += c * xs[i];
        }
        for (size_t i = 0; i < W; ++i) y[i0 + i] = s[i];
    } else {
        float s0[W] = {}, s1[W] = {}, s2[W] = {}, s3[W] = {};
        for (size_t j = 0; j < HEAD; j += 4) {
            const float c0 = h[j], c1 = h[j + 1], c2 = h[j + 2], c3 = h[j + 3];
            const float* __restrict x0 = x + i0 - j;
            const float* __restrict x1 = x0 - 1;
            const float* __restrict x2 = x0 - 2;
            const float* __restrict x3 = x0 - 3;
            for (size_t i = 0; i < W; ++i) {
                s0[i] += c0 * x0[i];
                s1[i] += c1 * x1[i];
                s2[i] += c2 * x2[i];
                s3[i] += c3 * x3[i];
            }
        }
        for (size_t i = 0; i < W; ++i) y[i0 + i] = acc[i0 + i] + ((s0[i] + s1[i]) + (s2[i] + s3[i]));
    }
}

// y[i] = acc[i] + Σj h[j]·x[i - j] for i < m, j < HEAD: the head in direct form, in stretches
// of 64 and 16 outputs, and the last few one tap at a time over memory.
__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
void convolverHead(float* __restrict y, const float* __restrict acc, const float* __restrict h,
                   const float* __restrict x, size_t m) noexcept {
    size_t i0 = 0;
    for (; i0 + 64 <= m; i0 += 64) headOutputs<64>(y, acc, h, x, i0);
    for (; i0 + 16 <= m; i0 += 16) headOutputs<16>(y, acc, h, x, i0);
    for (size_t i = i0; i < m; ++i) y[i] = acc[i];
    for (size_t j = 0; j < HEAD; ++j) {
        const float c = h[j];
        const float* __restrict xs = x - j;
        for (size_t i = i0; i < m; ++i) y[i] += c * xs[i];
    }
}

namespace {

// One level of uniform partitions of size n, FFT size 2n, starting at `offset` into the
// response. Spectra are split (re then im), m = n + 1 rounded up to whole vectors.
struct Level {
    size_t n = 0, m = 0, parts = 0, offset = 0;
    size_t steps = 1;                    // base blocks per level block
    size_t fftStep = 0, ifftStep = 0;    // where in those the transforms run
    Buf h;                               // parts spectra of the response, pre-scaled
    Buf fdl;                             // parts spectra of past input blocks (a ring)
    Buf acc;                             // the sum of products being built
    Buf window;                          // 2n: previous and current input block
    Buf gather;                          // n: the input block being gathered
    Buf y;                               // 2n: inverse transform
    std::unique_ptr<fftwf_complex[], FftwFree> bins; // n + 1: FFTW's interleaved spectrum
    Buf ready, playing;                  // n each: next block's output, this block's output
    size_t slot = 0;                     // newest entry of fdl
    size_t filled = 0;                   // entries written since the last reset
    fftwf_plan fwd = nullptr, inv = nullptr;
    std::vector<size_t> macFrom;         // partitions multiplied at step s: [macFrom[s], macFrom[s+1])

    size_t stride() const noexcept { return 2 * m; }

    ~Level() {
        if (fwd) fftwf_destroy_plan(fwd);
        if (inv) fftwf_destroy_plan(inv);
    }

    // The delay line (megabytes for a long response) is not cleared: entries from before
    // are simply not used until new ones have replaced them.
    void clear() noexcept {
        std::memset(acc.get(), 0, stride() * sizeof(float));
        std::memset(window.get(), 0, 2 * n * sizeof(float));
        std::memset(y.get(), 0, 2 * n * sizeof(float));
        if (gather) std::memset(gather.get(), 0, n * sizeof(float));
        if (ready) std::memset(ready.get(), 0, n * sizeof(float));
        if (playing) std::memset(playing.get(), 0, n * sizeof(float));
        slot = 0;
        filled = 0;
    }

    // FFTW's interleaved transforms are the quicker ones; the products run on split
    // spectra, so a transform's result is split once (and a sum joined once).
    void forward(const float* in, float* spectrum) noexcept {
        fftwf_execute_dft_r2c(fwd, const_cast<float*>(in), bins.get());
        for (size_t i = 0; i <= n; ++i) {
            spectrum[i] = bins[i][0];
            spectrum[m + i] = bins[i][1];
        }
    }
    void inverse() noexcept {
        const float* re = acc.get();
        const float* im = re + m;
        for (size_t i = 0; i <= n; ++i) {
            bins[i][0] = re[i];
            bins[i][1] = im[i];
        }
        fftwf_execute_dft_c2r(inv, bins.get(), y.get());
    }

    void newSpectrum(const float* in) noexcept {
        slot = slot + 1 == parts ? 0 : slot + 1;
        filled = std::min(filled + 1, parts);
        forward(in, fdl.get() + slot * stride());
        std::memset(acc.get(), 0, stride() * sizeof(float));
    }
    void multiply(size_t first, size_t count) noexcept {
        count = std::min(first + count, filled) - std::min(first, filled);
        if (count) convolverMac(acc.get(), acc.get() + m, fdl.get(), slot, parts, h.get(), first, count, m);
    }

    bool build(const float* ir, size_t length, size_t levelIndex, float* scratch);
};

// Allocates, plans and transforms the response's partitions. scratch holds 2n floats.
bool Level::build(const float* ir, size_t length, size_t levelIndex, float* scratch) {
    m = (n + 1 + 15) & ~size_t(15);
    h = zeroed(parts * stride());
    fdl = zeroed(parts * stride());
    acc = zeroed(stride());
    window = zeroed(2 * n);
    y = zeroed(2 * n);
    bins.reset(static_cast<fftwf_complex*>(fftwf_malloc((n + 1) * sizeof(fftwf_complex))));
    if (!h || !fdl || !acc || !window || !y || !bins) return false;
    if (levelIndex > 0) {
        gather = zeroed(n);
        ready = zeroed(n);
        playing = zeroed(n);
        if (!gather || !ready || !playing) return false;
    }
    threadSafePlanner();
    fwd = fftwf_plan_dft_r2c_1d(static_cast<int>(2 * n), window.get(), bins.get(), FFTW_ESTIMATE);
    inv = fftwf_plan_dft_c2r_1d(static_cast<int>(2 * n), bins.get(), y.get(), FFTW_ESTIMATE);
    if (!fwd || !inv) return false;

    // Scaled by 1/2n here, since FFTW's pair of transforms multiplies by 2n.
    const float scale = 1.0f / static_cast<float>(2 * n);
    for (size_t p = 0; p < parts; ++p) {
        const size_t from = offset + p * n;
        const size_t count = std::min(n, length - from);
        for (size_t i = 0; i < count; ++i) scratch[i] = ir[from + i] * scale;
        std::fill(scratch + count, scratch + 2 * n, 0.0f);
        forward(scratch, h.get() + p * stride());
    }

    // The schedule: a level above the first transforms at step levelIndex - 1 and back at
    // the mirror step, so the levels' transforms fall on different base blocks; the
    // products are spread over the steps between.
    steps = n / HEAD;
    macFrom.assign(steps + 1, 0);
    if (levelIndex == 0) {
        macFrom[1] = parts;
        return true;
    }
    fftStep = levelIndex - 1;
    ifftStep = steps - levelIndex;
    const size_t between = ifftStep - fftStep - 1;
    for (size_t s = 0; s <= steps; ++s) {
        const size_t k = s <= fftStep ? 0 : std::min(s - fftStep - 1, between);
        macFrom[s] = parts * k / between;
    }
    return true;
}

} // namespace

struct PartitionedConvolver::Impl {
    size_t length = 0;
    alignas(64) float head[HEAD] = {};
    Buf hist;                // 2·HEAD: previous base block, current base block
    alignas(64) float tail[HEAD] = {}; // the levels' output for the current base block
    size_t fill = 0;         // frames of the current base block already in
    size_t start = 0;        // fill after a reset: the grid's phase (setPhase)
    size_t blocks = 0;       // base blocks completed
    Level levels[LEVELS];
    size_t levelCount = 0;

    void endOfBlock() noexcept;
};

// Runs at each full base block: the first level at once, a step of each larger one, and
// this block's output from every level for the next base block.
void PartitionedConvolver::Impl::endOfBlock() noexcept {
    ++blocks;
    const float* block = hist.get() + HEAD;
    std::fill(tail, tail + HEAD, 0.0f);
    for (size_t l = 0; l < levelCount; ++l) {
        Level& v = levels[l];
        if (l == 0) {
            v.newSpectrum(hist.get());
            v.multiply(0, v.parts);
            v.inverse();
            for (size_t i = 0; i < HEAD; ++i) tail[i] += v.y[HEAD + i];
            continue;
        }
        const size_t s = blocks % v.steps;
        const size_t at = (s == 0 ? v.steps : s) - 1;
        std::memcpy(v.gather.get() + at * HEAD, block, HEAD * sizeof(float));
        if (s == 0) {
            std::memcpy(v.window.get(), v.window.get() + v.n, v.n * sizeof(float));
            std::memcpy(v.window.get() + v.n, v.gather.get(), v.n * sizeof(float));
            std::swap(v.ready, v.playing);
        }
        if (s == v.fftStep) v.newSpectrum(v.window.get());
        v.multiply(v.macFrom[s], v.macFrom[s + 1] - v.macFrom[s]);
        if (s == v.ifftStep) {
            v.inverse();
            std::memcpy(v.ready.get(), v.y.get() + v.n, v.n * sizeof(float));
        }
        const float* out = v.playing.get() + s * HEAD;
        for (size_t i = 0; i < HEAD; ++i) tail[i] += out[i];
    }
    std::memcpy(hist.get(), block, HEAD * sizeof(float));
}

PartitionedConvolver::PartitionedConvolver() = default;
PartitionedConvolver::~PartitionedConvolver() = default;

bool PartitionedConvolver::init(const float* ir, size_t length, size_t /*maxBlock*/) {
    if (!ir || length == 0) return false;
    try {
        auto impl = std::make_unique<Impl>();
        impl->length = length;
        std::copy(ir, ir + std::min(length, HEAD), impl->head);
        impl->hist = zeroed(2 * HEAD);
        if (!impl->hist) return false;

        // Each level ends where the next, twice its size, must start.
        size_t at = HEAD;
        for (size_t l = 0; l < LEVELS && at < length; ++l) {
            Level& v = impl->levels[impl->levelCount++];
            v.n = LEVEL_SIZES[l];
            v.offset = at;
            const size_t end = l + 1 < LEVELS ? 2 * LEVEL_SIZES[l + 1] : length;
            const size_t span = std::min(end, length) - at;
            v.parts = (span + v.n - 1) / v.n;
            at += v.parts * v.n;
        }
        const size_t largest = impl->levelCount ? impl->levels[impl->levelCount - 1].n : 0;
        Buf scratch = zeroed(2 * std::max<size_t>(largest, 1));
        if (!scratch) return false;
        for (size_t l = 0; l < impl->levelCount; ++l)
            if (!impl->levels[l].build(ir, length, l, scratch.get())) return false;
        impl_ = std::move(impl);
        return true;
    } catch (...) {
        return false;
    }
}

void PartitionedConvolver::process(const float* in, float* out, size_t n) noexcept {
    if (!impl_) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    Impl& s = *impl_;
    alignas(64) float y[HEAD];
    while (n > 0) {
        const size_t m = std::min(n, HEAD - s.fill);
        float* x = s.hist.get() + HEAD + s.fill;
        std::memcpy(x, in, m * sizeof(float)); // before out is written: they may be one buffer
        convolverHead(y, s.tail + s.fill, s.head, x, m);
        std::memcpy(out, y, m * sizeof(float));
        s.fill += m;
        in += m;
        out += m;
        n -= m;
        if (s.fill == HEAD) {
            s.fill = 0;
            s.endOfBlock();
        }
    }
}

void PartitionedConvolver::reset() noexcept {
    if (!impl_) return;
    Impl& s = *impl_;
    std::memset(s.hist.get(), 0, 2 * HEAD * sizeof(float));
    std::fill(s.tail, s.tail + HEAD, 0.0f);
    s.fill = s.start;
    s.blocks = 0;
    for (size_t l = 0; l < s.levelCount; ++l) s.levels[l].clear();
}

size_t PartitionedConvolver::phase() const noexcept { return impl_ ? impl_->fill : 0; }

void PartitionedConvolver::setPhase(size_t frames) noexcept {
    if (!impl_) return;
    Impl& s = *impl_;
    const bool fresh = s.blocks == 0 && s.fill == s.start; // only zeros so far: nothing to move
    s.start = frames % HEAD;
    if (fresh) s.fill = s.start;
}

size_t PartitionedConvolver::length() const noexcept { return impl_ ? impl_->length : 0; }

} // namespace q729

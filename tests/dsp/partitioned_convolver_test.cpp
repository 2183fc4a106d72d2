// The cabinet's convolver against direct convolution in double precision: response lengths
// on both sides of each partition boundary, constant and varying call sizes, no latency,
// reset, in-place calls and refused responses.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "plugin/dsp/partitioned_convolver.h"

namespace {

using q729::PartitionedConvolver;

std::vector<float> noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

// Call sizes: a constant, or (0) pseudo-random sizes from 1 to 8192.
std::vector<size_t> callSizes(size_t total, size_t constant) {
    std::vector<size_t> sizes;
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> d(1, 8192);
    for (size_t done = 0; done < total;) {
        size_t n = constant ? constant : d(rng);
        // Small calls too: every third one is short.
        if (!constant && sizes.size() % 3 == 2) n = 1 + n % 97;
        n = std::min(n, total - done);
        sizes.push_back(n);
        done += n;
    }
    return sizes;
}

std::vector<float> run(PartitionedConvolver& c, const std::vector<float>& x, const std::vector<size_t>& sizes) {
    std::vector<float> y(x.size());
    size_t at = 0;
    for (size_t n : sizes) {
        c.process(x.data() + at, y.data() + at, n);
        at += n;
    }
    return y;
}

// Worst error at the checked outputs against their RMS, in dB.
double errorDb(const std::vector<float>& y, const std::vector<double>& ref, const std::vector<size_t>& at) {
    double worst = 0.0, power = 0.0;
    for (size_t k = 0; k < at.size(); ++k) {
        worst = std::max(worst, std::fabs(double(y[at[k]]) - ref[k]));
        power += ref[k] * ref[k];
    }
    const double rms = std::sqrt(power / double(at.size()));
    return 20.0 * std::log10(std::max(worst, 1e-30) / rms);
}

TEST(PartitionedConvolver, EqualsDirectConvolutionForEveryLengthAndCallPattern) {
    // Lengths at the head and at each level boundary, a 200 ms response at 48 kHz, and one of
    // 2 s at 48 kHz that reaches the largest partitions many times over.
    const size_t lengths[] = {1, 2, 63, 64, 65, 127, 128, 129, 1023, 1025, 4096, 4097, 9600, 96007};
    const size_t patterns[] = {1, 32, 64, 512, 8192, 0};
    for (size_t len : lengths) {
        const std::vector<float> ir = noise(len, uint32_t(len));
        const size_t total = std::max<size_t>(len, 4096) + 20000;
        const std::vector<float> x = noise(total, 99);
        // Outputs to check: all of them while that stays cheap, else the first few
        // thousand and a spread of the rest.
        std::vector<size_t> at;
        const size_t stride = total * len <= 50'000'000 ? 1 : 61;
        for (size_t i = 0; i < total; i += (i < 4096 ? 1 : stride)) at.push_back(i);
        std::vector<double> ref(at.size());
        for (size_t k = 0; k < at.size(); ++k) {
            double acc = 0.0;
            for (size_t j = 0; j < len && j <= at[k]; ++j) acc += double(ir[j]) * double(x[at[k] - j]);
            ref[k] = acc;
        }
        for (size_t pattern : patterns) {
            SCOPED_TRACE(testing::Message() << "length " << len << ", calls of " << (pattern ? std::to_string(pattern) : "1..8192"));
            PartitionedConvolver c;
            ASSERT_TRUE(c.init(ir.data(), len, 8192));
            EXPECT_EQ(c.length(), len);
            const double e = errorDb(run(c, x, callSizes(total, pattern)), ref, at);
            EXPECT_LT(e, -100.0);
        }
    }
}

TEST(PartitionedConvolver, AnImpulseGivesTheResponseFromTheFirstSample) {
    const std::vector<float> ir = noise(5000, 3);
    std::vector<float> x(6000, 0.0f);
    x[0] = 1.0f;
    PartitionedConvolver c;
    ASSERT_TRUE(c.init(ir.data(), ir.size(), 512));
    const std::vector<float> y = run(c, x, callSizes(x.size(), 7));
    EXPECT_EQ(y[0], ir[0]);
    for (size_t i = 0; i < ir.size(); ++i) ASSERT_NEAR(y[i], ir[i], 1e-5) << i;
    for (size_t i = ir.size(); i < y.size(); ++i) ASSERT_NEAR(y[i], 0.0f, 1e-5) << i;
}

TEST(PartitionedConvolver, ResetStartsFromSilenceAndInPlaceCallsMatch) {
    const std::vector<float> ir = noise(9600, 5);
    const std::vector<float> x = noise(30000, 6);
    const std::vector<size_t> sizes = callSizes(x.size(), 0);
    PartitionedConvolver fresh, used;
    ASSERT_TRUE(fresh.init(ir.data(), ir.size(), 8192));
    ASSERT_TRUE(used.init(ir.data(), ir.size(), 8192));
    const std::vector<float> expect = run(fresh, x, sizes);

    // Stop in the middle of a base block and of every level's schedule, then reset.
    std::vector<float> junk = noise(12345, 8);
    run(used, junk, callSizes(junk.size(), 0));
    used.reset();
    // In place: the input buffer becomes the output.
    std::vector<float> buf = x;
    size_t at = 0;
    for (size_t n : sizes) {
        used.process(buf.data() + at, buf.data() + at, n);
        at += n;
    }
    EXPECT_EQ(buf, expect);
}

TEST(PartitionedConvolver, EveryGridPhaseGivesTheSameConvolutionAndResetKeepsIt) {
    // Convolvers running side by side are put at different phases of their block grid; the
    // output must not notice, from the first sample on and after a reset.
    const std::vector<float> ir = noise(9600, 21);
    const std::vector<float> x = noise(30000, 22);
    const std::vector<size_t> sizes = callSizes(x.size(), 0);
    PartitionedConvolver plain;
    ASSERT_TRUE(plain.init(ir.data(), ir.size(), 8192));
    const std::vector<float> y0 = run(plain, x, sizes);
    std::vector<double> ref(y0.begin(), y0.end());
    std::vector<size_t> at(x.size());
    for (size_t i = 0; i < at.size(); ++i) at[i] = i;
    for (size_t phase : {1, 32, 96, 127, 128 + 64}) {
        SCOPED_TRACE(testing::Message() << "phase " << phase);
        PartitionedConvolver c;
        ASSERT_TRUE(c.init(ir.data(), ir.size(), 8192));
        c.setPhase(phase);
        EXPECT_EQ(c.phase(), phase % 128);
        const std::vector<float> y = run(c, x, sizes);
        EXPECT_EQ(y[0], y0[0]);
        EXPECT_LT(errorDb(y, ref, at), -100.0);
        c.reset();
        EXPECT_EQ(c.phase(), phase % 128);
        EXPECT_EQ(run(c, x, sizes), y);
    }
}

TEST(PartitionedConvolver, BuildsOnSeveralThreadsWhileTheHostPlansItsOwnTransforms) {
    // Instances build on their own worker threads, and a host may use FFTW's planner at the
    // same time (Ardour does, for its analysis windows): every convolver must come out whole.
    const std::vector<float> ir = noise(5000, 11);
    std::atomic<bool> done{false};
    std::thread host([&] {
        float* buf = fftwf_alloc_real(4096);
        fftwf_complex* bins = fftwf_alloc_complex(2049);
        for (int n = 16; !done; n = n >= 4096 ? 16 : n + 2) {
            fftwf_plan p = fftwf_plan_dft_r2c_1d(n, buf, bins, FFTW_ESTIMATE);
            fftwf_destroy_plan(p);
        }
        fftwf_free(bins);
        fftwf_free(buf);
    });
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            std::vector<float> x(5200, 0.0f);
            x[0] = 1.0f;
            for (int k = 0; k < 8; ++k) {
                PartitionedConvolver c;
                if (!c.init(ir.data(), ir.size(), 512)) {
                    ++wrong;
                    continue;
                }
                const std::vector<float> y = run(c, x, callSizes(x.size(), 300));
                for (size_t i = 0; i < ir.size(); ++i)
                    if (std::fabs(y[i] - ir[i]) > 1e-5f) {
                        ++wrong;
                        break;
                    }
            }
        });
    for (std::thread& w : workers) w.join();
    done = true;
    host.join();
    EXPECT_EQ(wrong, 0);
}

TEST(PartitionedConvolver, RefusesAnEmptyResponseAndThenOutputsSilence) {
    PartitionedConvolver c;
    const float one = 1.0f;
    EXPECT_FALSE(c.init(&one, 0, 64));
    EXPECT_FALSE(c.init(nullptr, 10, 64));
    EXPECT_EQ(c.length(), 0u);
    std::vector<float> y(100, 5.0f);
    const std::vector<float> x = noise(100, 1);
    c.process(x.data(), y.data(), y.size());
    for (float v : y) EXPECT_EQ(v, 0.0f);
}

} // namespace

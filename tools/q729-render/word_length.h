// Rounding float samples to the word length of a 16- or 24-bit output, with TPDF dither (noise
// of one step, triangular, added before rounding) so that quiet passages and fades keep their
// detail instead of turning into distortion. The samples handed to libsndfile are then exact
// steps, which it stores as they are (its own conversion would round toward -inf and, without
// clipping, scale by 2^(bits-1) - 1). A fixed seed keeps renders repeatable.
#pragma once

#include <cmath>
#include <cstdint>

class WordLength {
public:
    /// `format` is the output's libsndfile format word: 16- and 24-bit PCM are rounded here
    /// (dithered unless `dither` is false); other sample formats pass unchanged.
    WordLength(int format, bool dither);
    bool rounds() const { return scale_ > 0.0; }

    float apply(float y) {
        if (!rounds()) return y;
        // In double: a float has no room for the dither's fraction beside a 24-bit step count.
        double v = double(y) * scale_;
        if (dither_) v += uniform() - uniform();
        v = std::fmax(-scale_, std::fmin(scale_ - 1.0, std::nearbyint(v)));  // full scale, as the file clips
        return float(v / scale_);
    }

private:
    double scale_ = 0.0;  // 2^(bits-1): steps per unit of full scale
    bool dither_ = false;
    uint32_t state_ = 0x9E3779B9u;

    double uniform() {  // xorshift32, [0, 1)
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return double(state_) * (1.0 / 4294967296.0);
    }
};

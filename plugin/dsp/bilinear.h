// The bilinear transform from an s-domain transfer function to digital IIR coefficients.
#pragma once

namespace aor {

/// s = 2·fs·(1 - z⁻¹)/(1 + z⁻¹), without prewarping (the same mapping as the trapezoidal
/// companion models of the circuit compiler). `num` and `den` hold order+1 coefficients
/// in ascending powers of s; `b` and `a` receive order+1 coefficients in ascending powers
/// of z⁻¹, normalised so that a[0] = 1. Orders 0..8. No allocation.
void bilinear(const double* num, const double* den, int order, double fs, double* b, double* a);

} // namespace aor

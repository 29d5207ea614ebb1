#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBArray.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRef.h>

#include <cstddef>

/// The edge-falloff kernels that soft shape edges and edge nodes share:
/// profiles that are 1 inside an edge and fall to 0 over a radius (2 in
/// the kernel's units), sampled into profiles and 2-D kernel images.
///
/// Kernels: 0 linear ramp, 1 Gaussian, 2 sine, 3 complementary error
/// function, 4 inverse sine, 5 mirrored inverse sine, 6 smooth step. An
/// unknown kernel throws KWIllegalArgumentException.
struct NB_EXPORT NBEdgeKernel {
    enum Kernel { linear = 0, gaussian, sine, erfc_filter, inverseSine, inverseSineMirrored, smoothStep };
    static constexpr int kDefaultResolution = 64;

    /// Throws KWIllegalArgumentException outside 0 … 6.
    static void check(int kernel);
    /// Falloff of the kernel at distance d for radius r: 1 at d ≤ 0, 0 at
    /// d ≥ r.
    static double eval(double d, double r, int kernel);
    /// n samples (64 when n is 0) from outside (0) to inside (1): element i
    /// is eval((n − 2 − i)·2/(n − 3), 2, kernel). n must exceed 3.
    static NBRef<NBArray<float>> createArray(int n, int kernel);
    /// Texel (row, column) of the N × N kernel image of radius R:
    /// K((N − 2 − column)·s) · K((N − 2 − row)·s), s = R / (N − 3).
    static double evalTexel(int row, int column, int N, double R, int kernel);
    /// The same as a byte: floor(v·255 + 0.5 + 1e-7), clamped.
    static unsigned char evalTexel8(int row, int column, int N, double R, int kernel);
    /// Fills the N × N kernel image of radius R, row 0 first and column 0
    /// first in a row: `channels` bytes a texel, each the byte of
    /// evalTexel8, rows `rowBytes` apart (bytes between rows are left as
    /// they are). Throws KWIllegalArgumentException outside 0 … 6.
    static void evalBitmap(unsigned char* texels, std::size_t rowBytes, int channels, int N, double R, int kernel);
    /// The same in four floats a texel, the value clamped to 0 … 1.
    static void evalBitmap(float* texels, std::size_t rowBytes, int N, double R, int kernel);
    /// The kernel image over (0, 0, N, N), the texel in all four channels:
    /// floats (clamped to 0 … 1) with `floats`, else the bytes of
    /// evalTexel8 (evalBitmap).
    static NBRef<NBBitmap> createNimbrelBitmap(bool floats, int kernel, int N, double R);
};

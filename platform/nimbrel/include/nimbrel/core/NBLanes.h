#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBTile.h>

#include <string>
#include <vector>

// Row loops of the processor path on float32 SIMD lanes. Each is built for
// every instruction set the compiler can target (SSE4, AVX2, AVX-512 on x86)
// and the widest one the processor has is chosen at the first call. Each
// loop has a plain twin, the reference it must agree with.
namespace nblanes {

/// An affine map from output pixel centres to input positions:
/// u = m[0] * cx + m[1] * cy + m[2], v = m[3] * cx + m[4] * cy + m[5], with
/// (cx, cy) = (x + 0.5, y + 0.5).
struct NB_EXPORT AffineMap {
    double m[6] = {1, 0, 0, 0, 1, 0};
};

/// Fills out[0 .. x1 - x0) with input `input` of `tile` sampled bilinearly
/// (the four pixels around (u, v) mixed by the fraction of (u, v) - 0.5; taps
/// outside the region held read as transparent) at the positions `map`
/// gives for the pixels x0 .. x1 - 1 of row y. Only the span of the row
/// whose taps reach the input's held pixels (within its domain) is sampled;
/// the rest is transparent.
NB_EXPORT void SampleBilinearRow(const NBTile& tile, int input, const AffineMap& map, int y, int x0, int x1,
                                 NBVec4f* out);

/// The plain twin of `SampleBilinearRow`: every pixel through the general
/// sampler.
NB_EXPORT void SampleBilinearRowPlain(const NBTile& tile, int input, const AffineMap& map, int y, int x0, int x1,
                                      NBVec4f* out);

/// The columns [*first, *last) of row y whose taps can reach the held
/// pixels of the input; empty (first == last) when none can.
NB_EXPORT void SampledSpan(const NBTile& tile, int input, const AffineMap& map, int y, int x0, int x1, int* first,
                           int* last);

/// A tone curve sampled in two uniform pieces, read by linear
/// interpolation: samples[0 .. lowSteps] over [lowFrom, mid], then
/// samples[lowSteps + 1 .. lowSteps + 1 + highSteps] over [mid, 1]. A
/// magnitude outside [lowFrom, 1] (or not a number) goes through `exact`;
/// the sign of a value carries over.
struct NB_EXPORT ToneTable {
    const float* samples = nullptr;
    int lowSteps = 0;
    int highSteps = 0;
    double lowFrom = 0.0;
    double mid = 0.0;
    double (*exact)(const void* curve, double v) = nullptr;
    const void* curve = nullptr;
};

/// A colour conversion by tables: each channel decoded by its curve, the
/// 3 x 3 matrix (rows) applied, each encoded by its curve, in doubles, with
/// the colour divided by alpha first and multiplied by it after where asked.
struct NB_EXPORT ConversionTables {
    ToneTable decode[3];
    ToneTable encode[3];
    const double* matrix = nullptr;
    bool sourcePremultiplied = false;
    bool destinationPremultiplied = false;
};

/// Converts the n pixels of `in` into `out` (which may be `in`).
NB_EXPORT void ConvertRow(const ConversionTables& tables, const NBVec4f* in, NBVec4f* out, int n);

/// The plain twin of `ConvertRow`, a pixel at a time.
NB_EXPORT void ConvertRowPlain(const ConversionTables& tables, const NBVec4f* in, NBVec4f* out, int n);

/// Lays the n pixels of `fg` over those of `acc` with the normal blend at a
/// finite opacity (premultiplied: fg * opacity + acc * (1 - fg.w * opacity)).
NB_EXPORT void OverRow(NBVec4f* acc, const NBVec4f* fg, float opacity, int n);

/// The plain twin of `OverRow`, through the blend operators.
NB_EXPORT void OverRowPlain(NBVec4f* acc, const NBVec4f* fg, float opacity, int n);

/// The name of the instruction set the row loops run on ("AVX2", "SSE4", ...).
NB_EXPORT const char* TargetName();

/// The instruction sets the row loops are built for that this processor
/// runs, widest first.
NB_EXPORT std::vector<std::string> Targets();

/// Makes the row loops run on the named instruction set (one of `Targets`),
/// or on the widest again for an empty name; false for a name not there.
/// For tests, while no row loop runs.
NB_EXPORT bool UseTarget(const std::string& name);

} // namespace nblanes

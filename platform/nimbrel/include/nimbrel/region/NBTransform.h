#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBObject.h>
#include <nimbrel/region/NBRect.h>

/// A plane projective map held in double precision: an output position
/// (x', y') = (u / w, v / w) with (u, v, w) = H (x, y, 1). It is loaded from
/// a 4x4 matrix in column-major order (the order of GL matrices, so a
/// row-major matrix is handed over transposed) acting on (x, y, 0, 1):
/// rows and columns 0, 1 and 3 make H.
class NB_EXPORT NBTransform : public NBObject {
public:
    NBTransform();
    /// H given row by row (9 values).
    static NBTransform* MakeFrom3x3(const double* h);

    void LoadMatrixf(const float* m16);
    void LoadMatrixd(const double* m16);
    void LoadIdentity();
    /// The 4x4 column-major matrix (z row and column as identity).
    void GetMatrixd(double* m16) const;
    const double* H() const { return _h; }
    void SetH(const double* h);
    /// Inverts in place; false (and unchanged) when singular.
    bool Invert2D();
    /// this = this * inner (inner applied first).
    void Concat(const NBTransform& inner);

    /// Maps (x, y); returns w (the homogeneous divisor, before dividing).
    double Map(double x, double y, double* ox, double* oy) const;
    bool IsIdentity2D() const;
    /// Whether the map only moves by whole pixels; the move in (dx, dy).
    bool IsIntegerTranslation(int* dx, int* dy) const;
    /// Whether the map sends the pixel grid onto itself: no perspective, the
    /// 2x2 part a signed permutation (flips, quarter turns) and whole-pixel
    /// offsets. Such maps move whole pixels and resample nothing.
    bool IsGridPreserving() const;

private:
    double _h[9];
};

/// Rectangles through transforms.
struct NB_EXPORT NBTransformUtils {
    /// The smallest homogeneous divisor a corner may have; rectangles with a
    /// corner closer to the horizon are unbounded.
    static double MinW();
    /// Output pixels that input pixels `r` can reach, for a filter reaching
    /// `halfWidth` input pixels around a sample.
    static NBRect GetDOD(const NBTransform& forward, NBRect r, double halfWidth, double minW);
    /// Input pixels that output pixels `r` read, for a filter reaching
    /// `halfWidth` input pixels around a sample.
    static NBRect GetROI(const NBTransform& forward, NBRect r, double halfWidth, double minW);
    /// Like GetROI, leaving out the output pixels whose square reaches the
    /// horizon (their footprint has no end): bounded, null when none is left.
    static NBRect GetROIBeforeHorizon(const NBTransform& forward, NBRect r, double halfWidth, double minW);
};

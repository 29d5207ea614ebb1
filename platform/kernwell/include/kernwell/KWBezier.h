#pragma once

#include <kernwell/KWVector2.h>
#include <kernwell/KernwellExport.h>

#include <vector>

/// Helpers of the base library for curves in Bernstein (Bézier) form.
namespace KWBezier {

/// The binomial coefficient C(n, k); 0 when k < 0 or k > n. Exact for every
/// n up to 33; larger values overflow as an int does.
KW_EXPORT int Bezier_binomial(int n, int k);

/// The plane Bézier curve with the given control points, at t.
KW_EXPORT KWVector2<double> evaluate(const KWVector2<double>* points, int count, double t);

/// The largest distance of the curve from its chord, among the samples at
/// t = 1/6, 2/6, …, 5/6, and the t of that sample (the first of equal
/// maxima).
///
/// The chord runs from the first to the last control point; a sample's
/// distance is |v − (v·d)·d|, v the sample less the first point and d the
/// chord divided by its length (by 1 when the length lies within 1e-7 of
/// zero, so a closed curve measures from its start). When every sample lies
/// on the chord, `distance` is 0 and `t` is left as it was. Fewer than two
/// points give 0.
KW_EXPORT void maxDeviation(const KWVector2<double>* points, int count, double& distance, double& t);

/// Samples a plane Bézier curve into a polyline.
///
/// Type 2 (the only type) halves the curve until every piece lies within the
/// tolerance of its chord, as `maxDeviation` measures it, or is 1/65536 of
/// the curve; both ends are kept. A curve of two points gives its two ends.
class KW_EXPORT SampledContour {
public:
    /// @throws KWUnsupportedOperationException "not implemented yet" for a
    /// type other than 2; KWIllegalArgumentException "tolerance" for a
    /// tolerance that is not positive.
    SampledContour(int type, double tolerance);

    int type() const { return _type; }
    double tolerance() const { return _tolerance; }

    /// Appends the samples of the curve to `points` and their parameters to
    /// `params` (either may be null), from t = 0 to t = 1 inclusive. Nothing
    /// is appended for fewer than two control points.
    /// @return the number of samples appended.
    int sample(const KWVector2<double>* points, int count, std::vector<KWVector2<double>>* outPoints,
               std::vector<double>* outParams) const;

private:
    int _type;
    double _tolerance;
};

} // namespace KWBezier

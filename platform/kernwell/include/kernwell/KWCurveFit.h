#pragma once

#include <kernwell/KernwellExport.h>
#include <kernwell/KWVector2.h>

#include <vector>

/// Fits cubic Bézier pieces to a run of points.
class KW_EXPORT KWCurveFit {
public:
    /// Pieces through the points in order: the result is vertex, control,
    /// control, vertex, control, control, vertex ... (3k + 1 points for k
    /// pieces), starting on the first point and ending on the last. Every
    /// input point lies within `tolerance` of the fitted outline. Fewer than
    /// 2 points give them back as they are; repeated neighbours are dropped
    /// first.
    static std::vector<KWVector2<double>> FitCurve(const std::vector<KWVector2<double>>& points, double tolerance);
};

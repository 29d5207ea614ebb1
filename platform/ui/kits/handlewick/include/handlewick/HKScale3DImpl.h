#pragma once

#include <handlewick/HKTransformInfo.h>

#include <handlewick/HandlewickExport.h>

#include <kernwell/KWRay3.h>

#include <cstdint>

/// The maths of the 3D scale gizmo, apart from any control: where its
/// handles stand and the factor a drag gives.
///
/// Parts (base 300): 300 the centre cube (uniform scale), 301 the X, 302
/// the Y and 303 the Z cube at the end of its axis. A drag on an axis cube
/// scales that axis by the ratio of the drag point's distance along the axis
/// to the press point's; the centre scales every axis by the ratio of the
/// pointer's distance from the centre in the view plane (moving away grows).
class HK_EXPORT HKScale3DImpl {
public:
    enum Part : std::int32_t { kPartBase = 300, kScaleUniform = 300, kScaleX = 301, kScaleY = 302, kScaleZ = 303 };
    /// The cubes' distance from the centre and their half size, in points.
    static constexpr double kHandleDistance = 55.0;
    static constexpr double kHandleHalfSize = 4.0;
    /// Factors never fall below this (a drag through the centre).
    static constexpr double kMinimumFactor = 0.001;

    static bool isScalePart(std::int32_t part) { return part >= kScaleUniform && part <= kScaleZ; }
    /// The world point of the part's cube.
    static KWVector3<double> handlePoint(std::int32_t part, const HKTransformFrame& info);
    /// Where ray meets the part's drag line or plane.
    static bool dragPoint(std::int32_t part, const HKTransformFrame& info, const KWRay3<double>& ray,
                          KWVector3<double>& out);
    /// The factors per axis from the press point to now (1 on the axes the
    /// part leaves alone); NO when the press point lies on the centre.
    static bool factors(std::int32_t part, const HKTransformFrame& info, const KWVector3<double>& start,
                        const KWVector3<double>& now, KWVector3<double>& out);
};

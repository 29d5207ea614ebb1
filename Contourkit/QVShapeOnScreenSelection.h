#pragma once

#include <paramlink/QVChannelCurve.h>

#include <cstdint>

/// One selected item of a shape's onscreen controls: a control point or one
/// of its tangent handles. Callers keep these in lists.
struct QVShapeOnScreenSelection {
    static constexpr std::int32_t kControlPoint = 1;
    static constexpr std::int32_t kInputTangent = 2;
    static constexpr std::int32_t kOutputTangent = 3;

    QVVertex2D vertex;
    /// The caller's; reset to 0 when the point is found again.
    std::uint64_t userData = 0;
    std::uint32_t index = 0;
    double pickX = 0;
    double pickY = 0;
    std::int32_t kind = kControlPoint;
    std::int32_t extra[7] = {0, 0, 0, 0, 0, 0, 0};
};

#pragma once

#include <cmtime/CMTime.h>

#include <cstdint>

/// Interpolation codes of keyframes and curves (saved in files: frozen).
enum : std::uint32_t {
    kQVInterpolationConstant = 0,  ///< hold the key's value up to the next key
    kQVInterpolationLinear = 1,
    kQVInterpolationBezier = 4,    ///< per-key in and out tangents
    kQVInterpolationEaseOut = 7,   ///< fast start, slow finish
    kQVInterpolationEaseIn = 8,    ///< slow start, fast finish
    kQVInterpolationLegacyBSpline = 10,
    kQVInterpolationBSpline = 12,
};

/// Extrapolation codes before the first and after the last key (frozen).
enum : std::uint32_t {
    kQVExtrapolationHold = 0,
    kQVExtrapolationLinear = 1,
    kQVExtrapolationRepeat = 2,
    kQVExtrapolationPingPong = 3,
    kQVExtrapolationProgressiveRepeat = 4,
};

/// One key of a curve. Tangents are offsets from the key: time in seconds,
/// value in the curve's units; the in tangent points back in time (its time
/// is ≤ 0, the out tangent's ≥ 0). A tangent whose two components are both 0
/// is no tangent: Bézier segments then use the default one third of the
/// segment along the Catmull–Rom slope (see QVCurveInterpolation.cpp).
/// Reserved interpolation codes (2, 3, 5, 6, 9, 11 and above 12) are kept as
/// read and evaluate as linear.
struct QVKeyframe {
    CMTime time = kCMTimeZero;
    double value = 0;
    std::uint32_t interpolation = kQVInterpolationLinear;
    std::uint32_t flags = 0;
    double inTangentTime = 0;
    double inTangentValue = 0;
    double outTangentTime = 0;
    double outTangentValue = 0;
    /// The key's normal: one component of the direction across a path at
    /// this key, set by the owner of a path position (0: none yet). Kept
    /// with the key through edits and copies; not written to files.
    double normal = 0;
    bool enabled = true;
    bool locked = false;
    /// Stable identity of the key across edits and moves (never 0).
    std::uint64_t handle = 0;

    friend bool operator==(const QVKeyframe&, const QVKeyframe&) = default;
};

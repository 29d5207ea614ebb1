#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/CMTime.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class QVSplineState;

/// One segment of a curve laid out for evaluation: what evaluating a time
/// between two enabled keys needs, in one cache line. Built by
/// QVCurveData::rebuildCache from the keys; see QVCurveInterpolation.cpp.
struct alignas(64) QVCurveSegment {
    /// Values at the start and end key, and the segment's length in seconds.
    double a = 0;
    double b = 0;
    double dt = 0;
    /// What the interpolation code needs beyond a, b and dt: for Bézier the
    /// inner control points (time fraction, value, time fraction, value);
    /// for the B-spline the slopes at both keys; for the legacy B-spline the
    /// outer control points (c[0] before, c[1] after).
    double c[4] = {0, 0, 0, 0};
    /// The interpolation code evaluated (constant for stepped curves).
    std::uint32_t code = kQVInterpolationLinear;
};

/// One published state of a curve: limits, default, settings and keys.
///
/// A QVCurve never changes a QVCurveData it has published: every edit builds
/// a new one and publishes it, so a reader holding a snapshot may evaluate
/// it on any thread for as long as it likes.
///
/// `keys` are sorted by time, with distinct times. The evaluation cache
/// (`seconds`, `segments`, the end values and slopes) covers the enabled keys
/// only, in the same order; rebuildCache() derives it from `keys` and the
/// settings and must run after every change to them, before the data is
/// published.
struct PL_EXPORT QVCurveData {
    double minimum = 0;
    double maximum = 0;
    double step = 0;
    double defaultValue = 0;

    /// Interpolation given to new keys (the first of the two internal
    /// members that enumeration and Boolean curves clear).
    std::uint32_t interpolation = kQVInterpolationLinear;
    /// Spline mode of the curve (the second of those members).
    bool spline = false;
    /// [0]: before the first key; [1]: after the last key.
    std::uint32_t extrapolation[2] = {kQVExtrapolationHold, kQVExtrapolationHold};
    bool keyframable = true;
    /// Holds each key's value until the next key whatever the keys'
    /// interpolation (the curves of references and switches).
    bool stepped = false;
    /// Evaluation answers 0 or 1 (QVCurveBool).
    bool boolean = false;
    QVSplineState* splineState = nullptr;

    std::vector<QVKeyframe> keys;

    /// Times in seconds of the enabled keys, ascending.
    std::vector<double> seconds;
    /// Segment j runs from seconds[j] to seconds[j + 1].
    std::vector<QVCurveSegment> segments;
    /// Values of the first and last enabled keys.
    double endValues[2] = {0, 0};
    /// Slopes (value per second) at the first and last enabled keys, of the
    /// first and last segments: what linear extrapolation continues.
    double endSlopes[2] = {0, 0};

    void rebuildCache();
    /// Bytes the state holds (what dropping it would free, roughly).
    std::size_t footprint() const;

    /// The curve's value at local time t (see QVCurve::getValue).
    double valueAt(const CMTime& t) const;
    /// The same at a time in seconds; NaN counts as time zero.
    double valueAtSeconds(double t) const;
    /// `value` limited to [minimum, maximum] (NaN is kept).
    double clampValue(double value) const;
};

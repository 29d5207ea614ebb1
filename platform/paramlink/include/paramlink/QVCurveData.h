#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <vector>

class QVSplineState;

/// One published state of a curve: limits, default, settings and keys.
///
/// A QVCurve never changes a QVCurveData it has published: every edit builds
/// a new one and publishes it, so a reader holding a snapshot may evaluate
/// it on any thread for as long as it likes.
///
/// `keys` are sorted by time, with distinct times. The evaluation cache
/// (`seconds`, `enabled`) lists the enabled keys only, in the same order;
/// rebuildCache() derives it from `keys` and must run after every change to
/// them, before the data is published.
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
    /// For each entry of `seconds`, the index of its key in `keys`.
    std::vector<std::uint32_t> enabled;

    void rebuildCache();

    /// The curve's value at local time t (see QVCurve::getValue).
    double valueAt(const CMTime& t) const;
    /// The same at a time in seconds; NaN counts as time zero.
    double valueAtSeconds(double t) const;
    /// `value` limited to [minimum, maximum] (NaN is kept).
    double clampValue(double value) const;
};

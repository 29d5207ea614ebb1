#pragma once

#include <kernwell/KernwellExport.h>

/// Lengths of, and points at a share of the length of, the curves a motion
/// path can follow: ellipses and damped sine waves.
///
/// An evaluator holds no state: every answer depends on the arguments alone,
/// so one evaluator may serve several threads at once.
class KW_EXPORT KWEvaluator {
public:
    /// Number of steps over which arc lengths are tabulated (per quarter of
    /// an ellipse, over the whole of a sine wave).
    static constexpr int kSteps = 400;

    /// The perimeter of the ellipse with semi-axes |a| and |b| centred at
    /// (cx, cy) (the centre does not change the length). A degenerate
    /// ellipse (one semi-axis 0) is the segment travelled there and back:
    /// 4 × the other semi-axis. Non-finite semi-axes give NaN.
    double findLengthOfEllipse(double a, double b, double cx, double cy) const;

    /// The point at the share u of the perimeter of the ellipse with
    /// semi-axes |a| and |b| centred at (cx, cy). The ellipse starts at
    /// (cx − |a|, cy) and is travelled towards positive y first, as the
    /// angle θ runs through (cx − |a|·cos θ, cy + |b|·sin θ); only the
    /// spacing differs: equal steps of u are equal steps of arc length. u is
    /// taken modulo 1 (a negative u counts back from the start).
    void findPointOnEllipse(double u, double a, double b, double cx, double cy, double& x, double& y) const;

    /// The damped sine wave from the origin to (ex, ey), in its own frame:
    /// at the share v of the way along its axis (0 to 1) it stands
    ///     amplitude · exp(−w · |damping|) · sin(phase + frequency · v · 2π)
    /// off the axis, with w = 1 − v when damping < 0 (the wave grows towards
    /// its end) and w = v otherwise (it dies away). Its axis length is
    /// |(ex, ey)|.
    ///
    /// findPointOnSineWave gives, for the share u (clamped to [0, 1]) of the
    /// wave's arc length, the share `along` of the axis and the displacement
    /// `across` of the point of the wave at that arc length. `frames` (the
    /// number of frames the wave is travelled in) is accepted for callers
    /// and does not change the answer. A wave of axis length 0 answers
    /// along = u and the displacement at u.
    void findPointOnSineWave(double u, double amplitude, double frequency, double phase, double damping, double ex,
                             double ey, int frames, double& along, double& across) const;
    /// The arc length of that wave.
    double findLengthOfSineWave(double amplitude, double frequency, double phase, double damping, double ex,
                                double ey) const;
};

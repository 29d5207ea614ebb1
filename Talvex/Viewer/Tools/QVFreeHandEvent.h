#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWVector2.h>

/// One recorded pen sample of a free-hand stroke.
struct QV_EXPORT QVFreeHandEvent {
    KWVector2<double> _vertex;
    double _pressure = 1.0;
    KWVector2<double> _tilt;
    double _time = 0.0;

    /// The uniform Catmull-Rom segment from ring[(i + 2) mod 4] to
    /// ring[(i + 1) mod 4] (ring[(i + 3) mod 4] before it, ring[i] after it)
    /// at t in [0, 1], on all six fields alike.
    static QVFreeHandEvent cubicInterpolate(double t, const QVFreeHandEvent ring[4], int i);
    /// The straight blend (1 − t)·a + t·b of all six fields.
    static QVFreeHandEvent linearInterpolate(double t, const QVFreeHandEvent& a, const QVFreeHandEvent& b);
};

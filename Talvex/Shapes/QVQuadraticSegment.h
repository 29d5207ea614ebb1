#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWVector2.h>

#include <cstdint>

/// One segment of a closed outline: a straight line or a quadratic curve.
///
/// Producers make quadratic segments with kind 1, `active` 1 and `emitted`
/// 0, and straight ones with kind 0. Any other kind is ignored by every
/// consumer. A plain value: the tessellator copies segments around.
class QV_EXPORT QVQuadraticSegment {
public:
    enum Kind : std::int32_t { kLine = 0, kQuadratic = 1 };

    std::int32_t kind = kLine;
    KWVector2<float> start;
    KWVector2<float> end;
    /// Quadratic segments only.
    KWVector2<float> control;
    /// Cleared by the tessellator when the segment is replaced by its halves.
    std::uint8_t active = 1;
    /// Set once a copy of the segment has gone into the tessellator's
    /// working path.
    std::uint8_t emitted = 0;

    QVQuadraticSegment() = default;
    /// A straight segment.
    static QVQuadraticSegment line(const KWVector2<float>& start, const KWVector2<float>& end);
    /// A quadratic segment, active and not emitted.
    static QVQuadraticSegment quadratic(const KWVector2<float>& start, const KWVector2<float>& control,
                                        const KWVector2<float>& end);

    /// Writes the halves of this quadratic at parameter 1/2 into the start,
    /// control and end points of first and second (their kind and flags are
    /// left alone): (S, (S + C)/2, M) and (M, (C + E)/2, E) with
    /// M = 0.25·E + (0.5·C + 0.25·S), in float.
    void subdivide(QVQuadraticSegment& first, QVQuadraticSegment& second) const;
};

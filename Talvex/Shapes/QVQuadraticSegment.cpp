/*
 * Builds line and quadratic segments, and halves a quadratic by averaging its points.
 */
#include <Talvex/Shapes/QVQuadraticSegment.h>

QVQuadraticSegment QVQuadraticSegment::line(const KWVector2<float>& start, const KWVector2<float>& end)
{
    QVQuadraticSegment s;
    s.kind = kLine;
    s.start = start;
    s.end = end;
    return s;
}

QVQuadraticSegment QVQuadraticSegment::quadratic(const KWVector2<float>& start, const KWVector2<float>& control,
                                                 const KWVector2<float>& end)
{
    QVQuadraticSegment s;
    s.kind = kQuadratic;
    s.start = start;
    s.control = control;
    s.end = end;
    s.active = 1;
    s.emitted = 0;
    return s;
}

void QVQuadraticSegment::subdivide(QVQuadraticSegment& first, QVQuadraticSegment& second) const
{
    // The points are copied before anything is written, so either output may be this segment
    // itself. S = (0, 0), C = (2, 4), E = (4, 0) gives M = (2, 2) and the control points (1, 2)
    // and (3, 2).
    const KWVector2<float> S = start, C = control, E = end;
    const float half = 0.5f, quarter = 0.25f;
    const KWVector2<float> M(quarter * E.x + (half * C.x + quarter * S.x), quarter * E.y + (half * C.y + quarter * S.y));
    first.start = S;
    first.control = KWVector2<float>((S.x + C.x) * half, (S.y + C.y) * half);
    first.end = M;
    second.start = M;
    second.control = KWVector2<float>((C.x + E.x) * half, (C.y + E.y) * half);
    second.end = E;
}

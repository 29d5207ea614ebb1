/*
 * Tests whether a query line or query curve crosses a closed outline, and frees the outline's
 * segments when it goes. Both tests walk the segments in order and stop at the first crossing that
 * counts. Two lines are solved in place, a line and a curve go through KWLineQuadIntersection, and
 * two curves through KWQuadQuadIntersection. The walk notes when it reaches the last segment,
 * because a second joint is ignored there.
 */
#include <Talvex/Shapes/QVQuadraticPath.h>

#include <kernwell/KWCurveIntersection.h>

#include <cmath>
#include <iterator>

namespace {

constexpr float kTouchTolerance = 1e-5f;

/// Whether a crossing at query parameter q and segment parameter s is one of
/// the two touchings that do not count.
bool ignoredTouching(float q, float s, bool lastSegment)
{
    // Both parameters must match: q = 1 with s = 0 is ignored, while q = 1 with s = 0.5, a query
    // ending in the middle of a segment, still counts.
    if (std::fabs(q - 1) < kTouchTolerance && std::fabs(s) < kTouchTolerance)
        return true;
    return lastSegment && std::fabs(q) < kTouchTolerance && std::fabs(s - 1) < kTouchTolerance;
}

KWVector2<double> widen(const KWVector2<float>& p)
{
    return KWVector2<double>(p.x, p.y);
}

} // namespace

QVQuadraticPath::QVQuadraticPath() = default;

QVQuadraticPath::~QVQuadraticPath()
{
    for (QVQuadraticSegment* s : _segments)
        delete s;
    _segments.clear();
}

void QVQuadraticPath::append(QVQuadraticSegment* segment)
{
    _segments.push_back(segment);
}

bool QVQuadraticPath::intersectsWithLine(const KWVector2<float>& a, const KWVector2<float>& b) const
{
    for (auto it = _segments.begin(); it != _segments.end(); ++it) {
        const QVQuadraticSegment& s = **it;
        const bool last = std::next(it) == _segments.end();
        if (s.kind == QVQuadraticSegment::kLine) {
            const KWVector2<float> P = s.start, Q = s.end;
            const float D = (b.y - a.y) * (Q.x - P.x) - (b.x - a.x) * (Q.y - P.y);
            // Parallel lines, or a query or segment of zero length, give D = 0. Skipping them
            // avoids dividing by zero and means that a collinear overlap is not reported.
            if (D == 0)
                continue;
            // a + t·(b − a) = P + u·(Q − P)
            const float t = ((P.y - a.y) * (Q.x - P.x) - (P.x - a.x) * (Q.y - P.y)) / D;
            // For a = (0, 0), b = (2, 2), P = (0, 2), Q = (2, 0), D is 8 and both t and u are 4 /
            // 8 = 0.5, so the lines cross.
            const float u = ((P.y - a.y) * (b.x - a.x) - (P.x - a.x) * (b.y - a.y)) / D;
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1 && !ignoredTouching(t, u, last))
                return true;
        } else if (s.kind == QVQuadraticSegment::kQuadratic) {
            float curve[2], line[2];
            const int n = KWLineQuadIntersection(a, b, s.start, s.control, s.end, curve, line);
            for (int i = 0; i < n; ++i)
                if (line[i] >= 0 && line[i] <= 1 && !ignoredTouching(line[i], curve[i], last))
                    return true;
        }
    }
    return false;
}

bool QVQuadraticPath::intersectsWithQuadratic(const KWVector2<float>& start, const KWVector2<float>& control,
                                              const KWVector2<float>& end) const
{
    for (auto it = _segments.begin(); it != _segments.end(); ++it) {
        const QVQuadraticSegment& s = **it;
        const bool last = std::next(it) == _segments.end();
        if (s.kind == QVQuadraticSegment::kLine) {
            float curve[2], line[2];
            const int n = KWLineQuadIntersection(s.start, s.end, start, control, end, curve, line);
            // The roles are swapped against intersectsWithLine: the query is the curve here, so
            // curve[i] is passed as q and line[i] as s.
            for (int i = 0; i < n; ++i)
                if (line[i] >= 0 && line[i] <= 1 && !ignoredTouching(curve[i], line[i], last))
                    return true;
        } else if (s.kind == QVQuadraticSegment::kQuadratic) {
            const KWVector2<double> query[3] = {widen(start), widen(control), widen(end)};
            const KWVector2<double> segment[3] = {widen(s.start), widen(s.control), widen(s.end)};
            // Only the number of crossings is used, so touching joints cannot be filtered out for
            // a pair of curves.
            if (KWQuadQuadIntersection(query, segment, nullptr, true) > 0)
                return true;
        }
    }
    return false;
}

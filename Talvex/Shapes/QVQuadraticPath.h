#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Shapes/QVQuadraticSegment.h>

#include <list>

/// A closed outline: an ordered list of segments that the path owns. The
/// producer closes it (the last segment ends where the first begins).
class QV_EXPORT QVQuadraticPath {
public:
    using Segments = std::list<QVQuadraticSegment*>;

    QVQuadraticPath();
    /// Deletes every segment.
    ~QVQuadraticPath();
    QVQuadraticPath(const QVQuadraticPath&) = delete;
    QVQuadraticPath& operator=(const QVQuadraticPath&) = delete;

    /// Appends a segment; the path takes ownership.
    void append(QVQuadraticSegment* segment);
    /// Appends a new copy of segment.
    void append(const QVQuadraticSegment& segment) { append(new QVQuadraticSegment(segment)); }

    Segments& segments() { return _segments; }
    const Segments& segments() const { return _segments; }
    bool empty() const { return _segments.empty(); }
    std::size_t size() const { return _segments.size(); }

    /// Whether the straight segment a→b crosses the path. A crossing where
    /// the query's end meets a segment's start is not counted, nor, on the
    /// last segment, one where the query's start meets that segment's end; so
    /// a query from the path's last point to a segment's start reports
    /// neither joint.
    bool intersectsWithLine(const KWVector2<float>& a, const KWVector2<float>& b) const;
    /// The same walk for a quadratic query (start, control, end). Quadratic
    /// segments of the path count every crossing.
    bool intersectsWithQuadratic(const KWVector2<float>& start, const KWVector2<float>& control,
                                 const KWVector2<float>& end) const;

private:
    Segments _segments;
};

#pragma once

#include <Talvex/Behaviors/QVShapeBehavior.h>

/// The six values of one Track Points vertex at one time: X, Y, tangent 4
/// X and Y, tangent 5 X and Y; and the behaviour's offset R when made.
class QVShapeTrackPointVertexCacheEntry : public QVShapeBehaviorVertexCacheEntry {
public:
    QVShapeTrackPointVertexCacheEntry(const CMTime& t, const CMTime& r) : QVShapeBehaviorVertexCacheEntry(t), offset(r)
    {
    }
    double values[6] = {0, 0, 0, 0, 0, 0};
    CMTime offset;
};

#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/state/QVSnap.h>

#include <vector>

/// A line segment of an overlay in film space.
struct QVOverlaySegment {
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
};

/// The grid over a w × h frame centred on its centre: the two axes, then
/// vertical lines at ±k·s while k·s < w/2 and horizontal ones at ±k·s while
/// k·s < h/2. A spacing below 1 (0 from a preference, or a fraction) draws
/// the axes only, as the lines would otherwise never end.
QV_EXPORT std::vector<QVOverlaySegment> qvGridSegments(float w, float h, float spacing);

/// The grid's silent snap lines at the same places, in the same order.
QV_EXPORT QVSnapSet qvGridSnapCandidates(float w, float h, float spacing, bool centers, bool sides);

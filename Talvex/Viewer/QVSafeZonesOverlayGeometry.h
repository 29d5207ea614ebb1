#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/state/QVSnap.h>

/// A safe-zone rectangle centred on the frame: half-width and half-height.
struct QVSafeZone {
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
};

/// The action-safe (fraction a) and title-safe (fraction t) rectangles of a
/// w × h frame.
QV_EXPORT QVSafeZone qvActionSafeZone(float w, float h, float a);
QV_EXPORT QVSafeZone qvTitleSafeZone(float w, float h, float t);

/// The zones' silent side snaps (empty unless sides are asked for): for each
/// rectangle its left, right, bottom and top edges.
QV_EXPORT QVSnapSet qvSafeZoneSnapCandidates(float w, float h, float a, float t, bool sides);

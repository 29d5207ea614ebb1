#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVGridOverlayGeometry.h>

#include <vector>

/// The two lines that mark film aspect r inside a w × h frame: horizontal
/// lines at y = ±(w/r)/2 when the film is wider than the frame, else
/// vertical lines at x = ±r·h/2.
QV_EXPORT std::vector<QVOverlaySegment> qvFilmZoneSegments(float w, float h, float r);

/// Their silent side snaps (empty unless sides are asked for).
QV_EXPORT QVSnapSet qvFilmZoneSnapCandidates(float w, float h, float r, bool sides);

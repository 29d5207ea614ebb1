#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

/// Triangulates the unit square with `inner` = (columns, rows) interior
/// subdivisions and `outer` = one count per side (bottom, right, top, left).
/// Points and triangles are appended; each of the four side lists receives
/// the indices of its side's points from its start corner to the next one,
/// so patches with equal side counts share their seams.
/// @throws KWAssertionException when the counts break the tessellation's
/// conditions (an inner count of 1 beside a larger one, a zero count).
VX_EXPORT void TessellateQuad(const int* inner, const int* outer, KWArray<KWVector2<float>>& points,
                              KWArray<int>* sides, KWArray<KWVector3<int>>& triangles);

/// Triangulates the triangle (1, 0), (0, 1), (0, 0) in rings with `inner`
/// interior subdivisions and one count per side; an odd count of 3 or more
/// ends in a single innermost triangle.
VX_EXPORT void TessellateTri(int inner, const int* outer, KWArray<KWVector2<float>>& points, KWArray<int>* sides,
                             KWArray<KWVector3<int>>& triangles);

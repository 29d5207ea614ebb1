#pragma once

#include <kernwell/KernwellExport.h>
#include <kernwell/KernwellFwd.h>

/// out ← the projective matrix (a homography in x and y; z passes
/// unchanged) that maps the four source points onto the four destination
/// points, in the same order: M·(sx, sy, z, 1) divided by w gives (dx, dy).
/// Returns false, leaving out the identity, when no such matrix exists
/// (three points of a quadrilateral on one line).
template <class T>
KW_EXPORT bool KWComputeQuadToQuadProjectionMatrix(const KWVector2<T> source[4], const KWVector2<T> destination[4],
                                                   KWMatrix44Tmpl<T>& out);

#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KernwellFwd.h>

/// Decomposes m (KWMatrix44Tmpl::getTransformation, the Euler angles in
/// params.rotationOrder) after repairing it in place so that degenerate
/// matrices decompose too: each of the first three rows of the upper-left
/// 3x3 that lies (within 1e-7) in the plane of the other two gets the unit
/// normal of that plane added, provided the other two span one; a matrix whose
/// determinant is then still within 1e-7 of 0 becomes the identity. Returns
/// the decomposition's answer; never throws for a valid rotation order.
VX_EXPORT bool vxSafeGetTransformation(KWMatrix44Tmpl<double>& m, KWMatrix44Parameters<double>& params);

/// As above, with the rotation also returned as a quaternion.
VX_EXPORT bool vxSafeGetTransformation(KWMatrix44Tmpl<double>& m, KWMatrix44Parameters<double>& params,
                                       KWQuat<double>& q);

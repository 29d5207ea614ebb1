#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWMatrix44Tmpl.h>

class VxAgent;
class VxCamera;
class VxDofInfo;

/// Fills a depth-of-field record from a camera: the record's defaults, then
/// (with a camera) its aperture, focus (focal distance plus offset), near and
/// far ranges, clip planes, depth mode and filter settings, all in single
/// precision. The in-focus range runs from focus − min(near range, focus)
/// (never negative) to focus + far range, or to focus / 0.000001 when the
/// camera's far range is infinite.
VX_EXPORT void setVxDofInfoFromCamera(VxDofInfo& info, const VxCamera* camera);

/// The matrix that takes an agent's pixels into the eye space of its render's
/// camera (identity for the camera when the render has none). Object-relative,
/// it is instead the identity with z translated by minus the distance from the
/// eye to the object's origin: every pixel then lies at the object's depth.
VX_EXPORT KWMatrix44Tmpl<double> CalcEyeSpaceTransform(const VxAgent& agent, bool objectRelative);

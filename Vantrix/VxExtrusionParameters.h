#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxExtrudeProfile.h>
#include <Vantrix/VxOutline.h>

#include <cstdint>

/// What an extrusion of a glyph is built from: the bevel profile and the
/// corner treatment of the outline. `sampling` and `tolerance` are not read
/// by the extrusion; they only tell cache entries apart.
struct VX_EXPORT VxExtrusionParameters {
    VxExtrudeProfile profile;
    VxCornerStyle cornerStyle = kVxCornerNone;
    std::int32_t sampling = 2;
    double tolerance = 0.0625;
};

/// By profile (its weight included), corner style, sampling, then tolerance;
/// −1, 0 or 1.
VX_EXPORT int compare(const VxExtrusionParameters& a, const VxExtrusionParameters& b);

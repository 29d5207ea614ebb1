#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWWorkingColorVector.h>

/// The block of attributes that a group hands to the layer renderer's render
/// instances; replaced and returned whole. Nothing in the scene description
/// reads the values.
struct VX_EXPORT VxAttributesPerRenderInstance {
    bool flag0 = false;
    KWWorkingColorVector color;
    float value = 1.0f;
    bool flag1 = true;
    bool flag2 = true;
    bool flag3 = false;
};

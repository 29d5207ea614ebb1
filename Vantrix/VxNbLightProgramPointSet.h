#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Up to eight point lights on one plane added to a running sum in a single
/// pass. Parameters: 0 normal, 1 eye (w 1 a position, w 0 a direction), 2
/// specular colour, 3 (shininess, light count, 1 with a specular term else
/// 0, 0), 4-7 the screen-to-local matrix's columns, then three a light:
/// 8 + 3i position (start distance in w), 9 + 3i colour, 10 + 3i attenuation
/// (constant, linear, quadratic). Each light adds what a point light pass
/// adds over transparent black, and the sum adds it as the RGB addition
/// does: colours add, alpha is the larger.
class VX_EXPORT VxNbLightProgramPointSet : public NBGeneratedNode {
public:
    static constexpr int kMaxLights = 8;

    VxNbLightProgramPointSet();
    ~VxNbLightProgramPointSet() override;
    const char* GetClassName() const override { return "VxNbLightProgramPointSet"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

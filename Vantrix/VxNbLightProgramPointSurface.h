#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// A point light on a plane, with a specular term. Parameters: 0 light
/// position, 1 colour, 2 specular colour, 3 shininess (x), 4 normal, 5 eye
/// (w 1 a position, w 0 a direction), 6 attenuation (constant, linear,
/// quadratic), 7 start distance (x), 8-11 the screen-to-local matrix's
/// columns. With c = colour / attenuation, the output is input + c·N·L +
/// c·spec∘specular colour, all four channels.
class VX_EXPORT VxNbLightProgramPointSurface : public NBGeneratedNode {
public:
    VxNbLightProgramPointSurface();
    ~VxNbLightProgramPointSurface() override;
    const char* GetClassName() const override { return "VxNbLightProgramPointSurface"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

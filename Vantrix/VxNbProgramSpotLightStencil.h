#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Keeps input 0 inside a spot light's cone where the surface faces the
/// light: 1 inside the inner cone, a smoothstep between the cones, 0 outside.
/// Parameters: 0 light position, 1 surface normal, 2 the direction the light
/// shines, 3 cosine of the inner angle (x), 4 cosine of the outer angle (x),
/// 5-8 the screen-to-local matrix's columns.
class VX_EXPORT VxNbProgramSpotLightStencil : public NBGeneratedNode {
public:
    VxNbProgramSpotLightStencil();
    ~VxNbProgramSpotLightStencil() override;
    const char* GetClassName() const override { return "VxNbProgramSpotLightStencil"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// A point light on a plane, diffuse only. Parameters: 0 light position, 1
/// colour, 2 normal, 3 attenuation, 4 start distance (given in x, kept in
/// w), 5-8 the screen-to-local matrix's columns. The output is input +
/// (colour / attenuation)·N·L, all four channels.
class VX_EXPORT VxNbLightProgramPointSurfaceDiffuse : public NBGeneratedNode {
public:
    VxNbLightProgramPointSurfaceDiffuse();
    ~VxNbLightProgramPointSurfaceDiffuse() override;
    const char* GetClassName() const override { return "VxNbLightProgramPointSurfaceDiffuse"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

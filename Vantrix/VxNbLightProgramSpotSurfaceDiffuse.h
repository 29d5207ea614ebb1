#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// A spot light on a plane, diffuse only. Parameters: 0 light position, 1
/// colour (rgb), 2 normal, 3 eye (kept for GetParameter only; setting it
/// answers 0), 4 attenuation, 5 start distance (given in x, kept in w), 6-9
/// the screen-to-local matrix's columns, 10 cosine of the inner angle, 11
/// cosine of the outer angle, 12 spot exponent (given in x, kept in w), 13
/// the direction the light shines. Pixels outside the outer cone keep the
/// input; alpha stays the input's.
class VX_EXPORT VxNbLightProgramSpotSurfaceDiffuse : public NBGeneratedNode {
public:
    VxNbLightProgramSpotSurfaceDiffuse();
    ~VxNbLightProgramSpotSurfaceDiffuse() override;
    const char* GetClassName() const override { return "VxNbLightProgramSpotSurfaceDiffuse"; }
    const char* GetGLSLText() const override;
    int SetParameter(int index, float x, float y, float z, float w) override;

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// A spot light on a plane, with a specular term. Parameters: 0 light
/// position, 1 colour (rgb), 2 specular colour (rgb), 3 shininess (given in
/// x, kept in z), 4 normal, 5 eye, 6 attenuation, 7 start distance (given
/// in x, kept in w), 8-11 the screen-to-local matrix's columns, 12 cosine of
/// the inner angle (x), 13 cosine of the outer angle (x), 14 spot exponent
/// (given in x, kept in y), 15 the direction the light shines. Only red,
/// green and blue are added; alpha stays the input's.
class VX_EXPORT VxNbLightProgramSpotSurface : public NBGeneratedNode {
public:
    VxNbLightProgramSpotSurface();
    ~VxNbLightProgramSpotSurface() override;
    const char* GetClassName() const override { return "VxNbLightProgramSpotSurface"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

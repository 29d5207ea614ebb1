#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Keeps input 0 where the surface faces the light and clears it elsewhere.
/// Parameters: 0 light position, 1 surface normal, 2-5 the screen-to-local
/// matrix's columns.
class VX_EXPORT VxNbProgramPointLightStencil : public NBGeneratedNode {
public:
    VxNbProgramPointLightStencil();
    ~VxNbProgramPointLightStencil() override;
    const char* GetClassName() const override { return "VxNbProgramPointLightStencil"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

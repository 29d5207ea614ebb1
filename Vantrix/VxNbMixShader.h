#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// mix(input 0, input 1, alpha of input 2): input 1 wins where input 2 is
/// opaque. No parameters.
class VX_EXPORT VxNbMixShader : public NBGeneratedNode {
public:
    VxNbMixShader();
    ~VxNbMixShader() override;
    const char* GetClassName() const override { return "VxNbMixShader"; }
    const char* GetGLSLText() const override;
    int RenderTile(NBTile* tile) override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Mixes a reflection R (input 1) into a layer L (input 0) without letting it
/// spill beyond the layer's coverage: with L' = a·L and R' = b·R (parameter 0
/// is (a, b, ·, ·)), the output is L'·(1 − R'.a) + R'·L'.a.
class VX_EXPORT VxNbReflectionShader : public NBGeneratedNode {
public:
    VxNbReflectionShader();
    ~VxNbReflectionShader() override;
    const char* GetClassName() const override { return "VxNbReflectionShader"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

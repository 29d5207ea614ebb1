#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Scales image B (input 1) to the coverage of reference A (input 0):
/// B × (A.a + 1e-7) / (B.a + 1e-7). It takes no parameters.
class VX_EXPORT VxNbLimit : public NBGeneratedNode {
public:
    VxNbLimit();
    ~VxNbLimit() override;
    const char* GetClassName() const override { return "VxNbLimit"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

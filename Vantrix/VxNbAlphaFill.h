#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Fills the coverage of input 0 with a colour: clamp(input alpha ×
/// parameter 1.x, 0, 1) × parameter 0, all four components.
class VX_EXPORT VxNbAlphaFill : public NBGeneratedNode {
public:
    VxNbAlphaFill();
    ~VxNbAlphaFill() override;
    const char* GetClassName() const override { return "VxNbAlphaFill"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

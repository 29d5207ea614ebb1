#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Adds two images: red, green and blue add, alpha is the larger of the two.
class VX_EXPORT VxNbProgramRGBAdditionNode : public NBGeneratedNode {
public:
    VxNbProgramRGBAdditionNode();
    ~VxNbProgramRGBAdditionNode() override;
    const char* GetClassName() const override { return "VxNbProgramRGBAdditionNode"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Red, green and blue of input 1 with the alpha of input 0.
class VX_EXPORT VxNbProgramDepthToColorNode : public NBGeneratedNode {
public:
    VxNbProgramDepthToColorNode();
    ~VxNbProgramDepthToColorNode() override;
    const char* GetClassName() const override { return "VxNbProgramDepthToColorNode"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

/*
 * Declares a node without state of its own that merges two input pixels in Shade and offers GLSL
 * text under the same class name.
 */
#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// The channel-wise maximum of inputs 0 and 1.
class VX_EXPORT VxNbProgramMaxBlend : public NBGeneratedNode {
public:
    VxNbProgramMaxBlend();
    ~VxNbProgramMaxBlend() override;
    const char* GetClassName() const override { return "VxNbProgramMaxBlend"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

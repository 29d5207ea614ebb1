#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Coverage with depth: colour = input 0 × input 1 × parameter 0.x (all four
/// channels), both inputs read at the pixel itself; depth = (p · P1) /
/// (p · P2) with p the pixel centre (x + 0.5, y + 0.5, 0, 1), parameters 1
/// and 2 the numerator and denominator rows of the depth plane. Parameter 0
/// is stored as (x, x, x, x); `GetParameter` answers what was set. A tile
/// with a depth output gets the depth of every pixel.
class VX_EXPORT VxNbDepthEdgeShader : public NBGeneratedNode {
public:
    VxNbDepthEdgeShader();
    ~VxNbDepthEdgeShader() override;
    const char* GetClassName() const override { return "VxNbDepthEdgeShader"; }
    const char* GetGLSLText() const override;
    /// 1 for the depth-writing property, otherwise the base node's answer.
    unsigned GetProperty(int property) override;
    int RenderTile(NBTile* tile) override;

    /// The depth the node writes at pixel centre (px, py).
    float depthAt(float px, float py) const;

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

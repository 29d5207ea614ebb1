#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Mix with depth: colour = input 1 + (input 0 − input 1) × w, w = input 2's
/// x × parameter 0.x; input 0 is read at the pixel position through its
/// placement (sampling slot 3, the node's filter mode), inputs 1 and 2 at
/// the pixel itself. Depth = ((p · P1) / (p · P2)) × p.w with p the pixel
/// centre (x + 0.5, y + 0.5, 0, 1); parameters 1 and 2 are the numerator
/// and denominator rows of the depth plane. A tile with a depth output gets
/// the depth of every pixel.
class VX_EXPORT VxNbDepthEdgeMixShader : public NBGeneratedNode {
public:
    VxNbDepthEdgeMixShader();
    ~VxNbDepthEdgeMixShader() override;
    const char* GetClassName() const override { return "VxNbDepthEdgeMixShader"; }
    const char* GetGLSLText() const override;
    /// 1 for the depth-writing property, otherwise the base node's answer.
    unsigned GetProperty(int property) override;
    int RenderTile(NBTile* tile) override;
    /// Inputs 0 to 2: the rectangle, grown by one pixel when the node
    /// filters; other inputs null.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

    /// The depth the node writes at pixel centre (px, py).
    float depthAt(float px, float py) const;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

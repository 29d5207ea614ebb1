#pragma once

#include <Contourkit/ContourkitExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// A shape's fill (input 0) times its gradient (input 1), per component:
/// the white fill's coverage takes the gradient's colours and opacity.
class CK_EXPORT NbcShapeGradientBlend : public NBGeneratedNode {
public:
    NbcShapeGradientBlend();
    ~NbcShapeGradientBlend() override;
    const char* GetClassName() const override { return "NbcShapeGradientBlend"; }
    const char* GetGLSLText() const override;
    /// Inputs 0 and 1: the given rectangle both ways.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};

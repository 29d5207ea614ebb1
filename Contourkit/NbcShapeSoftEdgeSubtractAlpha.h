#pragma once

#include <Contourkit/ContourkitExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// A shape's band (input 1) with the coverage of input 0 taken out: a =
/// max(in1.a - in0.a, 0), out = (in1.rgb * a, a). Where input 0 covers more
/// than the band (the fill under a two-sided feather) nothing is left,
/// never a negative pixel.
class CK_EXPORT NbcShapeSoftEdgeSubtractAlpha : public NBGeneratedNode {
public:
    NbcShapeSoftEdgeSubtractAlpha();
    ~NbcShapeSoftEdgeSubtractAlpha() override;
    const char* GetClassName() const override { return "NbcShapeSoftEdgeSubtractAlpha"; }
    const char* GetGLSLText() const override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
